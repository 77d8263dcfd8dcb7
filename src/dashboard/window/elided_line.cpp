/*
 * Fits one line of text into whatever width the layout gives. Painting and the tool tip each
 * measure text() against the current contents when they run, so no cut text is stored that a
 * resize or a new text could leave out of date.
 */
#include "dashboard/window/elided_line.h"

#include <QEvent>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>

namespace tickmere::dashboard {

namespace {

// Wide enough for a few characters and the "…"; layouts may give it no less.
constexpr int SMALLEST_WIDTH = 40;

}  // namespace

elided_line::elided_line(QWidget* parent) : QLabel(parent) {
    // Markup would be measured with its tags and could be cut inside one.
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

bool elided_line::elided() const {
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QSize elided_line::sizeHint() const {
    const QMargins m = contentsMargins();
    return {SMALLEST_WIDTH + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
}

QSize elided_line::minimumSizeHint() const {
    return sizeHint();
}

void elided_line::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect room = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, room.width());
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                          shown, foregroundRole());
}

QString elided_line::tool_tip_shown() const {
    QString tip = elided() ? text() : QString();
    if (!toolTip().isEmpty()) {
        tip += (tip.isEmpty() ? QString() : QStringLiteral("\n")) + toolTip();
    }
    return tip.isEmpty() ? QString() : Qt::convertFromPlainText(tip, Qt::WhiteSpaceNormal);
}

bool elided_line::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        const QString tip = tool_tip_shown();
        if (tip.isEmpty()) {
            // Takes away a tip that is still showing from before the text fitted.
            QToolTip::hideText();
        } else {
            QToolTip::showText(static_cast<QHelpEvent*>(e)->globalPos(), tip, this);
        }
        // Handled here, or QLabel would go on to show the bare toolTip() without the whole text.
        return true;
    }
    return QLabel::event(e);
}

}  // namespace tickmere::dashboard

#include "dashboard/elided_label.h"

#include <QPainter>
#include <QStyle>
#include <algorithm>

namespace tickmere::dashboard {

namespace {

// The narrowest the line becomes, and the most it asks for: far above any text the system
// writes there, far below the width a portal's address could demand.
constexpr int MIN_WIDTH = 120;
constexpr int MAX_WIDTH = 1600;

}  // namespace

QSize elided_label::minimumSizeHint() const {
    const QSize full = QLabel::minimumSizeHint();
    return {std::min(full.width(), MIN_WIDTH), full.height()};
}

QSize elided_label::sizeHint() const {
    const QSize full = QLabel::sizeHint();
    return {std::min(full.width(), MAX_WIDTH), full.height()};
}

void elided_label::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect area = contentsRect();
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, area.width());
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()),
                          palette(), isEnabled(), shown, foregroundRole());
}

}  // namespace tickmere::dashboard

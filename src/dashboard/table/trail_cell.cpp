/*
 * Shortens a text such as "MIX 7→12→9" to the pixel room of its cell and draws it. paint has the
 * base class fill the style option, swaps its text for what elide_trail returns, and hands the
 * option to the style. elide_trail goes from the fullest form to the barest and returns the first
 * that fits.
 */
#include "dashboard/table/trail_cell.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

namespace tickmere::dashboard {

namespace {

const QString ARROW = QStringLiteral("\u2192");
const QString ELLIPSIS = QStringLiteral("\u2026");

bool fits(const QString& text, const QFontMetrics& metrics, int width) {
    // A text exactly as wide as the room is drawn cut (its width has a fraction).
    return metrics.horizontalAdvance(text) < width;
}

}  // namespace

QString elide_trail(const QString& text, const QFontMetrics& metrics, int width) {
    if (fits(text, metrics, width)) {
        return text;
    }
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    // The ranks start after the first space: "MIX 7→12→9" gives three. Without a space, or with a
    // single rank, there is no middle to leave out.
    const QStringList ranks = space < 0 ? QStringList() : text.mid(space + 1).split(ARROW);
    if (ranks.size() < 2) {
        // One pixel less, because fits wants a text narrower than the room, not equal to it.
        return metrics.elidedText(text, Qt::ElideRight, width - 1);
    }
    const QString word = text.left(space + 1);
    // The newest ranks, as many as fit after the word, the first rank and "…".
    for (qsizetype newest = ranks.size() - 1; newest >= 1; --newest) {
        const QString tail = ELLIPSIS + ARROW + ranks.mid(ranks.size() - newest).join(ARROW);
        QString with_first = word + ranks.front() + ARROW + tail;
        if (fits(with_first, metrics, width)) {
            return with_first;
        }
    }
    // The first rank is given up next: "MIX …→12→9", then "MIX …→9".
    for (qsizetype newest = ranks.size() - 1; newest >= 1; --newest) {
        QString tail = word + ELLIPSIS + ARROW + ranks.mid(ranks.size() - newest).join(ARROW);
        if (fits(tail, metrics, width)) {
            return tail;
        }
    }
    return metrics.elidedText(word.trimmed(), Qt::ElideRight, width - 1);
}

trail_cell_delegate::trail_cell_delegate(QObject* parent)
    : tagged_cell_delegate(Qt::ElideLeft, parent) {}

void trail_cell_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = option.widget;
    const QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    cell.text = elide_trail(cell.text, cell.fontMetrics, cell.rect.width() - 2 * margin);
    // The base class has set its own elide mode; left on, the style could cut the text again and
    // lose the word.
    cell.textElideMode = Qt::ElideNone;
    style->drawControl(QStyle::CE_ItemViewItem, &cell, painter, widget);
}

}  // namespace tickmere::dashboard

#include "dashboard/badge_cell.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>
#include <cmath>

#include "dashboard/ui_style.h"

namespace tickmere::dashboard {

namespace {

constexpr int BADGE_GAP = 4;      // between the text and its badge
constexpr int BADGE_PADDING = 4;  // inside the badge, each side
constexpr int BAR_HEIGHT = 8;
constexpr int BAR_MAX_WIDTH = 110;

namespace palette = ui_style::palette;

const QStyle* style_of(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? option.widget->style() : QApplication::style();
}

int text_margin(const QStyleOptionViewItem& option) {
    return style_of(option)->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
}

// The row's background, selection and focus as the style draws them, without the text.
void draw_bare_cell(QPainter* painter, QStyleOptionViewItem cell) {
    cell.text.clear();
    style_of(cell)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
}

}  // namespace

int badge_room(const QString& badge) {
    const QFontMetrics metrics(ui_style::ui_font(ui_style::text_role::badge));
    return BADGE_GAP + metrics.horizontalAdvance(badge) + 2 * BADGE_PADDING;
}

badge_cell_delegate::badge_cell_delegate(QObject* parent)
    : tagged_cell_delegate(Qt::ElideRight, parent) {}

void badge_cell_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QString badge = index.data(badge_role).toString();
    const int text_width = cell.fontMetrics.horizontalAdvance(cell.text);
    const int badge_width = badge.isEmpty() ? 0 : badge_room(badge);
    if (badge.isEmpty() || text_width + badge_width >= cell.rect.width() - 2 * text_margin(cell)) {
        style_of(cell)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        return;
    }
    draw_bare_cell(painter, cell);
    painter->save();
    const int left = cell.rect.left() + (cell.rect.width() - text_width - badge_width) / 2;
    const bool selected = cell.state.testFlag(QStyle::State_Selected);
    painter->setPen(cell.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(cell.font);
    painter->drawText(QRect(left, cell.rect.top(), text_width + 1, cell.rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, cell.text);

    const QFont font = ui_style::ui_font(ui_style::text_role::badge);
    const int height = QFontMetrics(font).height() + 2;
    const QRect face(left + text_width + BADGE_GAP,
                     cell.rect.top() + (cell.rect.height() - height) / 2, badge_width - BADGE_GAP,
                     height);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(QColor(QLatin1String(palette::tag_badge)));
    painter->drawRoundedRect(face, 3, 3);
    painter->setPen(QColor(QLatin1String(palette::white)));
    painter->setFont(font);
    painter->drawText(face, Qt::AlignCenter, badge);
    painter->restore();
}

range_cell_delegate::range_cell_delegate(QObject* parent)
    : tagged_cell_delegate(Qt::ElideRight, parent) {}

void range_cell_delegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const double place = index.data(sort_role).toDouble();
    const int margin = text_margin(cell) + 3;
    const int width = std::min(BAR_MAX_WIDTH, cell.rect.width() - 2 * margin);
    if (!(place >= 0.0) || width < 3 * BAR_HEIGHT) {
        style_of(cell)->drawControl(QStyle::CE_ItemViewItem, &cell, painter, cell.widget);
        return;
    }
    draw_bare_cell(painter, cell);
    painter->save();
    const QRect track(cell.rect.left() + (cell.rect.width() - width) / 2,
                      cell.rect.top() + (cell.rect.height() - BAR_HEIGHT) / 2, width, BAR_HEIGHT);
    painter->setPen(QColor(QLatin1String(palette::button_border)));
    painter->setBrush(QColor(QLatin1String(palette::white)));
    painter->drawRect(track.adjusted(0, 0, -1, -1));
    const auto filled = static_cast<int>(std::lround(std::min(1.0, place) * (width - 2)));
    if (filled > 0) {
        painter->fillRect(track.left() + 1, track.top() + 1, filled, BAR_HEIGHT - 2,
                          QColor(QLatin1String(palette::brand_blue)));
    }
    painter->restore();
}

}  // namespace tickmere::dashboard

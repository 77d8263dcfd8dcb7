#pragma once
// Cells that draw more than their text: a status tag as a small grey badge after a symbol, and
// where the price stands in the day's range as a small bar.
#include <QString>

#include "dashboard/tagged_table.h"

namespace tickmere::dashboard {

// The pixels a badge with this text takes after a cell's text, the gap before it included.
int badge_room(const QString& badge);

// Draws the cell's text and, when the cell has a badge (badge_role) and the room holds both, the
// badge after it, the two centred together. Short of room the text alone is drawn, as the
// badge's tags are also in the cell's tool tip.
class badge_cell_delegate : public tagged_cell_delegate {
    Q_OBJECT
  public:
    explicit badge_cell_delegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

// Draws a cell whose sort key is a place from 0 (the day's low) to 1 (its high) as a bar filled
// to that place; a cell whose key is below 0 (no range known) shows its text.
class range_cell_delegate : public tagged_cell_delegate {
    Q_OBJECT
  public:
    explicit range_cell_delegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace tickmere::dashboard

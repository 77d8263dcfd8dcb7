#pragma once
// A movement status cut to its room without losing its meaning: the direction word stays, then
// the first rank, "…" and as many of the newest ranks as fit ("MIX 7→…→224→9"). Other texts are
// cut at their end. The cell's tool tip still gives the whole trail.
#include <QFontMetrics>
#include <QString>

#include "dashboard/table/tagged_table.h"

namespace tickmere::dashboard {

// text as it fits in width pixels of metrics' font; the whole text when it fits.
QString elide_trail(const QString& text, const QFontMetrics& metrics, int width);

class trail_cell_delegate : public tagged_cell_delegate {
    Q_OBJECT
  public:
    explicit trail_cell_delegate(QObject* parent = nullptr);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
};

}  // namespace tickmere::dashboard

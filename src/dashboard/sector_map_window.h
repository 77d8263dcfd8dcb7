#pragma once
// View > Sector Map: every sector of the page as a tile sized by its value traded and coloured
// by its value-weighted change, with a legend of the scale. Hovering a tile shows its leaders;
// a click on it shows that sector's symbols in the market table. Not modal: scans go on under it
// and each one redraws it.
#include <QDialog>
#include <QWidget>

#include <vector>

#include "engine/scan_row.h"
#include "engine/sector_map.h"

class QLabel;

namespace tickmere::dashboard {

// A change at or beyond this many percent either way takes the scale's end colour.
inline constexpr double SECTOR_SCALE_PERCENT = 2.0;

// The tile's colour for a value-weighted change: red through a pale grey at 0 to green.
QColor sector_colour(double change_percent);
// The tile's tool tip: its name and code, change and value, counts, and its leaders.
QString sector_tip(const sector_map::sector& s);

class sector_map_view : public QWidget {
    Q_OBJECT
  public:
    explicit sector_map_view(QWidget* parent = nullptr);
    void show_sectors(std::vector<sector_map::sector> sectors);
    const std::vector<sector_map::sector>& sectors() const { return sectors_; }
    // The tile of sector i in the widget, empty for a sector without value traded.
    QRectF tile_rect(std::size_t i) const;
    // The sector under a point, -1 for none.
    int sector_at(QPointF point) const;
    QSize sizeHint() const override { return {900, 560}; }

  signals:
    void sector_clicked(const QString& code);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool event(QEvent* event) override;

  private:
    void lay_out();

    std::vector<sector_map::sector> sectors_;
    std::vector<sector_map::tile> tiles_;
    int hovered_ = -1;
};

// The scale under the map: the colours from a fall of SECTOR_SCALE_PERCENT to a rise as much.
class sector_map_legend : public QWidget {
    Q_OBJECT
  public:
    explicit sector_map_legend(QWidget* parent = nullptr);
    QSize sizeHint() const override;

  protected:
    void paintEvent(QPaintEvent* event) override;
};

class sector_map_window : public QDialog {
    Q_OBJECT
  public:
    explicit sector_map_window(QWidget* parent);
    // Each successful scan (and the last one when the window opens).
    void show_scan(const scan_outcome& scan);
    sector_map_view* view() const { return view_; }

  signals:
    // A click on a tile: the sector's code as the rows carry it.
    void sector_chosen(const QString& code);

  private:
    QLabel* summary_;
    sector_map_view* view_;
};

}  // namespace tickmere::dashboard

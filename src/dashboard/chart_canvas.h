#pragma once
// The three panes of a symbol chart painted in one widget: price bars with their overlays,
// traded volume and rank, sharing one left edge and one time axis, and the crosshair that runs
// through all three.
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "engine/chart_axis.h"

namespace tickmere::dashboard {

struct chart_picture;
struct chart_frame;

class chart_canvas : public QWidget {
  public:
    using hover_handler = std::function<void(std::optional<std::size_t> bar)>;

    chart_canvas(const chart_picture& picture, hover_handler on_hover, QWidget* parent);

    // The plot areas of the price, volume and rank panes at the canvas's size.
    std::array<QRect, 3> panes() const;
    // The bar nearest to an x inside the plots, none outside them or without bars.
    std::optional<std::size_t> bar_at(int x) const;
    // The horizontal centre of a bar.
    double bar_centre(std::size_t bar) const;

    // The crosshair's bar (its line runs through the three panes); none hides it.
    void set_crosshair(std::optional<std::size_t> bar);

    // The picture changed. When all but its newest bar stands as last painted (same scales,
    // same older bars), only that bar's strip and the 52-week edge markers are painted again;
    // otherwise all of it.
    void picture_changed();
    // Paints that covered the whole canvas, and those of a strip only.
    int full_paints() const { return full_paints_; }
    int strip_paints() const { return strip_paints_; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    // Everything a paint of the older bars depends on: when it is the same for two pictures,
    // they differ at most in the newest bar.
    struct still_part {
        std::array<QRect, 3> panes;
        std::uint64_t generation = 0;
        std::size_t older_bars = 0;
        bool empty = true;
        double price_low = 0.0;
        double price_high = 0.0;
        std::optional<double> high_line;
        std::optional<double> low_line;
        std::vector<chart_axis::tick> price_ticks;
        double volume_top = 0.0;
        double rank_worst = 0.0;
        double map_width = 0.0;
        std::size_t map_pieces = 0;
        bool candles = true;
        bool show_vwap = true;
        bool show_average = true;
        int average_bars = 0;

        bool operator==(const still_part&) const = default;
    };
    still_part still_now(const std::array<QRect, 3>& panes) const;
    QRegion newest_bar_strip(const chart_frame& frame) const;
    int gutter() const;
    double x_of(const QRect& plot, double minutes) const;

    const chart_picture& picture_;
    hover_handler on_hover_;
    std::optional<std::size_t> crosshair_;
    std::optional<QPoint> mouse_;
    std::optional<still_part> shown_;  // the picture as the canvas last asked to paint it
    QRegion shown_boxes_;              // and its edge markers
    mutable std::array<std::vector<chart_axis::tick>, 3> measured_ticks_;  // for the gutter
    mutable int gutter_px_ = 0;
    int full_paints_ = 0;
    int strip_paints_ = 0;
};

}  // namespace tickmere::dashboard

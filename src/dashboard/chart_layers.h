#pragma once
// How a symbol chart's three panes are painted, in the order a full paint takes: the axes (grid,
// value and time labels, session separators, 52-week lines), then the bars (candles or the close
// line, the overlays, markers, volume and rank), then what lies over them (edge markers, legend,
// the panes' names and frames, the empty text) and the crosshair. Each step paints only what can
// reach the clip it is given, so a paint of the newest bar's strip costs that strip.
#include <QFontMetrics>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QRegion>
#include <array>
#include <cstddef>
#include <functional>
#include <optional>

class QPainter;

namespace tickmere::dashboard {

struct chart_picture;

// One paint's geometry: the panes, the scales on them and the part to paint.
struct chart_frame {
    chart_frame(const chart_picture& picture, const std::array<QRect, 3>& panes,
                const QFontMetrics& metrics, const QRect& clip);

    const chart_picture& pic;
    QRect price;
    QRect volume;
    QRect rank;
    QFontMetrics fm;
    QRect clip;     // what this paint covers
    double span;    // the map's width in minutes (at least one)
    double bar_px;  // a bar's width in pixels

    double x(double minutes) const;
    double price_y(double v) const;
    double volume_y(double v) const;
    double rank_y(double v) const;
    // The bars [first, last) whose drawing can reach the clip's columns.
    std::pair<std::size_t, std::size_t> bars_in_clip() const;
};

// A small picture drawn once per key, size and screen scale, then copied: antialiased outlines
// (markers, edge boxes) were most of a scan's paint.
QPixmap drawn_once(const QString& key, const QSize& size, qreal ratio,
                   const std::function<void(QPainter&)>& draw);

void paint_axes(QPainter& painter, const chart_frame& frame);
// The bars [from, to); their lines come from the bar before `from`.
void paint_bars(QPainter& painter, const chart_frame& frame, std::size_t from, std::size_t to);
void paint_over(QPainter& painter, const chart_frame& frame);
// The crosshair on a bar through all three panes, and with the mouse inside a pane a line across
// it and the value under the mouse in the gutter.
void paint_crosshair(QPainter& painter, const chart_frame& frame, std::size_t bar,
                     std::optional<QPoint> mouse);

// Where the 52-week edge markers stand: their text follows the last price, so a scan repaints
// them.
QRegion edge_marker_boxes(const chart_frame& frame);

}  // namespace tickmere::dashboard

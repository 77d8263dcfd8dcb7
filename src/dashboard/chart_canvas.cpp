/*
 * Lays out the chart's three panes, converts between bars, minutes and pixels, and decides how
 * much of the canvas to paint again. It reads the picture through a reference, so whoever changes
 * the picture must then call picture_changed, which compares a snapshot of the scales and settings
 * with the last one and asks for a strip or a whole paint. paintEvent works out the geometry
 * afresh and runs the layers from the axes up to the crosshair. Mouse moves only report the bar
 * under the pointer to the handler; the crosshair's bar changes through set_crosshair alone.
 */
#include "dashboard/chart_canvas.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <algorithm>
#include <cmath>

#include "dashboard/chart_layers.h"
#include "dashboard/symbol_chart.h"
#include "dashboard/ui_style.h"

namespace tickmere::dashboard {

namespace {

// Pixels kept free above the price pane, between neighbouring panes and right of the plots.
constexpr int TOP = 4;
constexpr int GAP = 16;
constexpr int RIGHT = 10;

}  // namespace

// The picture is kept by reference, not copied, so it must outlive the canvas.
chart_canvas::chart_canvas(const chart_picture& picture, hover_handler on_hover, QWidget* parent)
    : QWidget(parent), picture_(picture), on_hover_(std::move(on_hover)) {
    setObjectName(QStringLiteral("chart_canvas"));
    setMouseTracking(true);
    setFont(ui_style::ui_font(ui_style::text_role::chart_axis));
    setMinimumSize(400, 260);
    // Qt no longer clears the background, so each paint has to fill its whole clip; paint_axes
    // does so in white.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int chart_canvas::gutter() const {
    // One left edge for the three panes: the widest label of any of them. Measured again only
    // when a label changed: measuring is most of a small paint's cost.
    const std::array<const std::vector<chart_axis::tick>*, 3> now = {
        &picture_.price.ticks, &picture_.volume_ticks, &picture_.rank_ticks};
    // A width of 0 means not measured yet, or measured in an earlier font.
    bool same = gutter_px_ > 0;
    for (std::size_t i = 0; i < now.size() && same; ++i) {
        same = *now[i] == measured_ticks_[i];
    }
    if (same) {
        return gutter_px_;
    }
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(QStringLiteral("000.00"));
    for (std::size_t i = 0; i < now.size(); ++i) {
        for (const auto& t : *now[i]) {
            w = std::max(w, fm.horizontalAdvance(ui_style::q(t.text)));
        }
        measured_ticks_[i] = *now[i];
    }
    // Labels end 5 pixels left of the plot, which leaves 5 at the widget's edge: a widest label of
    // 40 gives a gutter of 50.
    gutter_px_ = w + 10;
    return gutter_px_;
}

std::array<QRect, 3> chart_canvas::panes() const {
    const QFontMetrics fm(font());
    const int left = gutter();
    const int width = std::max(1, this->width() - left - RIGHT);
    const int axis = fm.height() + 6;
    const int free = std::max(30, height() - TOP - axis - 2 * GAP);
    const int price = free * 5 / 10;
    const int volume = free * 2 / 10;
    // Rank takes what the integer divisions leave, so the heights always add up: 101 splits into
    // 50, 20 and 31.
    const int rank = free - price - volume;
    const QRect p(left, TOP, width, price);
    // QRect's bottom is its last row inside, hence the 1: a price pane 50 high from 4 ends at 53,
    // and volume starts at 70.
    const QRect v(left, p.bottom() + 1 + GAP, width, volume);
    const QRect r(left, v.bottom() + 1 + GAP, width, rank);
    return {p, v, r};
}

double chart_canvas::x_of(const QRect& plot, double minutes) const {
    // Must match chart_frame's scale, or bar_centre would disagree with the painted bars.
    const double span = std::max(picture_.map.width(), 1.0);
    return plot.left() + minutes / span * plot.width();
}

double chart_canvas::bar_centre(std::size_t bar) const {
    return x_of(panes()[0], picture_.bar_x[bar]);
}

std::optional<std::size_t> chart_canvas::bar_at(int x) const {
    const QRect plot = panes()[0];
    if (picture_.bars.empty() || x < plot.left() || x > plot.right()) {
        return std::nullopt;
    }
    const double span = std::max(picture_.map.width(), 1.0);
    const double minutes = (x - plot.left()) * span / plot.width();
    const auto& xs = picture_.bar_x;
    // Needs bar_x in ascending order. With centres at 10 and 20, minute 14 steps back to 10, while
    // 15 is a tie and stays on 20; past the last centre the last bar is taken.
    auto it = std::lower_bound(xs.begin(), xs.end(), minutes);
    if (it == xs.end() || (it != xs.begin() && minutes - *std::prev(it) < *it - minutes)) {
        it = std::prev(it);
    }
    return static_cast<std::size_t>(it - xs.begin());
}

void chart_canvas::set_crosshair(std::optional<std::size_t> bar) {
    if (crosshair_ != bar) {
        crosshair_ = bar;
        update();
    }
}

void chart_canvas::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    const auto bar = bar_at(at.x());
    mouse_ = at;
    on_hover_(bar);
    update();  // the horizontal line follows the mouse within a bar too
}

void chart_canvas::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    mouse_.reset();
    on_hover_(std::nullopt);
}

// Copies values, since the picture changes in place behind its reference. Prices of older bars are
// not compared, so a change to one must show in another field, such as the generation.
chart_canvas::still_part chart_canvas::still_now(const std::array<QRect, 3>& panes) const {
    const chart_picture& pic = picture_;
    still_part s;
    s.panes = panes;
    s.generation = pic.generation;
    s.empty = pic.bars.empty();
    s.older_bars = s.empty ? 0 : pic.bars.size() - 1;
    s.price_low = pic.price.low;
    s.price_high = pic.price.high;
    s.high_line = pic.price.high_line;
    s.low_line = pic.price.low_line;
    s.price_ticks = pic.price.ticks;
    s.volume_top = pic.volume_top;
    s.rank_worst = pic.rank_worst;
    s.map_width = pic.map.width();
    s.map_pieces = pic.map.pieces().size();
    s.candles = pic.candles;
    s.show_vwap = pic.show_vwap;
    s.show_average = pic.show_average;
    s.average_bars = pic.average_bars;
    return s;
}

QRegion chart_canvas::newest_bar_strip(const chart_frame& frame) const {
    // From the bar before the newest (the lines into the newest start there, its marker and
    // candle may reach back over it) to the right edge, through all three panes and the time
    // labels under them.
    const std::size_t n = picture_.bars.size();
    const double newest = frame.x(picture_.bar_x[n - 1]);
    const double before = n >= 2 ? frame.x(picture_.bar_x[n - 2]) : newest;
    const double reach = std::max(frame.bar_px, 16.0);
    // With the newest bar at 500, the one before at 492 and bars 8 wide, the strip starts at 482.
    const int left = static_cast<int>(std::floor(std::min(before, newest - reach))) - 2;
    return QRect(QPoint(std::max(left, 0), 0), QPoint(width() - 1, height() - 1));
}

void chart_canvas::picture_changed() {
    const std::array<QRect, 3> all = panes();
    const chart_frame frame(picture_, all, QFontMetrics(font()), rect());
    still_part now = still_now(all);
    // The edge markers' old places and new ones.
    const QRegion boxes = edge_marker_boxes(frame);
    if (shown_ && *shown_ == now && !now.empty && isVisible()) {
        update(newest_bar_strip(frame) + boxes + shown_boxes_);
    } else {
        update();
    }
    // Stored when the paint is asked for, not when it runs: Qt merges pending updates, so a strip
    // requested after a whole paint cannot shrink it.
    shown_ = std::move(now);
    shown_boxes_ = boxes;
}

void chart_canvas::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // The labels may be unchanged, so only this makes gutter measure them in the new font.
        gutter_px_ = 0;
    }
}

void chart_canvas::paintEvent(QPaintEvent* event) {
    const std::array<QRect, 3> all = panes();
    const QRect clip = event->rect();
    const bool whole = clip.contains(rect());
    const chart_frame frame(picture_, all, QFontMetrics(font()), clip);
    if (whole) {
        // Whatever asked for it, a whole paint shows the picture as it is now.
        shown_ = still_now(all);
        shown_boxes_ = edge_marker_boxes(frame);
        ++full_paints_;
    } else {
        ++strip_paints_;
    }
    QPainter painter(this);
    paint_axes(painter, frame);
    const auto [from, to] =
        whole ? std::pair<std::size_t, std::size_t>(0, picture_.bars.size()) : frame.bars_in_clip();
    paint_bars(painter, frame, from, to);
    paint_over(painter, frame);
    // The crosshair's bar may be from before the picture lost bars, so it is checked against the
    // current count.
    if (crosshair_ && *crosshair_ < picture_.bars.size()) {
        paint_crosshair(painter, frame, *crosshair_, mouse_);
    }
}

}  // namespace tickmere::dashboard

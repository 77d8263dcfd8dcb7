#include "dashboard/chart_layers.h"

#include <QLineF>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <algorithm>

#include "dashboard/symbol_chart.h"
#include "dashboard/ui_style.h"

namespace tickmere::dashboard {

namespace {

using ui_style::q;
namespace palette = ui_style::palette;

const QColor UP_COLOUR(palette::chart_up);
const QColor DOWN_COLOUR(palette::chart_down);
const QColor LINE_COLOUR(palette::brand_blue);
const QColor VWAP_COLOUR(palette::chart_vwap);
const QColor AVERAGE_COLOUR(palette::chart_average);
const QColor VOLUME_UP(palette::chart_volume_up);
const QColor VOLUME_DOWN(palette::chart_volume_down);
const QColor RANK_COLOUR(palette::chart_rank);
const QColor GRID_COLOUR(palette::chart_grid);
const QColor SEPARATOR_COLOUR(palette::chart_separator);
const QColor AXIS_TEXT(palette::chart_axis_text);

// In the order of chart_series::marker_kind.
const std::array<QColor, 3> MARK_COLOURS = {QColor(palette::marker_signal),
                                            QColor(palette::marker_breakout),
                                            QColor(palette::marker_left_top)};

// How far a bar's drawing reaches sideways beyond its own width: a marker with its outline and a
// line's antialiased edge; the label of a volume bar cut at the pane's top.
constexpr double MARK_REACH_PX = 10.0;
constexpr double CUT_LABEL_PX = 80.0;

// A line through points as separate one-pixel segments: Qt fills a wider line, or a path, as
// an outline polygon, which for a day's zigzag of ranks costs milliseconds a paint; one-pixel
// segments go through its fast line drawing.
class line_list {
  public:
    void move_to(const QPointF& p) { at_ = p; }
    void line_to(const QPointF& p) {
        lines_.append(QLineF(at_, p));
        at_ = p;
    }
    void draw(QPainter& painter) const { painter.drawLines(lines_); }
    // Twice, a pixel apart: a line two pixels wide that still takes the fast one-pixel road.
    void draw_thick(QPainter& painter) const {
        painter.drawLines(lines_);
        painter.translate(0, 1);
        painter.drawLines(lines_);
        painter.translate(0, -1);
    }

  private:
    QPointF at_;
    QList<QLineF> lines_;
};

double y_in(const QRect& pane, double low, double high, double v) {
    const double range = high > low ? high - low : 1.0;
    return pane.bottom() - (v - low) / range * pane.height();
}

constexpr int MARK_BOX = 16;  // a marker's picture, centred on its point

QPixmap mark_picture(chart_series::marker_kind kind, qreal ratio) {
    const auto k = static_cast<std::size_t>(kind);
    return drawn_once(QStringLiteral("tickmere_chart_mark_%1").arg(k), QSize(MARK_BOX, MARK_BOX),
                      ratio, [&](QPainter& p) {
                          const QPointF at(MARK_BOX / 2.0, MARK_BOX / 2.0);
                          p.setPen(QPen(Qt::white, 1));
                          p.setBrush(MARK_COLOURS[k]);
                          if (kind == chart_series::marker_kind::breakout) {
                              p.drawPolygon(QPolygonF(
                                  {at + QPointF(0, -7), at + QPointF(-6, 4), at + QPointF(6, 4)}));
                          } else if (kind == chart_series::marker_kind::left_top) {
                              p.drawRect(QRectF(at - QPointF(4.5, 4.5), QSizeF(9, 9)));
                          } else {
                              p.drawEllipse(at, 5, 5);
                          }
                      });
}

}  // namespace

QPixmap drawn_once(const QString& key, const QSize& size, qreal ratio,
                   const std::function<void(QPainter&)>& draw) {
    const QString full =
        key + QStringLiteral("_%1x%2@%3").arg(size.width()).arg(size.height()).arg(ratio);
    QPixmap picture;
    if (QPixmapCache::find(full, &picture)) {
        return picture;
    }
    picture = QPixmap(size * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    p.end();
    QPixmapCache::insert(full, picture);
    return picture;
}

namespace {

// Grid and value labels, right-aligned against the shared left edge.
void paint_value_axis(QPainter& painter, const chart_frame& f, const QRect& pane,
                      const std::vector<chart_axis::tick>& ticks,
                      double (chart_frame::*y_of)(double) const) {
    for (const auto& t : ticks) {
        const double y = (f.*y_of)(t.value);
        if (y < pane.top() - 1 || y > pane.bottom() + 1) {
            continue;
        }
        painter.setPen(GRID_COLOUR);
        painter.drawLine(QPointF(pane.left(), y), QPointF(pane.right(), y));
        // Kept inside the pane's height, so the labels of two panes never meet.
        const double half = f.fm.height() / 2.0;
        const double centre = std::clamp(y, pane.top() + half, pane.bottom() - half);
        const QRectF box(0, centre - half, pane.left() - 5, f.fm.height());
        if (box.toAlignedRect().intersects(f.clip)) {
            painter.setPen(AXIS_TEXT);
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, q(t.text));
        }
    }
}

// Sessions: a thin separator where each one starts; time labels under the rank pane, kept
// inside the plot's width.
void paint_time_axis(QPainter& painter, const chart_frame& f) {
    painter.setPen(QPen(SEPARATOR_COLOUR, 1));
    for (const auto& piece : f.pic.map.pieces()) {
        if (piece.starts_session && piece.x > 0) {
            const double x = f.x(piece.x);
            for (const QRect& pane : {f.price, f.volume, f.rank}) {
                painter.drawLine(QPointF(x, pane.top()), QPointF(x, pane.bottom()));
            }
        }
    }
    const int label_px = f.fm.horizontalAdvance(QStringLiteral("00 Mmm")) + 16;
    painter.setPen(AXIS_TEXT);
    for (const auto& label :
         chart_axis::time_labels(f.pic.map, label_px * f.span / f.price.width())) {
        const double at = f.x(label.x);
        if (at + label_px < f.clip.left() || at - label_px > f.clip.right()) {
            continue;
        }
        const QString text = q(label.text);
        const int w = f.fm.horizontalAdvance(text);
        const double x = std::clamp(at - w / 2.0, static_cast<double>(f.rank.left()),
                                    static_cast<double>(f.rank.right() - w));
        painter.drawText(QPointF(x, f.rank.bottom() + 3 + f.fm.ascent()), text);
        painter.drawLine(QPointF(at, f.rank.bottom()), QPointF(at, f.rank.bottom() + 3));
    }
}

// 52-week levels inside the range: dashed lines, named at the right.
void paint_level(QPainter& painter, const chart_frame& f, std::optional<double> v,
                 const QColor& colour, const char* name) {
    if (!v) {
        return;
    }
    painter.setPen(QPen(colour, 1.2, Qt::DashLine));
    const double y = f.price_y(*v);
    painter.drawLine(QPointF(f.price.left(), y), QPointF(f.price.right(), y));
    const QString text = q(name) + QStringLiteral(" ") + QString::number(*v, 'f', 2);
    painter.drawText(QPointF(f.price.right() - f.fm.horizontalAdvance(text) - 4, y - 3), text);
}

void paint_candles(QPainter& painter, const chart_frame& f, std::size_t from, std::size_t to) {
    const double w = std::max(f.bar_px * 0.7, 1.0);
    for (std::size_t i = from; i < to; ++i) {
        const auto& b = f.pic.bars[i];
        const QColor colour = b.close >= b.open ? UP_COLOUR : DOWN_COLOUR;
        const double centre = f.x(f.pic.bar_x[i]);
        painter.setPen(QPen(colour, 1));
        painter.drawLine(QPointF(centre, f.price_y(b.high)), QPointF(centre, f.price_y(b.low)));
        if (w >= 3) {
            const double top = f.price_y(std::max(b.open, b.close));
            const double bottom = f.price_y(std::min(b.open, b.close));
            painter.fillRect(QRectF(centre - w / 2, top, w, std::max(bottom - top, 1.0)), colour);
        }
    }
}

// Where a line through one value per bar lifts the pen.
enum class breaks { never, each_day, at_gaps };

// The segments into the bars [from, to) of a line through one value per bar.
template <typename value_of>
void paint_polyline(QPainter& painter, const chart_frame& f, std::size_t from, std::size_t to,
                    const value_of& value, const QColor& colour, Qt::PenStyle style, breaks where) {
    QPen pen(colour, 1.0, style);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const auto& bars = f.pic.bars;
    line_list path;
    bool open = false;
    for (std::size_t i = from > 0 ? from - 1 : 0; i < to; ++i) {
        if ((where == breaks::at_gaps && bars[i].gap_before) ||
            (where == breaks::each_day && i > 0 && bars[i].day_key != bars[i - 1].day_key)) {
            open = false;
        }
        const std::optional<double> v = value(i);
        if (!v) {
            open = false;
            continue;
        }
        const QPointF p(f.x(f.pic.bar_x[i]), f.price_y(*v));
        if (open && i >= from) {
            path.line_to(p);
        } else {
            path.move_to(p);
        }
        open = true;
    }
    path.draw_thick(painter);
}

void paint_price_lines(QPainter& painter, const chart_frame& f, std::size_t from, std::size_t to) {
    const chart_picture& pic = f.pic;
    if (!pic.candles) {
        const auto close = [&pic](std::size_t i) { return std::optional(pic.bars[i].close); };
        paint_polyline(painter, f, from, to, close, LINE_COLOUR, Qt::SolidLine, breaks::at_gaps);
    }
    if (pic.show_vwap) {
        const auto vwap = [&pic](std::size_t i) { return pic.vwap[i]; };
        paint_polyline(painter, f, from, to, vwap, VWAP_COLOUR, Qt::SolidLine, breaks::each_day);
    }
    if (pic.show_average) {
        const auto average = [&pic](std::size_t i) { return pic.average[i]; };
        paint_polyline(painter, f, from, to, average, AVERAGE_COLOUR, Qt::DashLine, breaks::never);
    }
}

// Markers where the signal changed, a breakout happened or the symbol left the Top.
void paint_marks(QPainter& painter, const chart_frame& f, std::size_t from, std::size_t to) {
    const qreal ratio = painter.device()->devicePixelRatioF();
    for (const auto& m : f.pic.marks) {
        if (m.bar < from || m.bar >= to) {
            continue;
        }
        const QPointF at(f.x(f.pic.bar_x[m.bar]), f.price_y(m.price));
        painter.drawPixmap(at - QPointF(MARK_BOX / 2.0, MARK_BOX / 2.0),
                           mark_picture(m.kind, ratio));
    }
}

// Volume traded in each bar, coloured by the bar's direction.
void paint_volume(QPainter& painter, const chart_frame& f, std::size_t from, std::size_t to) {
    const double w = std::max(f.bar_px * 0.7, 1.0);
    for (std::size_t i = from; i < to; ++i) {
        const auto& b = f.pic.bars[i];
        const double centre = f.x(f.pic.bar_x[i]);
        const double v = static_cast<double>(b.volume);
        const double top = std::max(f.volume_y(v), static_cast<double>(f.volume.top()));
        painter.fillRect(QRectF(centre - w / 2, top, w, f.volume.bottom() - top),
                         b.close >= b.open ? VOLUME_UP : VOLUME_DOWN);
        if (v > f.pic.volume_top) {
            // A bar past the pane's top (a day's first reading, all it traded before the
            // session was watched) is cut, and says how tall it is.
            painter.setPen(AXIS_TEXT);
            painter.drawText(QPointF(centre + w / 2 + 3, f.volume.top() + f.fm.ascent() + 14),
                             q(chart_axis::volume_text(v)));
        }
    }
}

// Rank at each bar's end, broken where readings are missing.
void paint_rank(QPainter& painter, const chart_frame& f, std::size_t from, std::size_t to) {
    QPen pen(RANK_COLOUR, 1.0);
    pen.setCosmetic(true);
    painter.setPen(pen);
    const auto& bars = f.pic.bars;
    line_list path;
    for (std::size_t i = from > 0 ? from - 1 : 0; i < to; ++i) {
        const QPointF p(f.x(f.pic.bar_x[i]), f.rank_y(bars[i].rank));
        if (i < from) {
            path.move_to(p);
        } else if (i == 0 || bars[i].gap_before) {
            path.move_to(p);
            path.line_to(p + QPointF(0.5, 0));
        } else {
            path.line_to(p);
        }
    }
    path.draw(painter);
}

}  // namespace

chart_frame::chart_frame(const chart_picture& picture, const std::array<QRect, 3>& panes,
                         const QFontMetrics& metrics, const QRect& paint_clip)
    : pic(picture),
      price(panes[0]),
      volume(panes[1]),
      rank(panes[2]),
      fm(metrics),
      clip(paint_clip),
      span(std::max(picture.map.width(), 1.0)),
      bar_px(picture.bar_minutes / span * panes[0].width()) {}

double chart_frame::x(double minutes) const {
    return price.left() + minutes / span * price.width();
}

double chart_frame::price_y(double v) const {
    return y_in(price, pic.price.low, pic.price.high, v);
}

double chart_frame::volume_y(double v) const {
    return y_in(volume, 0.0, pic.volume_top, v);
}

double chart_frame::rank_y(double v) const {
    // Rank 1 at the top, half a rank inside the pane at each end.
    return y_in(rank, -pic.rank_worst - 0.5, -0.5, -v);
}

std::pair<std::size_t, std::size_t> chart_frame::bars_in_clip() const {
    const double reach = bar_px / 2 + MARK_REACH_PX;
    const double per_px = span / std::max(price.width(), 1);
    const auto& xs = pic.bar_x;
    const auto minutes_at = [&](double px) { return (px - price.left()) * per_px; };
    auto first = std::lower_bound(xs.begin(), xs.end(), minutes_at(clip.left() - reach));
    const auto last = std::upper_bound(first, xs.end(), minutes_at(clip.right() + reach));
    // A volume bar cut at the pane's top has its label at its right, further out.
    for (auto it = std::lower_bound(xs.begin(), first, minutes_at(clip.left() - CUT_LABEL_PX));
         it != first; ++it) {
        if (static_cast<double>(pic.bars[it - xs.begin()].volume) > pic.volume_top) {
            first = it;
            break;
        }
    }
    // One bar more on the right, so the lines into it cross the clip's edge.
    const auto end = static_cast<std::size_t>(last - xs.begin());
    return {static_cast<std::size_t>(first - xs.begin()), std::min(end + 1, xs.size())};
}

void paint_axes(QPainter& painter, const chart_frame& f) {
    painter.fillRect(f.clip, Qt::white);
    paint_value_axis(painter, f, f.price, f.pic.price.ticks, &chart_frame::price_y);
    paint_value_axis(painter, f, f.volume, f.pic.volume_ticks, &chart_frame::volume_y);
    paint_value_axis(painter, f, f.rank, f.pic.rank_ticks, &chart_frame::rank_y);
    paint_time_axis(painter, f);
    painter.save();
    painter.setClipRect(f.price.adjusted(0, 0, 1, 1), Qt::IntersectClip);
    paint_level(painter, f, f.pic.price.high_line, UP_COLOUR, "52W high");
    paint_level(painter, f, f.pic.price.low_line, DOWN_COLOUR, "52W low");
    painter.restore();
}

void paint_bars(QPainter& painter, const chart_frame& f, std::size_t from, std::size_t to) {
    if (from >= to) {
        return;
    }
    painter.save();
    painter.setClipRect(f.price.adjusted(0, 0, 1, 1), Qt::IntersectClip);
    // Bars and grid are upright rectangles and lines: drawn without antialiasing, which costs
    // a good part of a paint and gains them nothing.
    painter.setRenderHint(QPainter::Antialiasing, false);
    if (f.pic.candles) {
        paint_candles(painter, f, from, to);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    paint_price_lines(painter, f, from, to);
    paint_marks(painter, f, from, to);
    painter.restore();
    painter.save();
    paint_volume(painter, f, from, to);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_rank(painter, f, from, to);
    painter.restore();
}

}  // namespace tickmere::dashboard

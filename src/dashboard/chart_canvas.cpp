#include "dashboard/chart_canvas.h"

#include <QFontMetrics>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

#include "dashboard/symbol_chart.h"
#include "dashboard/ui_style.h"

namespace tickmere::dashboard {

namespace {

using ui_style::q;
namespace palette = ui_style::palette;

const QColor UP_COLOUR(palette::chart_up);
const QColor DOWN_COLOUR(palette::chart_down);
const QColor LINE_COLOUR(ui_style::palette::brand_blue);
const QColor VWAP_COLOUR(palette::chart_vwap);
const QColor AVERAGE_COLOUR(palette::chart_average);
const QColor VOLUME_UP(palette::chart_volume_up);
const QColor VOLUME_DOWN(palette::chart_volume_down);
const QColor RANK_COLOUR(palette::chart_rank);
const QColor GRID_COLOUR(palette::chart_grid);
const QColor SEPARATOR_COLOUR(palette::chart_separator);
const QColor AXIS_TEXT(palette::chart_axis_text);
const QColor CROSS_COLOUR(palette::chart_cross);

constexpr int TOP = 4;
constexpr int GAP = 16;
constexpr int RIGHT = 10;

// In the order of chart_series::marker_kind.
const std::array<QColor, 3> MARK_COLOURS = {QColor(palette::marker_signal),
                                            QColor(palette::marker_breakout),
                                            QColor(palette::marker_left_top)};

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

}  // namespace

chart_canvas::chart_canvas(const chart_picture& picture, hover_handler on_hover, QWidget* parent)
    : QWidget(parent), picture_(picture), on_hover_(std::move(on_hover)) {
    setObjectName(QStringLiteral("chart_canvas"));
    setMouseTracking(true);
    setFont(ui_style::ui_font(ui_style::text_role::chart_axis));
    setMinimumSize(400, 260);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

int chart_canvas::gutter() const {
    // One left edge for the three panes: the widest label of any of them.
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(QStringLiteral("000.00"));
    for (const auto* ticks :
         {&picture_.price.ticks, &picture_.volume_ticks, &picture_.rank_ticks}) {
        for (const auto& t : *ticks) {
            w = std::max(w, fm.horizontalAdvance(q(t.text)));
        }
    }
    return w + 10;
}

std::array<QRect, 3> chart_canvas::panes() const {
    const QFontMetrics fm(font());
    const int left = gutter();
    const int width = std::max(1, this->width() - left - RIGHT);
    const int axis = fm.height() + 6;
    const int free = std::max(30, height() - TOP - axis - 2 * GAP);
    const int price = free * 5 / 10;
    const int volume = free * 2 / 10;
    const int rank = free - price - volume;
    const QRect p(left, TOP, width, price);
    const QRect v(left, p.bottom() + 1 + GAP, width, volume);
    const QRect r(left, v.bottom() + 1 + GAP, width, rank);
    return {p, v, r};
}

double chart_canvas::x_of(const QRect& plot, double minutes) const {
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

void chart_canvas::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
    const chart_picture& pic = picture_;
    const std::array<QRect, 3> all_panes = panes();
    const QRect price = all_panes[0];
    const QRect volume = all_panes[1];
    const QRect rank = all_panes[2];
    const QFontMetrics fm(font());
    const double span = std::max(pic.map.width(), 1.0);
    const double bar_px = pic.bar_minutes / span * price.width();
    // The panes are measured once a paint: measuring means every axis label's width.
    const auto x_of = [this, plot = price](double minutes) { return this->x_of(plot, minutes); };

    const auto y_in = [](const QRect& pane, double low, double high, double v) {
        const double range = high > low ? high - low : 1.0;
        return pane.bottom() - (v - low) / range * pane.height();
    };
    const auto price_y = [&](double v) { return y_in(price, pic.price.low, pic.price.high, v); };
    const auto volume_y = [&](double v) { return y_in(volume, 0.0, pic.volume_top, v); };
    // Rank 1 at the top, half a rank inside the pane at each end.
    const auto rank_y = [&](double v) { return y_in(rank, -pic.rank_worst - 0.5, -0.5, -v); };

    // Grid and value labels, right-aligned against the shared left edge.
    const auto axis = [&](const QRect& pane, const std::vector<chart_axis::tick>& ticks,
                          const auto& y_of) {
        for (const auto& t : ticks) {
            const double y = y_of(t.value);
            if (y < pane.top() - 1 || y > pane.bottom() + 1) {
                continue;
            }
            painter.setPen(GRID_COLOUR);
            painter.drawLine(QPointF(pane.left(), y), QPointF(pane.right(), y));
            painter.setPen(AXIS_TEXT);
            // Kept inside the pane's height, so the labels of two panes never meet.
            const double centre =
                std::clamp(y, pane.top() + fm.height() / 2.0, pane.bottom() - fm.height() / 2.0);
            const QRectF box(0, centre - fm.height() / 2.0, pane.left() - 5, fm.height());
            painter.drawText(box, Qt::AlignRight | Qt::AlignVCenter, q(t.text));
        }
    };
    axis(price, pic.price.ticks, price_y);
    axis(volume, pic.volume_ticks, volume_y);
    axis(rank, pic.rank_ticks, rank_y);

    // Sessions: a thin separator where each one starts.
    painter.setPen(QPen(SEPARATOR_COLOUR, 1));
    for (const auto& piece : pic.map.pieces()) {
        if (piece.starts_session && piece.x > 0) {
            const double x = x_of(piece.x);
            for (const QRect& pane : {price, volume, rank}) {
                painter.drawLine(QPointF(x, pane.top()), QPointF(x, pane.bottom()));
            }
        }
    }
    // Time labels under the rank pane, kept inside the plot's width.
    const int label_px = fm.horizontalAdvance(QStringLiteral("00 Mmm")) + 16;
    painter.setPen(AXIS_TEXT);
    for (const auto& label : chart_axis::time_labels(pic.map, label_px * span / price.width())) {
        const QString text = q(label.text);
        const int w = fm.horizontalAdvance(text);
        const double x = std::clamp(x_of(label.x) - w / 2.0, static_cast<double>(rank.left()),
                                    static_cast<double>(rank.right() - w));
        painter.drawText(QPointF(x, rank.bottom() + 3 + fm.ascent()), text);
        painter.drawLine(QPointF(x_of(label.x), rank.bottom()),
                         QPointF(x_of(label.x), rank.bottom() + 3));
    }

    // Bars and grid are upright rectangles and lines: drawn without antialiasing, which costs
    // a good part of a paint and gains them nothing.
    painter.setClipRect(price.adjusted(0, 0, 1, 1));
    // 52-week levels inside the range: dashed lines, named at the right.
    const auto level = [&](std::optional<double> v, const QColor& colour, const char* name) {
        if (!v) {
            return;
        }
        QPen pen(colour, 1.2, Qt::DashLine);
        painter.setPen(pen);
        const double y = price_y(*v);
        painter.drawLine(QPointF(price.left(), y), QPointF(price.right(), y));
        const QString text = q(name) + QStringLiteral(" ") + QString::number(*v, 'f', 2);
        painter.drawText(QPointF(price.right() - fm.horizontalAdvance(text) - 4, y - 3), text);
    };
    level(pic.price.high_line, UP_COLOUR, "52W high");
    level(pic.price.low_line, DOWN_COLOUR, "52W low");

    // The bars.
    for (std::size_t i = 0; i < pic.bars.size(); ++i) {
        const auto& b = pic.bars[i];
        const bool up = b.close >= b.open;
        const double centre = x_of(pic.bar_x[i]);
        if (pic.candles) {
            const QColor colour = up ? UP_COLOUR : DOWN_COLOUR;
            painter.setPen(QPen(colour, 1));
            painter.drawLine(QPointF(centre, price_y(b.high)), QPointF(centre, price_y(b.low)));
            const double w = std::max(bar_px * 0.7, 1.0);
            if (w >= 3) {
                const double top = price_y(std::max(b.open, b.close));
                const double bottom = price_y(std::min(b.open, b.close));
                const QRectF body(centre - w / 2, top, w, std::max(bottom - top, 1.0));
                painter.fillRect(body, colour);
            }
        }
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // A line through one value per bar; `breaks` says where it lifts the pen.
    enum class breaks { never, each_day, at_gaps };
    const auto polyline = [&](const std::vector<std::optional<double>>& values,
                              const QColor& colour, Qt::PenStyle style, breaks where) {
        QPen pen(colour, 1.0, style);
        pen.setCosmetic(true);
        painter.setPen(pen);
        line_list path;
        bool open = false;
        for (std::size_t i = 0; i < pic.bars.size(); ++i) {
            const auto& b = pic.bars[i];
            if ((where == breaks::at_gaps && b.gap_before) ||
                (where == breaks::each_day && i > 0 && b.day_key != pic.bars[i - 1].day_key)) {
                open = false;
            }
            if (!values[i]) {
                open = false;
                continue;
            }
            const QPointF p(x_of(pic.bar_x[i]), price_y(*values[i]));
            if (open) {
                path.line_to(p);
            } else {
                path.move_to(p);
            }
            open = true;
        }
        path.draw_thick(painter);
    };
    if (!pic.candles) {
        std::vector<std::optional<double>> closes;
        closes.reserve(pic.bars.size());
        for (const auto& b : pic.bars) {
            closes.emplace_back(b.close);
        }
        polyline(closes, LINE_COLOUR, Qt::SolidLine, breaks::at_gaps);
    }
    if (pic.show_vwap) {
        polyline(pic.vwap, VWAP_COLOUR, Qt::SolidLine, breaks::each_day);
    }
    if (pic.show_average) {
        polyline(pic.average, AVERAGE_COLOUR, Qt::DashLine, breaks::never);
    }
    // Markers where the signal changed, a breakout happened or the symbol left the Top.
    for (const auto& m : pic.marks) {
        const QPointF at(x_of(pic.bar_x[m.bar]), price_y(m.price));
        const QColor colour = MARK_COLOURS[static_cast<std::size_t>(m.kind)];
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(colour);
        if (m.kind == chart_series::marker_kind::breakout) {
            painter.drawPolygon(
                QPolygonF({at + QPointF(0, -7), at + QPointF(-6, 4), at + QPointF(6, 4)}));
        } else if (m.kind == chart_series::marker_kind::left_top) {
            painter.drawRect(QRectF(at - QPointF(4.5, 4.5), QSizeF(9, 9)));
        } else {
            painter.drawEllipse(at, 5, 5);
        }
    }
    painter.setBrush(Qt::NoBrush);
    // 52-week levels outside the range, named at the edge they lie beyond.
    for (const auto& m : pic.price.markers) {
        const QString text = q(m.text);
        const bool high = m.text.starts_with("52W high");
        const QColor colour = high ? UP_COLOUR : DOWN_COLOUR;
        const int w = fm.horizontalAdvance(text) + 10;
        const QRectF box(price.right() - w - 4,
                         m.at_top ? price.top() + 3 : price.bottom() - fm.height() - 7, w,
                         fm.height() + 4);
        painter.setPen(colour);
        painter.setBrush(QColor(255, 255, 255, 230));
        painter.drawRoundedRect(box, 3, 3);
        painter.drawText(box, Qt::AlignCenter, text);
        painter.setBrush(Qt::NoBrush);
    }
    // What the price pane's lines are.
    {
        double x = price.left() + 6;
        const double y = price.top() + 4 + fm.ascent();
        const auto legend = [&](const QString& text, const QColor& colour) {
            painter.setPen(colour);
            painter.drawText(QPointF(x, y), text);
            x += fm.horizontalAdvance(text) + 12;
        };
        if (pic.show_vwap) {
            legend(QStringLiteral("VWAP"), VWAP_COLOUR);
        }
        if (pic.show_average) {
            legend(QStringLiteral("MA %1").arg(pic.average_bars), AVERAGE_COLOUR);
        }
    }
    painter.setClipping(false);

    // Volume traded in each bar, coloured by the bar's direction.
    for (std::size_t i = 0; i < pic.bars.size(); ++i) {
        const auto& b = pic.bars[i];
        const double centre = x_of(pic.bar_x[i]);
        const double w = std::max(bar_px * 0.7, 1.0);
        const double v = static_cast<double>(b.volume);
        const double top = std::max(volume_y(v), static_cast<double>(volume.top()));
        painter.fillRect(QRectF(centre - w / 2, top, w, volume.bottom() - top),
                         b.close >= b.open ? VOLUME_UP : VOLUME_DOWN);
        if (v > pic.volume_top) {
            // A bar past the pane's top (a day's first reading, all it traded before the
            // session was watched) is cut, and says how tall it is.
            const QString text = q(chart_axis::volume_text(v));
            painter.setPen(AXIS_TEXT);
            painter.drawText(QPointF(centre + w / 2 + 3, volume.top() + fm.ascent() + 14), text);
        }
    }
    // Rank at each bar's end, broken where readings are missing.
    {
        // A one-pixel pen goes through Qt's fast line drawing; a wider one is filled as an
        // outline, some milliseconds for a day's zigzag of ranks.
        QPen pen(RANK_COLOUR, 1.0);
        pen.setCosmetic(true);
        painter.setPen(pen);
        line_list path;
        for (std::size_t i = 0; i < pic.bars.size(); ++i) {
            const QPointF p(x_of(pic.bar_x[i]), rank_y(pic.bars[i].rank));
            if (i == 0 || pic.bars[i].gap_before) {
                path.move_to(p);
                path.line_to(p + QPointF(0.5, 0));
            } else {
                path.line_to(p);
            }
        }
        path.draw(painter);
    }
    painter.setRenderHint(QPainter::Antialiasing, false);
    // The panes' names, on a light ground over whatever is drawn under them.
    for (const auto& [pane, name] : {std::pair{volume, QStringLiteral("Volume per bar")},
                                     std::pair{rank, QStringLiteral("Rank")}}) {
        const QRect box(pane.left() + 1, pane.top() + 1, fm.horizontalAdvance(name) + 10,
                        fm.height() + 2);
        painter.fillRect(box, QColor(255, 255, 255, 210));
        painter.setPen(AXIS_TEXT);
        painter.drawText(box, Qt::AlignCenter, name);
    }
    painter.setPen(QColor(palette::chart_frame));
    for (const QRect& pane : {price, volume, rank}) {
        painter.drawRect(pane);
    }

    if (pic.bars.empty() && !pic.empty_text.isEmpty()) {
        QFont big = font();
        big.setPointSize(12);
        painter.setFont(big);
        painter.setPen(AXIS_TEXT);
        painter.drawText(price, Qt::AlignCenter, pic.empty_text);
        painter.setFont(font());
    }

    // The crosshair through all three panes, with the value under the mouse in the gutter.
    if (crosshair_ && *crosshair_ < pic.bars.size()) {
        const double x = x_of(pic.bar_x[*crosshair_]);
        painter.setPen(QPen(CROSS_COLOUR, 1, Qt::DashLine));
        for (const QRect& pane : {price, volume, rank}) {
            painter.drawLine(QPointF(x, pane.top()), QPointF(x, pane.bottom()));
        }
        if (mouse_) {
            const int y = mouse_->y();
            for (std::size_t k = 0; k < all_panes.size(); ++k) {
                const QRect& pane = all_panes[k];
                if (y < pane.top() || y > pane.bottom()) {
                    continue;
                }
                painter.setPen(QPen(CROSS_COLOUR, 1, Qt::DashLine));
                painter.drawLine(QPointF(pane.left(), y), QPointF(pane.right(), y));
                const double share = static_cast<double>(pane.bottom() - y) / pane.height();
                QString value;
                if (k == 0) {
                    value = QString::number(
                        pic.price.low + share * (pic.price.high - pic.price.low), 'f', 2);
                } else if (k == 1) {
                    value = q(chart_axis::volume_text(share * pic.volume_top));
                } else {
                    value = QString::number(
                        std::lround(pic.rank_worst - share * (pic.rank_worst - 1.0)));
                }
                const QRect tag(0, y - fm.height() / 2 - 1, pane.left() - 1, fm.height() + 2);
                painter.fillRect(tag, CROSS_COLOUR);
                painter.setPen(Qt::white);
                painter.drawText(tag.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                                 value);
            }
        }
    }
}

}  // namespace tickmere::dashboard

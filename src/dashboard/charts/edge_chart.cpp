/*
 * Draws one line per event kind across the horizons, with a scale symmetric about zero and a
 * legend at the right. show_result turns a scorecard into points_, a grid of kind by horizon in
 * which an empty cell means no figure, and clear empties it; both only ask for a repaint.
 * paintEvent works out box, reach and slots from points_ and the current size each time, then
 * draws the axes first and the lines over them.
 */
#include "dashboard/charts/edge_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include "core/text_format.h"
#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {

namespace {

// One colour per event kind, apart enough to tell six lines apart.
QColor line_colour(std::size_t k) {
    // The remainder reuses colours from the start if there are more kinds than colours.
    const auto& lines = ui_style::palette::edge_lines;
    return {QLatin1String(lines[k % std::size(lines)])};
}

using edge_points = std::vector<std::vector<std::optional<double>>>;

// The plot's box and its scales: edges from -reach to +reach points up the box, one slot per
// horizon across it.
struct edge_plot {
    QRect box;
    double reach = 1.0;
    std::size_t horizons = 1;
    // Zero sits at the box's centre. With a height of 200 and a reach of 10, an edge of 5 lies 50
    // pixels above it. `reach` must not be zero.
    double y_of(double v) const { return box.center().y() - v / reach * (box.height() / 2.0); }
    // Gives the middle of a slot: in a box 400 wide with four horizons, the first point is 50 from
    // the left and the last 350.
    double x_of(std::size_t h) const {
        return box.left() +
               (static_cast<double>(h) + 0.5) * box.width() / static_cast<double>(horizons);
    }
};

// The largest edge shown, rounded up to a multiple of five points (at least 1).
double edge_reach(const edge_points& points) {
    // Starting at 1 means that even without any figure the result is 5 and y_of never divides by
    // zero. An edge of 7.2 gives 10, and one of -12 gives 15, as the sign is ignored.
    double reach = 1.0;
    for (const auto& series : points) {
        for (const auto& v : series) {
            if (v) {
                reach = std::max(reach, std::abs(*v));
            }
        }
    }
    return std::ceil(reach / 5.0) * 5.0;
}

// The frame, the grid with its labels, the zero line and the horizon names.
void draw_axes(QPainter& p, const edge_plot& plot, int line) {
    const double reach = plot.reach;
    p.setPen(QColor(QLatin1String(ui_style::palette::edge_frame)));
    p.drawRect(plot.box);
    for (double v : {-reach, -reach / 2, reach / 2, reach}) {
        p.setPen(QColor(QLatin1String(ui_style::palette::edge_grid)));
        // One pixel short at both ends, so the grid does not paint over the frame.
        p.drawLine(QPointF(plot.box.left() + 1, plot.y_of(v)),
                   QPointF(plot.box.right() - 1, plot.y_of(v)));
        p.setPen(QColor(QLatin1String(ui_style::palette::edge_axis_text)));
        p.drawText(QRectF(0, plot.y_of(v) - line / 2.0, 44, line),
                   Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(text_format::signed_fixed2(v).substr(
                       0, text_format::signed_fixed2(v).find('.'))));
    }
    // Zero is drawn after the grid and thicker, since it parts kinds that beat the comparison from
    // those that fall behind it.
    p.setPen(QPen(QColor(QLatin1String(ui_style::palette::edge_zero)), 1.5));
    p.drawLine(QPointF(plot.box.left(), plot.y_of(0)), QPointF(plot.box.right(), plot.y_of(0)));
    p.setPen(QColor(QLatin1String(ui_style::palette::edge_axis_text)));
    p.drawText(QRectF(0, plot.y_of(0) - line / 2.0, 44, line), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("0"));
    // The horizon names share narrow slots: a smaller type keeps "60 min" and "Day close" apart.
    QFont small = p.font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    // The painter keeps this smaller font on return, so paintEvent sets the widget's font again
    // before the legend is drawn.
    p.setFont(small);
    for (std::size_t h = 0; h < plot.horizons; ++h) {
        // The text box is 80 wide whatever the slot's width, centred on the same x as the dots
        // above it.
        p.drawText(QRectF(plot.x_of(h) - 40, plot.box.bottom() + 4, 80, line), Qt::AlignHCenter,
                   QString::fromUtf8(scorecard::horizon_names[h].data(),
                                     static_cast<int>(scorecard::horizon_names[h].size())));
    }
}

// Each event kind's line with its dots, and its entry in the legend beside the plot.
void draw_lines(QPainter& p, const edge_plot& plot, const edge_points& points, int line,
                int legend_width) {
    for (std::size_t k = 0; k < points.size(); ++k) {
        const QColor colour = line_colour(k);
        QPainterPath path;
        bool open = false;
        for (std::size_t h = 0; h < points[k].size(); ++h) {
            if (!points[k][h]) {
                // A missing figure breaks the line instead of bridging it: with values at slots 0,
                // 1 and 3, a line joins the first two and slot 3 shows as a lone dot.
                open = false;
                continue;
            }
            const QPointF at(plot.x_of(h), plot.y_of(*points[k][h]));
            open ? path.lineTo(at) : path.moveTo(at);
            open = true;
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(at, 3.0, 3.0);
        }
        // Without clearing the dots' brush, drawPath would fill the area enclosed by the line.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 2.0));
        p.drawPath(path);
        // Rows go by kind, so a kind without any figure still has its legend entry and the others
        // keep their places.
        const int y = plot.box.top() + static_cast<int>(k) * (line + 4);
        p.fillRect(QRect(plot.box.right() + 12, y + line / 2 - 2, 16, 4), colour);
        p.setPen(Qt::black);
        p.drawText(QRect(plot.box.right() + 32, y, legend_width - 20, line), Qt::AlignLeft,
                   QString::fromUtf8(scorecard::event_names[k].data(),
                                     static_cast<int>(scorecard::event_names[k].size())));
    }
}

}  // namespace

edge_chart::edge_chart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("scorecard_edge_chart"));
    setMinimumSize(360, 200);
}

void edge_chart::clear() {
    points_.clear();
    update();
}

void edge_chart::show_result(const scorecard::result& r) {
    // Starts from an entirely empty grid, so nothing of an earlier result remains and a pair
    // absent from r.lines stays a gap. Each line's kind and horizon must lie within the two name
    // tables, as they index the grid directly.
    points_.assign(scorecard::event_names.size(),
                   std::vector<std::optional<double>>(scorecard::horizon_names.size()));
    for (const auto& l : r.lines) {
        points_[static_cast<std::size_t>(l.kind)][l.horizon] = scorecard::edge_of(l).rises;
    }
    update();
}

void edge_chart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), Qt::white);
    const QFontMetrics fm = p.fontMetrics();
    const int line = fm.height();
    p.setPen(Qt::black);
    p.drawText(QRect(0, 2, width(), line), Qt::AlignHCenter,
               QStringLiteral("Edge over the Top 100: share of rises, points"));

    const int legend_width = 130;
    edge_plot plot;
    // Leaves 48 at the left for the edge labels and room at the right for the legend. At a width
    // of 600 the box is 406 wide and ends at 453, and the legend text takes 485 to 594. The lower
    // limits keep the box from collapsing in a very small widget.
    plot.box = QRect(48, line + 10, std::max(60, width() - 48 - legend_width - 16),
                     std::max(40, height() - 2 * line - 22));
    plot.reach = edge_reach(points_);
    plot.horizons = scorecard::horizon_names.size();
    draw_axes(p, plot, line);
    p.setFont(font());
    draw_lines(p, plot, points_, line, legend_width);
    // True before the first result and after clear(). A result without lines still fills the grid
    // with empty cells, so it shows axes and legend without this text.
    if (points_.empty()) {
        p.setPen(QColor(QLatin1String(ui_style::palette::edge_empty_text)));
        p.drawText(plot.box, Qt::AlignCenter, QStringLiteral("No figures yet"));
    }
}

}  // namespace tickmere::dashboard

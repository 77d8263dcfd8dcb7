/*
 * Paints what covers a chart's bars, in two passes that read one chart_frame. paint_over draws the
 * standing parts: edge markers and legend clipped to the price pane, then pane names, frames and,
 * when there are no bars, the empty text. paint_crosshair draws the moving part from a bar index
 * and an optional mouse position, whose height is turned back into a price, volume or rank. Edge
 * markers take their place from edge_box both when painted and when edge_marker_boxes reports the
 * area they cover, so the two agree.
 */
#include "dashboard/chart_layers.h"

#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "dashboard/symbol_chart.h"
#include "dashboard/ui_style.h"

// What lies over a chart's bars: the 52-week edge markers, the legend, the panes' names and
// frames, the empty text, and the crosshair.
namespace tickmere::dashboard {

namespace {

using ui_style::q;
namespace palette = ui_style::palette;

const QColor UP_COLOUR(palette::chart_up);
const QColor DOWN_COLOUR(palette::chart_down);
const QColor VWAP_COLOUR(palette::chart_vwap);
const QColor AVERAGE_COLOUR(palette::chart_average);
const QColor AXIS_TEXT(palette::chart_axis_text);
const QColor CROSS_COLOUR(palette::chart_cross);

// An edge marker's rounded box; a scan changes its text, seldom its size.
QPixmap edge_ground(const QSize& size, const QColor& colour, qreal ratio) {
    // The key names the colour, size and ratio are passed beside it, and the text stays out of the
    // pixmap, so markers of one colour and size can share a ground.
    return drawn_once(
        QStringLiteral("tickmere_chart_edge_%1").arg(colour.rgba()), size, ratio, [&](QPainter& p) {
            p.setPen(colour);
            p.setBrush(QColor(255, 255, 255, 230));
            // A one-pixel pen is centred on the rectangle's edge. The half-pixel inset makes the
            // outline of a box 60 wide run from 0.5 to 59.5, filling whole pixels instead of
            // blurring over two.
            p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1.0, size.height() - 1.0), 3, 3);
        });
}

QRectF edge_box(const chart_frame& f, const chart_axis::edge_marker& m) {
    const int w = f.fm.horizontalAdvance(q(m.text)) + 10;
    // Both edges leave a margin of 3. With a font height of 14 and the pane's bottom at 300, a
    // lower marker starts at 279, is 18 tall and ends at 297.
    return {
        static_cast<double>(f.price.right() - w - 4),
        static_cast<double>(m.at_top ? f.price.top() + 3 : f.price.bottom() - f.fm.height() - 7),
        static_cast<double>(w), static_cast<double>(f.fm.height() + 4)};
}

// 52-week levels outside the range, named at the edge they lie beyond.
void paint_edge_markers(QPainter& painter, const chart_frame& f) {
    for (const auto& m : f.pic.price.markers) {
        const QString text = q(m.text);
        const QColor colour = m.text.starts_with("52W high") ? UP_COLOUR : DOWN_COLOUR;
        const QRectF box = edge_box(f, m);
        painter.drawPixmap(box.topLeft(), edge_ground(box.size().toSize(), colour,
                                                      painter.device()->devicePixelRatioF()));
        painter.setPen(colour);
        painter.drawText(box, Qt::AlignCenter, text);
    }
}

// What the price pane's lines are.
void paint_legend(QPainter& painter, const chart_frame& f) {
    double x = f.price.left() + 6;
    // drawText at a point takes y as the baseline, so the ascent is added to keep the letters
    // below the pane's top.
    const double y = f.price.top() + 4 + f.fm.ascent();
    const auto legend = [&](const QString& text, const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(QPointF(x, y), text);
        // x moves on only after an entry is drawn, so with VWAP hidden the average's entry starts
        // at the left.
        x += f.fm.horizontalAdvance(text) + 12;
    };
    if (f.pic.show_vwap) {
        legend(QStringLiteral("VWAP"), VWAP_COLOUR);
    }
    if (f.pic.show_average) {
        legend(QStringLiteral("MA %1").arg(f.pic.average_bars), AVERAGE_COLOUR);
    }
}

// The panes' names, on a light ground over whatever is drawn under them, and their frames.
void paint_pane_names(QPainter& painter, const chart_frame& f) {
    for (const auto& [pane, name] : {std::pair{f.volume, QStringLiteral("Volume per bar")},
                                     std::pair{f.rank, QStringLiteral("Rank")}}) {
        const QRect box(pane.left() + 1, pane.top() + 1, f.fm.horizontalAdvance(name) + 10,
                        f.fm.height() + 2);
        if (!box.intersects(f.clip)) {
            continue;
        }
        painter.fillRect(box, QColor(255, 255, 255, 210));
        painter.setPen(AXIS_TEXT);
        painter.drawText(box, Qt::AlignCenter, name);
    }
    painter.setPen(QColor(palette::chart_frame));
    for (const QRect& pane : {f.price, f.volume, f.rank}) {
        painter.drawRect(pane);
    }
}

// `share` is the height within the pane, 0 at the bottom. Price and volume grow upwards, while
// rank 1 is at the top: with a worst rank of 10, a share of 0.5 gives 10 - 4.5 = 5.5, shown as 6.
QString crosshair_value(const chart_frame& f, std::size_t pane, double share) {
    const chart_picture& pic = f.pic;
    if (pane == 0) {
        return QString::number(pic.price.low + share * (pic.price.high - pic.price.low), 'f', 2);
    }
    if (pane == 1) {
        return q(chart_axis::volume_text(share * pic.volume_top));
    }
    return QString::number(std::lround(pic.rank_worst - share * (pic.rank_worst - 1.0)));
}

}  // namespace

void paint_over(QPainter& painter, const chart_frame& f) {
    painter.save();
    // Intersecting keeps any clip the painter already has, so a partial repaint stays inside its
    // area.
    painter.setClipRect(f.price.adjusted(0, 0, 1, 1), Qt::IntersectClip);
    painter.setRenderHint(QPainter::Antialiasing);
    paint_edge_markers(painter, f);
    paint_legend(painter, f);
    // The names and frames also lie in the volume and rank panes, so the price pane's clip must be
    // gone before they are drawn.
    painter.restore();
    paint_pane_names(painter, f);
    if (f.pic.bars.empty() && !f.pic.empty_text.isEmpty()) {
        QFont big = painter.font();
        // This part runs outside the save and restore above, so the font is put back by hand for
        // whatever is painted next.
        const QFont usual = big;
        big.setPointSize(12);
        painter.setFont(big);
        painter.setPen(AXIS_TEXT);
        painter.drawText(f.price, Qt::AlignCenter, f.pic.empty_text);
        painter.setFont(usual);
    }
}

// `bar` must be a valid index into bar_x; it is not checked here. The vertical line stands at that
// bar's centre, not at the mouse, and without a mouse position it is the only thing drawn.
void paint_crosshair(QPainter& painter, const chart_frame& f, std::size_t bar,
                     std::optional<QPoint> mouse) {
    const double x = f.x(f.pic.bar_x[bar]);
    painter.setPen(QPen(CROSS_COLOUR, 1, Qt::DashLine));
    const std::array<QRect, 3> panes = {f.price, f.volume, f.rank};
    for (const QRect& pane : panes) {
        painter.drawLine(QPointF(x, pane.top()), QPointF(x, pane.bottom()));
    }
    if (!mouse) {
        return;
    }
    const int y = mouse->y();
    for (std::size_t k = 0; k < panes.size(); ++k) {
        const QRect& pane = panes[k];
        if (y < pane.top() || y > pane.bottom()) {
            // A mouse between two panes matches neither and gets no horizontal line and no value
            // tag.
            continue;
        }
        painter.setPen(QPen(CROSS_COLOUR, 1, Qt::DashLine));
        painter.drawLine(QPointF(pane.left(), y), QPointF(pane.right(), y));
        // QRect::bottom() is the last row inside the pane, so in a pane 200 high the share runs
        // from 0 on the bottom row to 199/200 on the top one.
        const double share = static_cast<double>(pane.bottom() - y) / pane.height();
        const QRect tag(0, y - f.fm.height() / 2 - 1, pane.left() - 1, f.fm.height() + 2);
        painter.fillRect(tag, CROSS_COLOUR);
        painter.setPen(Qt::white);
        painter.drawText(tag.adjusted(0, 0, -4, 0), Qt::AlignRight | Qt::AlignVCenter,
                         crosshair_value(f, k, share));
    }
}

QRegion edge_marker_boxes(const chart_frame& f) {
    QRegion boxes;
    for (const auto& m : f.pic.price.markers) {
        // With the antialiased outline's spill.
        boxes += edge_box(f, m).toAlignedRect().adjusted(-1, -1, 1, 1);
    }
    return boxes;
}

}  // namespace tickmere::dashboard

#include "dashboard/charts/edge_chart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <array>
#include <cmath>

#include "core/text_format.h"
#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {

namespace {

// One colour per event kind, apart enough to tell six lines apart.
QColor line_colour(std::size_t k) {
    const auto& lines = ui_style::palette::edge_lines;
    return {QLatin1String(lines[k % std::size(lines)])};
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
    const QRect plot(48, line + 10, std::max(60, width() - 48 - legend_width - 16),
                     std::max(40, height() - 2 * line - 22));
    double reach = 1.0;
    for (const auto& series : points_) {
        for (const auto& v : series) {
            if (v) {
                reach = std::max(reach, std::abs(*v));
            }
        }
    }
    reach = std::ceil(reach / 5.0) * 5.0;
    const auto y_of = [&](double v) {
        return plot.center().y() - v / reach * (plot.height() / 2.0);
    };
    const std::size_t n = scorecard::horizon_names.size();
    const auto x_of = [&](std::size_t h) {
        return plot.left() + (static_cast<double>(h) + 0.5) * plot.width() / static_cast<double>(n);
    };

    p.setPen(QColor(QLatin1String(ui_style::palette::edge_frame)));
    p.drawRect(plot);
    for (double v : {-reach, -reach / 2, reach / 2, reach}) {
        p.setPen(QColor(QLatin1String(ui_style::palette::edge_grid)));
        p.drawLine(QPointF(plot.left() + 1, y_of(v)), QPointF(plot.right() - 1, y_of(v)));
        p.setPen(QColor(QLatin1String(ui_style::palette::edge_axis_text)));
        p.drawText(QRectF(0, y_of(v) - line / 2.0, 44, line), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromStdString(text_format::signed_fixed2(v).substr(
                       0, text_format::signed_fixed2(v).find('.'))));
    }
    p.setPen(QPen(QColor(QLatin1String(ui_style::palette::edge_zero)), 1.5));
    p.drawLine(QPointF(plot.left(), y_of(0)), QPointF(plot.right(), y_of(0)));
    p.setPen(QColor(QLatin1String(ui_style::palette::edge_axis_text)));
    p.drawText(QRectF(0, y_of(0) - line / 2.0, 44, line), Qt::AlignRight | Qt::AlignVCenter,
               QStringLiteral("0"));
    // The horizon names share narrow slots: a smaller type keeps "60 min" and "Day close" apart.
    QFont small = p.font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    p.setFont(small);
    for (std::size_t h = 0; h < n; ++h) {
        p.drawText(QRectF(x_of(h) - 40, plot.bottom() + 4, 80, line), Qt::AlignHCenter,
                   QString::fromUtf8(scorecard::horizon_names[h].data(),
                                     static_cast<int>(scorecard::horizon_names[h].size())));
    }

    p.setFont(font());
    for (std::size_t k = 0; k < points_.size(); ++k) {
        const QColor colour = line_colour(k);
        QPainterPath path;
        bool open = false;
        for (std::size_t h = 0; h < points_[k].size(); ++h) {
            if (!points_[k][h]) {
                open = false;
                continue;
            }
            const QPointF at(x_of(h), y_of(*points_[k][h]));
            open ? path.lineTo(at) : path.moveTo(at);
            open = true;
            p.setPen(Qt::NoPen);
            p.setBrush(colour);
            p.drawEllipse(at, 3.0, 3.0);
        }
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 2.0));
        p.drawPath(path);
        const int y = plot.top() + static_cast<int>(k) * (line + 4);
        p.fillRect(QRect(plot.right() + 12, y + line / 2 - 2, 16, 4), colour);
        p.setPen(Qt::black);
        p.drawText(QRect(plot.right() + 32, y, legend_width - 20, line), Qt::AlignLeft,
                   QString::fromUtf8(scorecard::event_names[k].data(),
                                     static_cast<int>(scorecard::event_names[k].size())));
    }
    if (points_.empty()) {
        p.setPen(QColor(QLatin1String(ui_style::palette::edge_empty_text)));
        p.drawText(plot, Qt::AlignCenter, QStringLiteral("No figures yet"));
    }
}

}  // namespace tickmere::dashboard

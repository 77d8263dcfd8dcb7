/*
 * Keeps the day's history of breadth differences and redraws the bar from it. show_scan() measures
 * the scan's rows into last_, appends the difference to points_ and hands the line a copy, then
 * rebuilds both labels from last_. The two text methods read last_ alone, so it has to be set
 * before they are called. The line scales itself to its largest value and knows nothing of days:
 * the bar empties the history when the day key changes.
 */
#include "dashboard/panels/market_context_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "core/text_format.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/ui_style.h"

namespace tickmere::dashboard {

namespace {

// A day of 30-second scans is under 1,000 points; the line keeps the newest of them.
constexpr std::size_t MAX_POINTS = 2000;

}  // namespace

breadth_line::breadth_line(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("breadth_line"));
    setFixedSize(sizeHint());
    setToolTip(QStringLiteral("Advancers less decliners through the day"));
}

// The line owns its points, so later changes to the caller's vector don't show until the next
// call. update() only queues the repaint.
void breadth_line::set_points(std::vector<int> points) {
    points_ = std::move(points);
    update();
}

void breadth_line::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(1, 2, -1, -2);
    // Starting at 1 keeps the division in y_of() valid when there are no points or all of them are
    // zero.
    int reach = 1;
    for (int v : points_) {
        reach = std::max(reach, std::abs(v));
    }
    const double mid = area.center().y();
    // Zero lies on the middle and the largest magnitude reaches the top or bottom edge. At 120 by
    // 18 the area runs from y 2 to 16, so mid is 9; for points 10 and -20 reach is 20, which gives
    // y 5.5 and 16.
    const auto y_of = [&](int v) { return mid - (area.height() / 2.0) * v / reach; };
    p.setPen(QPen(QColor(QLatin1String(ui_style::palette::breadth_zero)), 1));
    p.drawLine(QPointF(area.left(), mid), QPointF(area.right(), mid));
    if (points_.empty()) {
        return;
    }
    QPainterPath path;
    const std::size_t n = points_.size();
    for (std::size_t i = 0; i < n; ++i) {
        // Points are spread evenly over the width, whatever time lay between them: three fall at x
        // 1, 60 and 119. A lone point goes to the right edge, since n - 1 would be a zero divisor.
        const double x = n == 1 ? area.right()
                                : area.left() + area.width() * static_cast<double>(i) /
                                                    static_cast<double>(n - 1);
        if (i == 0) {
            path.moveTo(x, y_of(points_[i]));
        } else {
            path.lineTo(x, y_of(points_[i]));
        }
    }
    const bool up = points_.back() >= 0;
    p.setPen(QPen(
        QColor(QLatin1String(up ? ui_style::palette::breadth_up : ui_style::palette::breadth_down)),
        1.5));
    p.drawPath(path);
}

market_context_bar::market_context_bar(QWidget* parent)
    : QWidget(parent), breadth_(new QLabel), line_(new breadth_line), totals_(new QLabel) {
    setObjectName(QStringLiteral("market_context_bar"));
    breadth_->setObjectName(QStringLiteral("breadth_label"));
    totals_->setObjectName(QStringLiteral("totals_label"));
    // Each label keeps the width of its widest text from the start, so the first results
    // move nothing in the header.
    const std::pair<QLabel*, QString> widest[] = {
        {breadth_, QStringLiteral("\u25B2 8888  \u25BC 8888  \u25CF 8888   Wtd +88.88%")},
        {totals_, QStringLiteral("| 8,888 listed  |  888M shares  |  Rs 88.8B")},
    };
    for (const auto& [label, text] : widest) {
        // The font is set first because the width below is measured with it.
        label->setFont(ui_style::ui_font(ui_style::text_role::body_strong));
        label->setTextFormat(Qt::PlainText);
        label->setFixedWidth(label->fontMetrics().horizontalAdvance(text) + 4);
    }
    breadth_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    totals_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    breadth_->setToolTip(QStringLiteral(
        "Whole page: advancers, decliners and unchanged, and the change weighted by value traded"));
    totals_->setToolTip(QStringLiteral("Symbols listed, shares traded and value traded today"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(breadth_);
    layout->addWidget(line_);
    layout->addWidget(totals_);
    breadth_->setText(breadth_text());
    totals_->setText(totals_text());
}

QString market_context_bar::breadth_text() const {
    if (last_.listed == 0) {
        return QStringLiteral("Breadth: \u2014");
    }
    // The percentage goes in last, so no later arg() can take its percent sign for a place marker.
    return QStringLiteral("\u25B2 %1  \u25BC %2  \u25CF %3   Wtd %4")
        .arg(last_.advancers)
        .arg(last_.decliners)
        .arg(last_.unchanged)
        .arg(QString::fromStdString(text_format::signed_percent(last_.weighted_change)));
}

QString market_context_bar::totals_text() const {
    if (last_.listed == 0) {
        return {};
    }
    return QStringLiteral("| %1 listed  |  %2 shares  |  Rs %3")
        .arg(QString::fromStdString(text_format::thousands(last_.listed)))
        .arg(QString::fromStdString(value_text(static_cast<double>(last_.shares))))
        .arg(QString::fromStdString(value_text(last_.value)));
}

void market_context_bar::show_scan(const scan_outcome& scan, time_point now) {
    const int day = local_.read(now).day_key;
    if (day != day_) {
        points_.clear();
        day_ = day;
    }
    last_ = market_breadth::measure(scan.all_market_rows);
    points_.push_back(last_.difference());
    // One point comes in per call, so dropping one is enough to hold the limit.
    if (points_.size() > MAX_POINTS) {
        points_.erase(points_.begin());
    }
    line_->set_points(points_);
    breadth_->setText(breadth_text());
    // The label's colour follows the weighted change, the line's follows the last difference, so
    // the two can disagree: more decliners than advancers with a weighted gain gives text in the
    // up colour beside a line in the down one.
    const bool up = last_.weighted_change >= 0.0;
    ui_style::set_text_colour(breadth_,
                              ui_style::q(last_.listed == 0 ? ui_style::palette::caption_grey
                                          : up              ? ui_style::palette::breadth_up
                                                            : ui_style::palette::breadth_down));
    totals_->setText(totals_text());
}

}  // namespace tickmere::dashboard

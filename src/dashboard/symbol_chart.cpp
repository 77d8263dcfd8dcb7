#include "dashboard/symbol_chart.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QDir>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScatterSeries>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <exception>
#include <iostream>
#include <utility>

#include "core/text_format.h"
#include "dashboard/message_boxes.h"
#include "dashboard/turns.h"
#include "dashboard/ui_style.h"
#include "engine/scan_engine.h"

namespace tickmere::dashboard {

namespace {

using ui_style::q;
using ui_style::text_role;
using ui_style::ui_font;
namespace palette = ui_style::palette;

// Past twice this many points a series is drawn by time buckets.
constexpr std::size_t CHART_BUCKETS = 1000;
// The volume pane counts in millions, so its labels stay short.
constexpr double VOLUME_UNIT = 1e6;
// A pane whose paint does not come (the window was hidden meanwhile) lets the rest of the
// scan's drawing go at once after this long.
constexpr int PAINT_WAIT_MS = 200;

const QColor PRICE_COLOUR(palette::brand_blue);
const QColor VOLUME_COLOUR(palette::chart_volume);
const QColor RANK_COLOUR(palette::chart_rank);
const QColor HIGH_COLOUR(palette::done_green);
const QColor LOW_COLOUR(palette::alert_red);

struct marker_style {
    const char* name;
    QScatterSeries::MarkerShape shape;
    const char* colour;
};
// In the order of chart_series::marker_kind.
const std::array<marker_style, 3> MARKER_STYLES = {{
    {"Signal changed", QScatterSeries::MarkerShapeCircle, palette::marker_signal},
    {"Breakout", QScatterSeries::MarkerShapeTriangle, palette::marker_breakout},
    {"Left Top 100", QScatterSeries::MarkerShapeRectangle, palette::marker_left_top},
}};

// QXYSeries::append of a list adds one point at a time, each redrawing the item: a whole list
// goes in with one replace instead. One new point (a scan) is a plain append.
void add_points(QXYSeries* s, const QList<QPointF>& points) {
    if (points.isEmpty()) {
        return;
    }
    if (points.size() == 1) {
        s->append(points.front());
        return;
    }
    QList<QPointF> all = s->points();
    all.append(points);
    s->replace(all);
}

qreal ms(time_point t) {
    return static_cast<qreal>(
        std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
}

}  // namespace

symbol_chart_window::symbol_chart_window(const QString& symbol, chart_sources sources,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window), symbol_(symbol), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("symbol_chart_window"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Chart ") + symbol_);
    resize(1100, 720);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);

    auto* bar = new QHBoxLayout;
    auto* title = new QLabel(symbol_, this);
    title->setObjectName(QStringLiteral("chart_title"));
    title->setFont(ui_font(text_role::dialog_heading));
    ui_style::set_text_colour(title, q(palette::brand_blue));
    bar->addWidget(title);
    bar->addSpacing(12);
    period_buttons_ = new QButtonGroup(this);
    period_buttons_->setExclusive(true);
    for (std::size_t i = 0; i < chart_periods.size(); ++i) {
        auto* b = new QPushButton(QString::fromUtf8(chart_periods[i].label), this);
        b->setObjectName(QString::fromUtf8(chart_periods[i].name));
        b->setCheckable(true);
        b->setFont(ui_font(text_role::body_strong));
        period_buttons_->addButton(b, static_cast<int>(i));
        bar->addWidget(b);
    }
    period_buttons_->button(0)->setChecked(true);
    connect(period_buttons_, &QButtonGroup::idClicked, this,
            [this](int id) { set_period(chart_periods[static_cast<std::size_t>(id)].period); });
    bar->addSpacing(12);
    hover_label_ = new QLabel(this);
    hover_label_->setObjectName(QStringLiteral("chart_hover_label"));
    hover_label_->setFont(ui_font(text_role::body));
    hover_label_->setTextFormat(Qt::PlainText);
    bar->addWidget(hover_label_, 1);
    auto* save = new QPushButton(QStringLiteral("Save PNG"), this);
    save->setObjectName(QStringLiteral("chart_save_button"));
    save->setFont(ui_font(text_role::body_strong));
    connect(save, &QPushButton::clicked, this, &symbol_chart_window::save_png_from_button);
    bar->addWidget(save);
    layout->addLayout(bar);

    note_label_ = new QLabel(this);
    note_label_->setObjectName(QStringLiteral("chart_note_label"));
    note_label_->setFont(ui_font(text_role::body));
    note_label_->setTextFormat(Qt::PlainText);
    ui_style::set_text_colour(note_label_, q(palette::alert_red));
    note_label_->hide();
    layout->addWidget(note_label_);

    price_ = make_pane("price_pane", QStringLiteral("Price"), false);
    volume_ = make_pane("volume_pane", QStringLiteral("Volume (millions)"), false);
    rank_ = make_pane("rank_pane", QStringLiteral("Rank"), true);
    rank_.value_axis->setReverse(true);
    rank_.value_axis->setTickType(QValueAxis::TicksDynamic);
    rank_.value_axis->setTickAnchor(1.0);
    rank_.value_axis->setLabelFormat(QStringLiteral("%d"));
    volume_.value_axis->setLabelFormat(QStringLiteral("%.2f"));
    layout->addWidget(price_.view, 5);
    layout->addWidget(volume_.view, 2);
    layout->addWidget(rank_.view, 3);

    auto dashed = [this](const QColor& colour, const char* name) {
        auto* s = new QLineSeries(price_.chart);
        s->setName(QString::fromUtf8(name));
        QPen pen(colour);
        pen.setStyle(Qt::DashLine);
        pen.setWidthF(1.5);
        s->setPen(pen);
        price_.chart->addSeries(s);
        s->attachAxis(price_.time_axis);
        s->attachAxis(price_.value_axis);
        return s;
    };
    high_line_ = dashed(HIGH_COLOUR, "52W High");
    low_line_ = dashed(LOW_COLOUR, "52W Low");

    volume_bars_ = new QLineSeries(volume_.chart);
    QPen bar_pen(VOLUME_COLOUR);
    bar_pen.setWidthF(2.0);
    volume_bars_->setPen(bar_pen);
    volume_.chart->addSeries(volume_bars_);
    volume_bars_->attachAxis(volume_.time_axis);
    volume_bars_->attachAxis(volume_.value_axis);

    for (std::size_t k = 0; k < marker_series_.size(); ++k) {
        auto* s = new QScatterSeries(price_.chart);
        s->setName(QString::fromUtf8(MARKER_STYLES[k].name));
        s->setMarkerShape(MARKER_STYLES[k].shape);
        s->setMarkerSize(11);
        s->setColor(QColor(QString::fromUtf8(MARKER_STYLES[k].colour)));
        s->setBorderColor(Qt::white);
        price_.chart->addSeries(s);
        s->attachAxis(price_.time_axis);
        s->attachAxis(price_.value_axis);
        marker_series_[k] = s;
    }
    // The legend names the dashed lines and the markers only.
    price_.chart->legend()->setVisible(true);
    price_.chart->legend()->setAlignment(Qt::AlignTop);

    paint_fallback_ = new QTimer(this);
    paint_fallback_->setSingleShot(true);
    paint_fallback_->setInterval(PAINT_WAIT_MS);
    connect(paint_fallback_, &QTimer::timeout, this, &symbol_chart_window::finish_drawing);
    rebuild();
}

symbol_chart_window::pane symbol_chart_window::make_pane(const char* name, const QString& title,
                                                         bool show_time) {
    pane p;
    p.chart = new QChart;
    p.chart->setTitle(title);
    p.chart->setTitleFont(ui_font(text_role::body_strong));
    p.chart->legend()->setVisible(false);
    p.chart->setMargins(QMargins(4, 2, 4, 2));
    p.chart->setBackgroundRoundness(0);
    p.time_axis = new QDateTimeAxis(p.chart);
    p.time_axis->setLabelsVisible(show_time);
    p.time_axis->setTickCount(7);
    p.value_axis = new QValueAxis(p.chart);
    p.value_axis->setTickCount(5);
    p.chart->addAxis(p.time_axis, Qt::AlignBottom);
    p.chart->addAxis(p.value_axis, Qt::AlignLeft);
    p.view = new QChartView(p.chart, this);
    p.view->setObjectName(QString::fromUtf8(name));
    p.view->setRenderHint(QPainter::Antialiasing);
    p.view->setMouseTracking(true);
    p.view->viewport()->setMouseTracking(true);
    p.view->viewport()->installEventFilter(this);
    return p;
}

void symbol_chart_window::set_period(chart_period p) {
    period_ = p;
    for (std::size_t i = 0; i < chart_periods.size(); ++i) {
        if (chart_periods[i].period == p) {
            period_buttons_->button(static_cast<int>(i))->setChecked(true);
        }
    }
    rebuild();
}

void symbol_chart_window::rebuild() {
    // Everything is drawn anew below: a scan's drawing in progress has nothing left to do.
    const bool was_drawing = drawing_;
    pending_ = {};
    next_pane_ = 3;
    drawing_ = false;
    awaited_paint_ = nullptr;
    paint_fallback_->stop();
    for (pane* p : {&price_, &volume_, &rank_}) {
        for (QLineSeries* s : p->segments) {
            p->chart->removeSeries(s);
            delete s;
        }
        p->segments.clear();
        p->any = false;
    }
    volume_bars_->clear();
    high_line_->clear();
    low_line_->clear();
    for (QScatterSeries* s : marker_series_) {
        s->clear();
    }
    note_label_->hide();
    drawn_ = 0;
    behind_ = false;
    shown_ = {};
    int days = 0;
    for (const auto& c : chart_periods) {
        if (c.period == period_) {
            days = c.days;
        }
    }
    const int asked = ++history_reads_;
    reading_history_ = false;
    if (days > 0 && sources_.in_background) {
        reading_history_ = true;
        sources_.in_background(this, days, [this, asked](history_read read) {
            if (asked == history_reads_) {
                show_history(std::move(read));
            }
        });
    } else if (days > 0) {
        history_read read;
        try {
            read.value = sources_.history(days);
        } catch (...) {
            read.failure = std::current_exception();
        }
        show_history(std::move(read));
    } else {
        sources_.session(shown_);
        draw_from(0);
    }
    if (was_drawing) {
        emit drawn();
    }
}

void symbol_chart_window::show_history(history_read read) {
    reading_history_ = false;
    try {
        if (read.failure) {
            std::rethrow_exception(read.failure);
        }
        shown_ = std::move(*read.value);
    } catch (const std::exception& e) {
        note_label_->setText(QStringLiteral("History not available: ") +
                             QString::fromStdString(e.what()));
        note_label_->show();
    }
    draw_from(0);
}

QLineSeries* symbol_chart_window::new_segment(pane& p, const QColor& colour, qreal width) {
    auto* s = new QLineSeries(p.chart);
    QPen pen(colour);
    pen.setWidthF(width);
    s->setPen(pen);
    p.chart->addSeries(s);
    s->attachAxis(p.time_axis);
    s->attachAxis(p.value_axis);
    // The legend names the dashed lines and the markers, not each stretch of the line.
    for (QLegendMarker* m : p.chart->legend()->markers(s)) {
        m->setVisible(false);
    }
    p.segments.push_back(s);
    return s;
}

void symbol_chart_window::extend_value_range(pane& p, double v) {
    if (!p.any) {
        p.low = p.high = v;
        p.any = true;
    }
    p.low = std::min(p.low, v);
    p.high = std::max(p.high, v);
}

void symbol_chart_window::draw_from(std::size_t from) {
    pending_ = collect(from);
    for (int i = 0; i < 3; ++i) {
        apply_pane(i);
    }
}

symbol_chart_window::pending_draw symbol_chart_window::collect(std::size_t from) {
    const auto& points = shown_.points;
    pending_draw d;
    // Each pane's new points go in with one call per segment, so a long history is not drawn
    // point by point.
    QList<QPointF> price_points;
    QList<QPointF> rank_points;
    bool starts_segment = false;
    bool have_segment = !price_.segments.empty();
    const auto flush = [&] {
        if (!price_points.isEmpty()) {
            d.price.push_back({starts_segment, std::exchange(price_points, {})});
            d.rank.push_back({starts_segment, std::exchange(rank_points, {})});
        }
        starts_segment = false;
    };
    // A month holds thousands of snapshots and the panes a thousand or so pixels: a long series
    // is drawn by time buckets, each with its lowest and highest price and rank (in time order)
    // and its largest volume, so the lines keep their shape at a fraction of the cost. Hover
    // still reads every point.
    const std::size_t count = points.size() - std::min(from, points.size());
    const bool bucketed = count > 2 * CHART_BUCKETS;
    const qreal t0 = count > 0 ? ms(points[from].time) : 0.0;
    const qreal span = count > 0 ? std::max(ms(points.back().time) - t0, 1.0) : 1.0;
    std::size_t bucket_first = from;
    const auto bucket_of = [&](std::size_t i) {
        return static_cast<long long>((ms(points[i].time) - t0) / span * (CHART_BUCKETS - 1));
    };
    const auto emit_bucket = [&](std::size_t first, std::size_t last) {
        std::size_t lo = first;
        std::size_t hi = first;
        std::size_t rlo = first;
        std::size_t rhi = first;
        std::size_t vmax = first;
        for (std::size_t i = first; i < last; ++i) {
            const auto& p = points[i];
            lo = p.price < points[lo].price ? i : lo;
            hi = p.price > points[hi].price ? i : hi;
            rlo = p.rank < points[rlo].rank ? i : rlo;
            rhi = p.rank > points[rhi].rank ? i : rhi;
            vmax = p.volume > points[vmax].volume ? i : vmax;
        }
        for (std::size_t i : {std::min(lo, hi), std::max(lo, hi)}) {
            price_points.append({ms(points[i].time), points[i].price});
        }
        for (std::size_t i : {std::min(rlo, rhi), std::max(rlo, rhi)}) {
            rank_points.append({ms(points[i].time), static_cast<qreal>(points[i].rank)});
        }
        const qreal x = ms(points[vmax].time);
        d.bars.append({x, 0.0});
        d.bars.append({x, static_cast<qreal>(points[vmax].volume) / VOLUME_UNIT});
        d.bars.append({x, 0.0});
    };
    for (std::size_t i = from; i < points.size(); ++i) {
        const chart_series::point& pt = points[i];
        const bool new_segment_here = !have_segment || pt.gap_before;
        if (bucketed && i > bucket_first &&
            (new_segment_here || bucket_of(i) != bucket_of(i - 1))) {
            emit_bucket(bucket_first, i);
            bucket_first = i;
        }
        if (new_segment_here) {
            flush();
            starts_segment = true;
            have_segment = true;
        }
        if (!bucketed) {
            const qreal x = ms(pt.time);
            price_points.append({x, pt.price});
            rank_points.append({x, static_cast<qreal>(pt.rank)});
            d.bars.append({x, 0.0});
            d.bars.append({x, static_cast<qreal>(pt.volume) / VOLUME_UNIT});
            d.bars.append({x, 0.0});
        }
        extend_value_range(price_, pt.price);
        extend_value_range(volume_, static_cast<double>(pt.volume) / VOLUME_UNIT);
        extend_value_range(rank_, pt.rank);
    }
    if (bucketed && bucket_first < points.size()) {
        emit_bucket(bucket_first, points.size());
    }
    flush();
    for (const chart_series::marker& m : shown_.markers) {
        if (m.index >= from && m.index < points.size()) {
            d.marks[static_cast<std::size_t>(m.kind)].append(
                {ms(points[m.index].time), points[m.index].price});
        }
    }
    drawn_ = points.size();
    return d;
}

void symbol_chart_window::apply_line(pane& p, std::vector<line_chunk>& chunks, const QColor& colour,
                                     qreal width) {
    for (line_chunk& c : chunks) {
        if (c.new_segment || p.segments.empty()) {
            new_segment(p, colour, width);
        }
        add_points(p.segments.back(), c.points);
    }
    chunks.clear();
}

void symbol_chart_window::apply_pane(int index) {
    if (index == 0) {
        apply_line(price_, pending_.price, PRICE_COLOUR, 2.0);
        // A scatter series redoes its items on every added point: each kind's markers go in
        // at once.
        for (std::size_t k = 0; k < pending_.marks.size(); ++k) {
            if (!pending_.marks[k].isEmpty()) {
                add_points(marker_series_[k], pending_.marks[k]);
                pending_.marks[k].clear();
            }
        }
        update_price_axes();
    } else if (index == 1) {
        add_points(volume_bars_, pending_.bars);
        pending_.bars.clear();
        update_volume_axes();
    } else {
        apply_line(rank_, pending_.rank, RANK_COLOUR, 1.5);
        update_rank_axes();
    }
    align_panes();
}

void symbol_chart_window::next_pane() {
    if (!drawing_) {
        return;
    }
    if (next_pane_ >= 3) {
        // The last pane has painted.
        drawing_ = false;
        emit drawn();
        return;
    }
    const int index = next_pane_++;
    apply_pane(index);
    pane* panes[] = {&price_, &volume_, &rank_};
    awaited_paint_ = panes[index]->view->viewport();
    paint_fallback_->start();
}

void symbol_chart_window::finish_drawing() {
    if (!drawing_) {
        return;
    }
    awaited_paint_ = nullptr;
    paint_fallback_->stop();
    while (next_pane_ < 3) {
        apply_pane(next_pane_++);
    }
    drawing_ = false;
    emit drawn();
}

std::optional<std::pair<qreal, qreal>> symbol_chart_window::time_span() const {
    const auto& points = shown_.points;
    if (points.empty()) {
        return std::nullopt;
    }
    const qreal first = ms(points.front().time);
    // One scan spans no time: widen it so the axis has a range.
    return std::pair{first, std::max(ms(points.back().time), first + 60'000.0)};
}

void symbol_chart_window::update_time_axis(pane& p) {
    const auto span = time_span();
    if (!span) {
        return;
    }
    const QString format =
        period_ == chart_period::today ? QStringLiteral("hh:mm") : QStringLiteral("dd MMM hh:mm");
    p.time_axis->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(span->first)),
                          QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(span->second)));
    if (p.time_axis->format() != format) {
        p.time_axis->setFormat(format);
    }
}

void symbol_chart_window::update_price_axes() {
    const std::optional<week52_range> range = sources_.week52 ? sources_.week52() : std::nullopt;
    double price_low = price_.low;
    double price_high = price_.high;
    if (const auto span = time_span()) {
        const auto [first, last] = *span;
        if (range && range->high > 0) {
            high_line_->replace(QList<QPointF>{{first, range->high}, {last, range->high}});
            low_line_->replace(QList<QPointF>{{first, range->low}, {last, range->low}});
            price_low = std::min(price_low, range->low);
            price_high = std::max(price_high, range->high);
        } else {
            high_line_->clear();
            low_line_->clear();
        }
    }
    update_time_axis(price_);
    const double pad = std::max((price_high - price_low) * 0.05, 0.01);
    price_.value_axis->setRange(price_low - pad, price_high + pad);
}

void symbol_chart_window::update_volume_axes() {
    update_time_axis(volume_);
    volume_.value_axis->setRange(0.0, std::max(0.01, volume_.high * 1.05));
}

void symbol_chart_window::update_rank_axes() {
    update_time_axis(rank_);
    const double worst = std::max(10.0, rank_.high);
    rank_.value_axis->setRange(1.0, worst);
    const double interval = std::max(1.0, std::ceil((worst - 1.0) / 4.0));
    if (rank_.value_axis->tickInterval() != interval) {
        rank_.value_axis->setTickInterval(interval);
    }
}

void symbol_chart_window::align_panes() {
    // Each pane sizes its value labels itself; the narrower ones get the difference as margin,
    // so the three plot areas share their left edge and read as one time axis.
    const auto label_width = [](const pane& p, const char* format, bool whole) {
        const QFontMetrics fm(p.value_axis->labelsFont());
        int w = 0;
        for (const double v : {p.value_axis->min(), p.value_axis->max()}) {
            const QString text = whole ? QString::asprintf(format, static_cast<int>(v))
                                       : QString::asprintf(format, v);
            w = std::max(w, fm.horizontalAdvance(text));
        }
        return w;
    };
    const int widths[] = {label_width(price_, "%.2f", false), label_width(volume_, "%.2f", false),
                          label_width(rank_, "%d", true)};
    const int widest = *std::max_element(std::begin(widths), std::end(widths));
    // The time labels under the last pane stand out half a label past its plot area's right.
    const int overhang =
        QFontMetrics(rank_.time_axis->labelsFont())
            .horizontalAdvance(rank_.time_axis->max().toString(rank_.time_axis->format())) /
        2;
    pane* panes[] = {&price_, &volume_, &rank_};
    for (std::size_t i = 0; i < 3; ++i) {
        const QMargins m(4 + widest - widths[i], 2, 4 + (panes[i] == &rank_ ? 0 : overhang), 2);
        // Setting margins lays the chart out again: only when they change.
        if (panes[i]->chart->margins() != m) {
            panes[i]->chart->setMargins(m);
        }
    }
}

void symbol_chart_window::take_scan() {
    draw_scans(true);
}

void symbol_chart_window::draw_scans(bool spread) {
    if (period_ != chart_period::today) {
        return;
    }
    // Nothing to see: the drawing waits, so a minimized chart costs a scan nothing.
    if (!isVisible() || isMinimized()) {
        behind_ = true;
        return;
    }
    behind_ = false;
    // A scan that comes while the last one is still going into the panes: that one first.
    finish_drawing();
    if (!sources_.session(shown_)) {
        rebuild();  // the symbol was forgotten and listed anew
        return;
    }
    if (!spread) {
        draw_from(drawn_);
        return;
    }
    pending_ = collect(drawn_);
    drawing_ = true;
    next_pane_ = 0;
    next_pane();
}

void symbol_chart_window::catch_up() {
    // The window is painted whole when it shows again anyway: no point in spreading this.
    if (behind_ && isVisible() && !isMinimized()) {
        draw_scans(false);
    }
}

void symbol_chart_window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    catch_up();
}

void symbol_chart_window::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        catch_up();
    }
}

std::size_t symbol_chart_window::price_points() const {
    std::size_t n = 0;
    for (const QLineSeries* s : price_.segments) {
        n += static_cast<std::size_t>(s->count());
    }
    return n;
}

std::size_t symbol_chart_window::rank_points() const {
    std::size_t n = 0;
    for (const QLineSeries* s : rank_.segments) {
        n += static_cast<std::size_t>(s->count());
    }
    return n;
}

std::size_t symbol_chart_window::volume_bars() const {
    return static_cast<std::size_t>(volume_bars_->count()) / 3;
}

std::size_t symbol_chart_window::markers() const {
    std::size_t n = 0;
    for (const QScatterSeries* s : marker_series_) {
        n += static_cast<std::size_t>(s->count());
    }
    return n;
}

QString symbol_chart_window::hover_text_at(time_point t) const {
    const auto& points = shown_.points;
    if (points.empty()) {
        return {};
    }
    auto it =
        std::lower_bound(points.begin(), points.end(), t,
                         [](const chart_series::point& p, time_point v) { return p.time < v; });
    if (it == points.end() || (it != points.begin() && t - std::prev(it)->time < it->time - t)) {
        it = std::prev(it);
    }
    const chart_series::point& p = *it;
    std::string when = text_format::time_12h(p.time);
    if (period_ != chart_period::today) {
        when = text_format::date(p.time) + " " + when;
    }
    std::string text = when + "  ·  Price " + text_format::shortest(p.price) + "  ·  Volume " +
                       text_format::thousands(p.volume) + "  ·  Rank " + std::to_string(p.rank);
    if (p.signal != chart_series::signal_kind::none) {
        text += std::string("  ·  ") + chart_series::signal_text(p.signal);
    }
    return QString::fromStdString(text);
}

QString symbol_chart_window::hover_text() const {
    return hover_label_->text();
}

bool symbol_chart_window::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Paint && watched == awaited_paint_) {
        // The next pane changes in a later turn, once this paint is done: changed together,
        // the panes would be painted together.
        awaited_paint_ = nullptr;
        paint_fallback_->stop();
        turns::post(this, [this] { next_pane(); });
    }
    if (event->type() == QEvent::MouseMove) {
        for (const pane* p : {&price_, &volume_, &rank_}) {
            if (watched == p->view->viewport()) {
                const QPoint pos = static_cast<QMouseEvent*>(event)->position().toPoint();
                const QPointF at =
                    p->chart->mapToValue(p->chart->mapFromScene(p->view->mapToScene(pos)),
                                         p == &volume_ ? static_cast<QAbstractSeries*>(volume_bars_)
                                                       : static_cast<QAbstractSeries*>(high_line_));
                const time_point t{std::chrono::duration_cast<time_point::duration>(
                    std::chrono::milliseconds(static_cast<long long>(at.x())))};
                hover_label_->setText(hover_text_at(t));
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

QImage symbol_chart_window::render() {
    finish_drawing();
    // Laid out at its size even when never shown (offscreen tests, the export of a hidden one).
    if (!isVisible()) {
        ensurePolished();
        layout()->activate();
    }
    return grab().toImage();
}

bool symbol_chart_window::save_png(const QString& path) {
    return render().save(path, "PNG");
}

void symbol_chart_window::save_png_from_button() {
    const QString suggested = QDir::home().filePath(symbol_ + QStringLiteral("_chart.png"));
    const QString path = message_boxes::ask_save_path(this, QStringLiteral("Save Chart"), suggested,
                                                      QStringLiteral("PNG image (*.png)"));
    if (path.isEmpty()) {
        return;
    }
    if (!save_png(path)) {
        message_boxes::error(this, QStringLiteral("Save Chart"),
                             QStringLiteral("The chart could not be saved to ") + path);
    }
}

}  // namespace tickmere::dashboard

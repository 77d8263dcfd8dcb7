/*
 * Draws one symbol's chart window and keeps it current. A change of symbol, period or bar size
 * goes through rebuild, which empties the series and the bars and fills them from the session or
 * the history source. A scan instead takes the short path through draw_scans, which adds just the
 * new readings. Both end in refresh_picture, which puts the bars into picture_ for the canvas. A
 * scan's drawing stays open until the canvas has painted or a timer runs out, and finish_drawing
 * then emits drawn. Everything here belongs to the window's thread; a background read hands its
 * result back there.
 */
#include "dashboard/symbol_chart.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "dashboard/chart_canvas.h"
#include "dashboard/message_boxes.h"
#include "dashboard/turns.h"
#include "dashboard/ui_style.h"
#include "engine/status_tags.h"

namespace tickmere::dashboard {

namespace {

using ui_style::q;
using ui_style::text_role;
using ui_style::ui_font;
namespace palette = ui_style::palette;

// A scan's bars whose paint does not come (the window was hidden meanwhile) let the next chart
// go after this long.
constexpr int PAINT_WAIT_MS = 200;

QAbstractButton* tool_button(QWidget* parent, const QString& text, const char* name, bool checked) {
    auto* b = new QToolButton(parent);
    b->setText(text);
    b->setObjectName(QString::fromUtf8(name));
    // Qt ignores setChecked on a button that is not checkable, so this has to come before the next
    // line.
    b->setCheckable(true);
    b->setChecked(checked);
    b->setFont(ui_font(text_role::body_strong));
    return b;
}

// A tool tip that reads as plain text: Qt would lay a text that looks like markup out as markup.
QString plain_tool_tip(const QString& text) {
    // An empty text must stay empty: wrapped in a paragraph it would no longer count as "no tool
    // tip" to Qt, and an empty box would pop up.
    if (text.isEmpty()) {
        return {};
    }
    // The outer paragraph makes Qt treat the text as rich, and the escaping then keeps its content
    // literal: "<b>" is shown as those three characters. The pre style keeps the line breaks,
    // which rich text would otherwise fold into spaces.
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() +
           QStringLiteral("</p>");
}

}  // namespace

symbol_chart_window::symbol_chart_window(const QString& symbol, chart_sources sources,
                                         QWidget* parent)
    : QWidget(parent, Qt::Window), symbol_(symbol), sources_(std::move(sources)) {
    setObjectName(QStringLiteral("symbol_chart_window"));
    // Closing deletes the window, so a plain pointer to it must not be used after close().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Chart ") + symbol_);
    resize(1100, 720);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 6, 8, 6);
    layout->setSpacing(2);
    auto* bar = new QHBoxLayout;
    bar->setSpacing(4);
    build_heading(bar);
    build_period_controls(bar);
    build_overlay_controls(bar);
    layout->addLayout(bar);
    build_lower_lines(layout);
    canvas_ = new chart_canvas(
        picture_, [this](std::optional<std::size_t> b) { hover_bar(b); }, this);
    // The filter lets the window see the canvas's paint events, which is how eventFilter learns
    // that a scan's bars are reaching the screen.
    canvas_->installEventFilter(this);
    layout->addWidget(canvas_, 1);

    // Esc closes as a dialog's does (keyPressEvent); Ctrl+W as a document window's.
    auto* close_key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_W), this);
    close_key->setObjectName(QStringLiteral("chart_close_key"));
    close_key->setContext(Qt::WindowShortcut);
    connect(close_key, &QShortcut::activated, this, &QWidget::close);

    // Ends the wait for a paint that never comes. Single shot, as each scan starts it afresh;
    // finish_drawing stops it when the paint arrives first.
    paint_fallback_ = new QTimer(this);
    paint_fallback_->setSingleShot(true);
    paint_fallback_->setInterval(PAINT_WAIT_MS);
    connect(paint_fallback_, &QTimer::timeout, this, &symbol_chart_window::finish_drawing);
    picture_.average_bars = sources_.average_bars;
    // Has to stay last: rebuild writes to the note, the readout and the canvas, all of which are
    // created above.
    rebuild();
}

// The symbol, its status tags and the company's name.
void symbol_chart_window::build_heading(QHBoxLayout* bar) {
    auto* title = new QLabel(symbol_, this);
    title->setObjectName(QStringLiteral("chart_title"));
    // The symbol is the portal's text, never markup.
    title->setTextFormat(Qt::PlainText);
    title->setFont(ui_font(text_role::dialog_heading));
    ui_style::set_text_colour(title, q(palette::brand_blue));
    title_ = title;
    bar->addWidget(title);
    tag_badge_ = new QLabel(this);
    tag_badge_->setObjectName(QStringLiteral("chart_tag_badge"));
    tag_badge_->setTextFormat(Qt::PlainText);
    tag_badge_->setFont(ui_font(text_role::badge));
    tag_badge_->setStyleSheet(
        QStringLiteral(
            "QLabel { background: %1; color: white; border-radius: 3px; padding: 1px 4px; }")
            .arg(q(palette::tag_badge)));
    // Hidden until set_listing brings tags, as an empty label would still show its coloured
    // padding.
    tag_badge_->hide();
    bar->addWidget(tag_badge_);
    company_label_ = new QLabel(this);
    company_label_->setObjectName(QStringLiteral("chart_company_label"));
    company_label_->setTextFormat(Qt::PlainText);
    company_label_->setFont(ui_font(text_role::control));
    ui_style::set_text_colour(company_label_, q(palette::detail_text));
    company_label_->hide();
    bar->addWidget(company_label_);
    bar->addSpacing(10);
}

// The periods, the bar size and the line style.
void symbol_chart_window::build_period_controls(QHBoxLayout* bar) {
    period_buttons_ = new QButtonGroup(this);
    period_buttons_->setExclusive(true);
    for (std::size_t i = 0; i < chart_periods.size(); ++i) {
        auto* b = tool_button(this, QString::fromUtf8(chart_periods[i].label),
                              chart_periods[i].name, i == 0);
        // The button's id is its index in chart_periods. The click handler below and set_period
        // both rely on that to get from a button to its period and back.
        period_buttons_->addButton(b, static_cast<int>(i));
        bar->addWidget(b);
    }
    connect(period_buttons_, &QButtonGroup::idClicked, this,
            [this](int id) { set_period(chart_periods[static_cast<std::size_t>(id)].period); });
    bar->addSpacing(8);
    interval_box_ = new QComboBox(this);
    interval_box_->setObjectName(QStringLiteral("chart_interval"));
    interval_box_->setFont(ui_font(text_role::body));
    for (const int m : chart_bar_minutes) {
        interval_box_->addItem(m == 60 ? QStringLiteral("1 hour") : QStringLiteral("%1 min").arg(m),
                               m);
    }
    // Index 1 of chart_bar_minutes is 5 minutes, the bar size "Today" has in chart_periods. A
    // change in the order of either array has to be matched here.
    interval_box_->setCurrentIndex(1);
    // The activated signal comes from the user's choice alone, not from setCurrentIndex. That lets
    // set_period and set_bar_minutes move the box without starting a second rebuild.
    connect(interval_box_, &QComboBox::activated, this,
            [this](int index) { set_bar_minutes(interval_box_->itemData(index).toInt()); });
    bar->addWidget(interval_box_);
    line_button_ = tool_button(this, QStringLiteral("Line"), "chart_line_style", false);
    line_button_->setToolTip(QStringLiteral("Draw the closes as a line instead of candles"));
    // Here toggled also fires when set_candles itself changes the button. The nested call sets the
    // state the button already has, so no further signal follows and the recursion ends after one
    // step.
    connect(line_button_, &QAbstractButton::toggled, this, [this](bool on) { set_candles(!on); });
    bar->addWidget(line_button_);
}

// VWAP, the moving average, following the selection and Save PNG.
void symbol_chart_window::build_overlay_controls(QHBoxLayout* bar) {
    vwap_button_ = tool_button(this, QStringLiteral("VWAP"), "chart_vwap", true);
    average_button_ = tool_button(this, QStringLiteral("MA %1").arg(sources_.average_bars),
                                  "chart_average", true);
    average_button_->setToolTip(
        QStringLiteral("Moving average of the last %1 closes").arg(sources_.average_bars));
    // Either button passes the state of both, so set_overlays always gets the full pair. It may
    // call itself through these signals while it sets the first button; the outer call then sets
    // the second and writes both flags last.
    for (QAbstractButton* b : {vwap_button_, average_button_}) {
        connect(b, &QAbstractButton::toggled, this,
                [this] { set_overlays(vwap_button_->isChecked(), average_button_->isChecked()); });
        bar->addWidget(b);
    }
    bar->addSpacing(8);
    follow_button_ = tool_button(this, QStringLiteral("Follow selection"), "chart_follow", false);
    follow_button_->setToolTip(
        QStringLiteral("Show whichever symbol is selected in the market table or My Stocks"));
    // Uses clicked rather than toggled so that setChecked in set_following stays silent; that
    // method emits the signal itself, once for each real change.
    connect(follow_button_, &QAbstractButton::clicked, this,
            [this](bool on) { emit following_changed(on); });
    bar->addWidget(follow_button_);
    bar->addStretch(1);
    auto* save = new QToolButton(this);
    save->setText(QStringLiteral("Save PNG"));
    save->setObjectName(QStringLiteral("chart_save_button"));
    save->setFont(ui_font(text_role::body_strong));
    connect(save, &QToolButton::clicked, this, &symbol_chart_window::save_png_from_button);
    bar->addWidget(save);
}

// The readout and the note under the buttons.
void symbol_chart_window::build_lower_lines(QVBoxLayout* layout) {
    // The readout has a line of its own, so it is never cut by the buttons.
    hover_label_ = new QLabel(this);
    hover_label_->setObjectName(QStringLiteral("chart_hover_label"));
    hover_label_->setFont(ui_font(text_role::body));
    hover_label_->setTextFormat(Qt::PlainText);
    ui_style::reserve_height(hover_label_, QStringLiteral("10:35:00 AM  ·  O 9.99"));
    layout->addWidget(hover_label_);

    note_label_ = new QLabel(this);
    note_label_->setObjectName(QStringLiteral("chart_note_label"));
    note_label_->setFont(ui_font(text_role::body));
    note_label_->setTextFormat(Qt::PlainText);
    ui_style::set_text_colour(note_label_, q(palette::alert_red));
    note_label_->hide();
    layout->addWidget(note_label_);
}

void symbol_chart_window::set_title() {
    QString title = QStringLiteral("Chart ") + symbol_;
    if (!company_.isEmpty()) {
        title += QStringLiteral(" \u2014 ") + company_;
    }
    setWindowTitle(title);
    title_->setText(symbol_);
}

void symbol_chart_window::set_listing(const std::string& company,
                                      const std::vector<std::string>& tags) {
    company_ = QString::fromStdString(company);
    set_title();
    company_label_->setText(company_);
    company_label_->setVisible(!company_.isEmpty());
    const std::string badge = status_tags::badge_text(tags);
    tag_badge_->setText(QString::fromStdString(badge));
    tag_badge_->setToolTip(plain_tool_tip(QString::fromStdString(status_tags::tool_tip(tags))));
    tag_badge_->setVisible(!badge.empty());
}

// A call for the symbol already shown changes nothing, and the sources passed with it are dropped.
// Otherwise symbol_ is set before set_listing, because that writes the window title from it.
void symbol_chart_window::show_symbol(const QString& symbol, chart_sources sources) {
    if (symbol == symbol_) {
        return;
    }
    symbol_ = symbol;
    sources_ = std::move(sources);
    set_listing({}, {});
    rebuild();
}

bool symbol_chart_window::following() const {
    return follow_button_->isChecked();
}

void symbol_chart_window::set_following(bool on) {
    if (following() != on) {
        follow_button_->setChecked(on);
        emit following_changed(on);
    }
}

// Picking a period also resets the bar size to the one it opens with: 7D gives 15 minutes even if
// the user had chosen 60 before.
void symbol_chart_window::set_period(chart_period p) {
    period_ = p;
    for (std::size_t i = 0; i < chart_periods.size(); ++i) {
        if (chart_periods[i].period == p) {
            period_buttons_->button(static_cast<int>(i))->setChecked(true);
            picture_.bar_minutes = chart_periods[i].bar_minutes;
        }
    }
    interval_box_->setCurrentIndex(interval_box_->findData(picture_.bar_minutes));
    rebuild();
}

// The size should be one of chart_bar_minutes: for another value findData returns -1 and the box
// is left without a selection.
void symbol_chart_window::set_bar_minutes(int minutes) {
    picture_.bar_minutes = minutes;
    interval_box_->setCurrentIndex(interval_box_->findData(minutes));
    rebuild();
}

// Candles or line is a matter of painting the same bars, so a repaint is enough and nothing is
// rebuilt. The same holds for the overlays below.
void symbol_chart_window::set_candles(bool on) {
    line_button_->setChecked(!on);
    picture_.candles = on;
    canvas_->update();
}

void symbol_chart_window::set_overlays(bool vwap, bool average) {
    vwap_button_->setChecked(vwap);
    average_button_->setChecked(average);
    picture_.show_vwap = vwap;
    picture_.show_average = average;
    canvas_->update();
}

void symbol_chart_window::rebuild() {
    // Everything is worked out anew: a scan waiting for its paint has nothing left to do.
    finish_drawing();
    ++rebuilds_;
    // Raised whenever the picture is made anew, unlike in draw_scans, where bars are added to the
    // one at hand.
    ++picture_.generation;
    hover_bar(std::nullopt);
    note_label_->hide();
    shown_ = {};
    builder_ = chart_bars::builder(picture_.bar_minutes);
    int days = 0;
    for (const auto& c : chart_periods) {
        days = c.period == period_ ? c.days : days;
    }
    // Each rebuild takes a new number, also one for "Today". A read still running for an earlier
    // period or symbol then finds its number outdated and cannot overwrite what is shown now.
    const int asked = ++history_reads_;
    reading_history_ = false;
    if (days == 0) {
        // The series was emptied above, so the session appends everything it holds for the symbol.
        sources_.session(shown_);
        // Drops the trading-time map that a history period may have left, so today's readings lie
        // on the clock.
        picture_.map = {};
    } else if (sources_.in_background) {
        // Until the answer comes, the code after this branch draws an empty chart. No bars enter
        // the builder meanwhile, since draw_scans ignores history periods, so the answer can add
        // its points from index 0 without doubling any.
        reading_history_ = true;
        sources_.in_background(this, days, [this, asked](history_read read) {
            if (asked != history_reads_) {
                return;
            }
            reading_history_ = false;
            ++picture_.generation;
            show_history(std::move(read));
            add_bars_from(0);
            refresh_picture();
            canvas_->update();
        });
    } else {
        load_history(days);
    }
    add_bars_from(0);
    refresh_picture();
    canvas_->update();
}

// Reads on the window's own thread when no background reader is set. The exception is stored
// instead of handled, so both ways of reading report a failure in show_history.
void symbol_chart_window::load_history(int days) {
    history_read read;
    try {
        read.value = sources_.history(days);
    } catch (...) {
        read.failure = std::current_exception();
    }
    show_history(std::move(read));
}

// After a failed read the series stays empty and the note says why; the rest still runs, which
// leaves an empty chart instead of the previous one. The next rebuild hides the note.
void symbol_chart_window::show_history(history_read read) {
    chart_series::series all;
    try {
        if (read.failure) {
            std::rethrow_exception(read.failure);
        }
        all = std::move(*read.value);
    } catch (const std::exception& e) {
        note_label_->setText(QStringLiteral("History could not be read: ") +
                             QString::fromUtf8(e.what()));
        note_label_->show();
    }
    std::vector<time_point> times;
    times.reserve(all.points.size());
    for (const auto& p : all.points) {
        times.push_back(p.time);
    }
    // The map is built from the readings' real times and has to exist before the series is moved
    // onto trading time with it.
    picture_.map = session_time::time_map::sessions(sources_.hours, times);
    shown_ = on_trading_time(all, picture_.map);
}

// The builder must already hold every point before from, and none after it; otherwise readings
// would be missing from the bars or counted twice.
void symbol_chart_window::add_bars_from(std::size_t from) {
    builder_.add_all(shown_.points, from);
}

void symbol_chart_window::refresh_picture() {
    // The 52-week source is optional, and calling an empty std::function throws.
    const std::optional<week52_range> week52 = sources_.week52 ? sources_.week52() : std::nullopt;
    fill_picture(picture_, builder_.bars(), shown_, period_ == chart_period::today, week52,
                 sources_.average_bars);
}

void symbol_chart_window::take_scan() {
    draw_scans(true);
}

// With spread the scan counts as drawing until its paint, and drawn is emitted afterwards.
// catch_up passes false, so a window shown again repaints without that signal.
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
    // A previous scan whose paint is still due is closed first, so its drawn signal goes out
    // before this scan reuses the flag and the timer.
    finish_drawing();
    // Taken before the session appends. With 120 points shown and 2 gained, from is 120 and just
    // points 120 and 121 go into the bars.
    const std::size_t from = shown_.points.size();
    if (!sources_.session(shown_)) {
        rebuild();  // the symbol was forgotten and listed anew
        return;
    }
    add_bars_from(from);
    refresh_picture();
    // The hovered bar may be the one that just grew, so its readout is written again from the new
    // values.
    if (hovered_) {
        hover_bar(hovered_);
    }
    canvas_->picture_changed();
    if (spread) {
        drawing_ = true;
        paint_fallback_->start();
    }
}

void symbol_chart_window::finish_drawing() {
    if (!drawing_) {
        return;
    }
    paint_fallback_->stop();
    // Cleared before the signal, so a slot that calls back into this window finds the drawing
    // already over and drawn is not emitted twice for it.
    drawing_ = false;
    emit drawn();
}

void symbol_chart_window::catch_up() {
    if (behind_ && isVisible() && !isMinimized()) {
        draw_scans(false);
    }
}

void symbol_chart_window::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void symbol_chart_window::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    catch_up();
}

// Restoring a minimized window arrives as a window state change, which need not come with a show
// event.
void symbol_chart_window::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        catch_up();
    }
}

bool symbol_chart_window::eventFilter(QObject* watched, QEvent* event) {
    // The filter runs before the canvas handles the event, so the paint has not happened yet and
    // finishing is posted for later. The event itself is passed on, or the canvas would stay
    // blank.
    if (watched == canvas_ && event->type() == QEvent::Paint && drawing_) {
        // Done once this paint is: the next chart takes its scan in a later turn.
        paint_fallback_->stop();
        turns::post(this, [this] { finish_drawing(); });
    }
    return QWidget::eventFilter(watched, event);
}

QString symbol_chart_window::hover_text_at(time_point t) const {
    const auto& bars = picture_.bars;
    if (bars.empty()) {
        return {};
    }
    // Finds the first bar starting at or after t, then steps back if the one before is nearer or
    // there is none. With bars at 10:00 and 10:05, 10:02 gives 10:00, while the exact middle,
    // 10:02:30, gives 10:05.
    auto it = std::lower_bound(bars.begin(), bars.end(), t,
                               [](const chart_bars::bar& b, time_point v) { return b.start < v; });
    if (it == bars.end() || (it != bars.begin() && t - std::prev(it)->start < it->start - t)) {
        it = std::prev(it);
    }
    return bar_readout(picture_, static_cast<std::size_t>(it - bars.begin()),
                       period_ != chart_period::today);
}

QString symbol_chart_window::hover_text() const {
    return hover_label_->text();
}

void symbol_chart_window::hover_bar(std::optional<std::size_t> bar) {
    // An index can outlive its bars, so one past the end clears the hover instead of reading
    // outside the vector.
    if (bar && *bar >= picture_.bars.size()) {
        bar.reset();
    }
    hovered_ = bar;
    hover_label_->setText(bar ? hover_text_at(picture_.bars[*bar].start) : QString());
    canvas_->set_crosshair(bar);
}

// Has a visible side effect: the crosshair and readout are cleared in the window too and stay so
// until the mouse sets them again.
QImage symbol_chart_window::render() {
    finish_drawing();
    // The readout and crosshair belong to the mouse, not to the picture.
    hover_bar(std::nullopt);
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
    // An unwritable path or a failed encoding shows up just as false from QImage::save, so the
    // message can name the path but no cause.
    if (!save_png(path)) {
        message_boxes::error(this, QStringLiteral("Save Chart"),
                             QStringLiteral("The chart could not be saved to ") + path);
    }
}

}  // namespace tickmere::dashboard

/*
 * Keeps the dashboard's 52-week highs and lows up to date in three ways: a long download run, a
 * reload of the stored records, and a form for typing in one record by hand. The download and the
 * reload work on job threads, and their completions touch the widgets and the map in highs_. A run
 * that ends well goes through a reload before the controls come back and the table is refreshed; a
 * failed one skips the reload. running_ covers that whole stretch, while stop_ exists only during
 * the download, so cancelling is possible only then.
 */
#include "dashboard/scan/week52_tools.h"

#include <QAction>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <utility>

#include "core/console_log.h"
#include "core/number_text.h"
#include "core/text_format.h"
#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/window/ui_style.h"
#include "engine/scan_engine.h"
#include "engine/week52_highs.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {

namespace {

using ui_style::text_role;
using ui_style::ui_font;

using ui_style::q;
namespace palette = ui_style::palette;

// The width is measured after the font is set, because it is taken from the label's own font.
// Every label gets the same 12 average characters, which lines the entries up in one column: at 7
// pixels a character that is 84 pixels.
QLabel* form_label(const char* text, QWidget* parent) {
    auto* l = new QLabel(QString::fromUtf8(text), parent);
    l->setFont(ui_font(text_role::control_strong));
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setFixedWidth(QFontMetrics(l->font()).averageCharWidth() * 12);
    return l;
}

QLineEdit* form_entry(const char* name, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromUtf8(name));
    e->setFixedWidth(QFontMetrics(e->font()).averageCharWidth() * 22 + 10);
    return e;
}

}  // namespace

// Estimates the time left from the average pace so far: 50 of 200 done in 60000 ms leaves 150 to
// come, 60000 * 150 / 50 = 180000 ms, shown as 3:00.
QString update_progress_text(std::size_t done, std::size_t total,
                             std::chrono::milliseconds elapsed) {
    // The sizes are unsigned, so a done above total would wrap to a huge number without this test.
    const std::size_t to_come = total > done ? total - done : 0;
    long long left_ms = 0;
    if (done == 0) {
        // There is no pace to measure yet, so only the pauses between requests are counted: 10
        // symbols to come have 9 pauses between them. With nothing to come the count is 0, not -1.
        left_ms = update_52week_database::REQUEST_DELAY.count() *
                  static_cast<long long>(to_come > 0 ? to_come - 1 : 0);
    } else {
        left_ms = elapsed.count() * static_cast<long long>(to_come) / static_cast<long long>(done);
    }
    // Adding 500 before the division rounds to the nearest second: 90400 ms gives 90 and is shown
    // as 1:30, 90600 ms gives 91. The seconds are padded to two digits below, so 65 reads 1:05.
    const long long seconds = (std::max<long long>(left_ms, 0) + 500) / 1000;
    return QStringLiteral("%1 / %2 \u00B7 about %3:%4 left")
        .arg(static_cast<qulonglong>(done))
        .arg(static_cast<qulonglong>(total))
        .arg(seconds / 60)
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

// Reads one typed price, or nothing when the text is no usable number. Commas are dropped wherever
// they stand, so 1,234.50 is read as 1234.50, and blanks around the number are ignored.
std::optional<double> read_manual_number(const QString& text) {
    std::string s = text.toStdString();
    s.erase(std::remove(s.begin(), s.end(), ','), s.end());
    s = text_format::strip(s);
    const auto reading = number_text::read_decimal(s);
    if (!reading) {
        return std::nullopt;
    }
    if (reading->where == number_text::range::underflow) {
        // Too small for a double: the number is read, as 0, and the range check refuses it.
        return 0.0;
    }
    // Too large for a double is refused here: an infinite high would pass the range check and
    // could not be written to the store as JSON.
    if (reading->where == number_text::range::overflow) {
        return std::nullopt;
    }
    return reading->value;
}

// Turns the three typed texts into either a record or one error title and text; record stays empty
// on each refusal, and that is what the caller tests. The checks run in a fixed order and stop at
// the first that fails, so a form with a bad number and no symbol reports the number.
manual_entry_check check_manual_entry(const manual_entry_input& input) {
    manual_entry_check out;
    const std::optional<double> low = read_manual_number(input.low);
    const std::optional<double> high = read_manual_number(input.high);
    if (!low || !high) {
        out.error_title = QStringLiteral("Invalid Data");
        out.error_text = QStringLiteral("Please enter valid numeric low and high values.");
        return out;
    }
    const std::string symbol = text_format::upper(text_format::strip(input.symbol.toStdString()));
    if (symbol.empty()) {
        out.error_title = QStringLiteral("Missing Symbol");
        out.error_text = QStringLiteral("Please enter the stock symbol.");
        return out;
    }
    // Equal low and high pass. A zero is refused here, which also catches the numbers that were
    // too small and came back as 0.
    if (*low <= 0 || *high <= 0 || *high < *low) {
        out.error_title = QStringLiteral("Invalid Range");
        out.error_text = QStringLiteral("52W High must be greater than or equal to 52W Low.");
        return out;
    }
    // Only the symbol and the two prices are filled in; save_manual_entry() adds the time and the
    // status, so this check needs neither a clock nor a store.
    breakout_52week::week52_record r;
    r.symbol = symbol;
    r.week_low = *low;
    r.week_high = *high;
    out.record = r;
    return out;
}

week52_tools::week52_tools(QWidget* window, QLabel* status_label, QPushButton* update_button,
                           QAction* update_action, week52_highs& highs, clock& clk,
                           scan_function refresh_table, QObject* parent)
    : QObject(parent),
      window_(window),
      status_label_(status_label),
      update_button_(update_button),
      update_action_(update_action),
      highs_(highs),
      clock_(clk),
      refresh_table_(std::move(refresh_table)) {}

// The widgets may already be gone here; the job threads give up and are joined, and nothing is
// delivered any more.
week52_tools::~week52_tools() = default;

// Each run works on a copy taken when it starts, so options set during a run apply from the next
// one. The clock, stop flag, abandon flag and progress callback given here are overwritten in that
// copy.
void week52_tools::set_update_options(update_52week_database::update_options options) {
    options_ = std::move(options);
}

void week52_tools::set_status(const QString& text, const char* colour) {
    status_label_->setText(text);
    ui_style::set_text_colour(status_label_, QString::fromUtf8(colour));
}

// The three widgets come as a set and none may be null: they are used here at once, and later code
// tests one of them before using another. Without this call the updates still run, just with no
// progress shown.
void week52_tools::set_progress_widgets(QWidget* holder, QProgressBar* bar, QPushButton* cancel) {
    progress_holder_ = holder;
    progress_bar_ = bar;
    cancel_button_ = cancel;
    progress_holder_->hide();
    connect(cancel_button_, &QPushButton::clicked, this, &week52_tools::cancel_update);
}

// Asks the run to stop and returns at once; the controls come back when the run has ended and gone
// through run_finished(). Outside the download stop_ is empty and the call does nothing.
void week52_tools::cancel_update() {
    if (!stop_) {
        return;
    }
    // Remembered apart from the stop flag, which is dropped when the run ends, so that completed()
    // can still tell a cancelled run from a full one.
    cancelled_ = true;
    // Relaxed order is enough, since the flag is a bare signal and no other data is handed over
    // with it.
    stop_->store(true, std::memory_order_relaxed);
    if (cancel_button_ != nullptr) {
        cancel_button_->setEnabled(false);
    }
}

// Runs for each report posted back by the updater thread. A report that arrives when running_ is
// already false is ignored, or it would bring the hidden progress bar back.
void week52_tools::show_progress(std::size_t done, std::size_t total) {
    if (!running_ || progress_bar_ == nullptr) {
        return;
    }
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.now() - started_at_);
    // A total of 0 makes the range 0 to 0, which Qt draws as a busy indicator.
    progress_bar_->setRange(0, static_cast<int>(total));
    progress_bar_->setValue(static_cast<int>(done));
    progress_bar_->setFormat(update_progress_text(done, total, elapsed));
    progress_holder_->show();
}

void week52_tools::set_update_controls(bool running) {
    running_ = running;
    if (progress_holder_ != nullptr) {
        // Shown with the first progress report, when the number of symbols is known.
        progress_holder_->hide();
        // Also undoes the disabling that cancel_update() did in an earlier run.
        cancel_button_->setEnabled(running);
    }
    update_button_->setEnabled(!running);
    update_button_->setText(running ? QStringLiteral("Updating 52W...")
                                    : QStringLiteral("Update 52W Data"));
    if (update_action_ != nullptr) {
        update_action_->setEnabled(!running);
    }
}

// Reads the store on the loader thread and then replaces the whole map in highs_. A read that
// fails counts as an empty map, so the completion still goes all the way to then; completed()
// relies on this to get its controls back.
void week52_tools::reload_52week_cache(std::function<void()> then) {
    loader_.run(
        this,
        [](const cancel_token&) {
            try {
                return breakout_52week::load_cache();
            } catch (const std::exception& e) {
                console_log::write(console_log::topic::week52_load_error,
                                   std::string("52-week cache loading error: ") + e.what());
                return breakout_52week::week52_map{};
            }
        },
        [this, then = std::move(then)](job_outcome<breakout_52week::week52_map> loaded) {
            // The map is replaced first, because both the count in the status line and whatever
            // then does read the new records.
            highs_.replace(loaded.value ? std::move(*loaded.value) : breakout_52week::week52_map{});
            set_status(QStringLiteral("52-week database reloaded: %1 records")
                           .arg(static_cast<qulonglong>(highs_.size())),
                       palette::status_good);
            if (then) {
                then();
            }
        });
}

void week52_tools::reload_and_refresh() {
    reload_52week_cache(refresh_table_);
}

// Asks the user, locks the controls and starts the download on the updater thread. From here
// running_ stays true until completed() has reloaded the records or failed() has reported the
// error.
void week52_tools::update_52week_database_from_dashboard() {
    // A trigger queued before the controls were disabled must not start a second run.
    if (running_) {
        return;
    }
    if (!message_boxes::ask_yes_no(
            window_, QStringLiteral("Update 52W Database"),
            QStringLiteral("This will download fresh 52-week data for all PSX symbols.\n\n"
                           "It may take several minutes. Continue?"))) {
        return;
    }
    set_update_controls(true);
    set_status(QStringLiteral("52-week database update started..."), palette::status_busy);
    // A run that was cancelled and then failed leaves this set, since only completed() clears it;
    // without the reset the next full run would be taken for a cancelled one.
    cancelled_ = false;
    started_at_ = clock_.now();

    // Each run has a flag of its own, so a cancel meant for one run cannot reach the next.
    stop_ = std::make_shared<std::atomic<bool>>(false);
    update_52week_database::update_options options = options_;
    updater_.run(
        this,
        [this, options, time = clock_, stop = stop_](const cancel_token& token) mutable {
            // A copy of the clock: the run never reads the window's.
            options.time_source = &time;
            // A bare pointer is enough because the job holds its own share of the flag, which
            // lives on even after run_finished() drops stop_.
            options.stop = stop.get();
            // Set only when the tools go: the page in flight is given up as well.
            options.abandon = &token.flag();
            // Called during the run on the updater thread, where no widget may be touched, so the
            // two counts are copied and posted back to show_progress().
            options.progress = [this, &token](std::size_t done, std::size_t total) {
                updater_.post_back(token, [this, done, total] { show_progress(done, total); });
            };
            update_52week_database::update_complete_database(options);
        },
        [this](const std::exception_ptr& failure) { run_finished(failure); });
}

// The flag goes first, so a press on cancel during the reload that follows finds nothing to stop.
// A cancelled run that returns without throwing takes the same way as a full one, through
// completed().
void week52_tools::run_finished(const std::exception_ptr& failure) {
    stop_.reset();
    if (!failure) {
        completed();
        return;
    }
    failed(q(failure_text(failure)));
}

// The controls stay locked until the reload is in, so no new run can start while the store is
// still being read for this one.
void week52_tools::completed() {
    reload_52week_cache([this] {
        set_update_controls(false);
        // Reads the mark and clears it in one step; a cancelled run refreshes the table but skips
        // the message that reports success.
        if (std::exchange(cancelled_, false)) {
            // Nothing is lost: every record the run saved is in the reloaded map.
            refresh_table_();
            return;
        }
        message_boxes::information(window_, QStringLiteral("52W Update Complete"),
                                   QStringLiteral("52-week database updated successfully.\n"
                                                  "Available records: %1")
                                       .arg(static_cast<qulonglong>(highs_.size())));
        refresh_table_();
    });
}

// There is no reload and no table refresh here, so the map in use stays as it was before the run.
void week52_tools::failed(const QString& error) {
    set_update_controls(false);
    set_status(QStringLiteral("52W update failed: ") + error, palette::status_failed);
    message_boxes::error(window_, QStringLiteral("52W Update Failed"), error);
}

namespace {

QLabel* manual_heading(QWidget* parent) {
    auto* heading = new QLabel(QStringLiteral("Manual 52-Week Data"), parent);
    heading->setObjectName(QStringLiteral("manual_heading"));
    heading->setFont(ui_font(text_role::window_heading));
    heading->setAlignment(Qt::AlignCenter);
    heading->setContentsMargins(0, 12, 0, 12);
    return heading;
}

QPushButton* manual_save_button(QWidget* w) {
    auto* save = new QPushButton(QStringLiteral("Save Data"), w);
    save->setObjectName(QStringLiteral("manual_save_button"));
    save->setFont(ui_font(text_role::control_strong));
    save->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; "
                       "border: 1px outset %3; padding: 3px 8px; }")
            .arg(q(palette::black), q(palette::add_face), q(palette::button_border)));
    // Enter in any field saves, as a desktop form does; the checks refuse a half-filled one.
    save->setAutoDefault(false);
    save->setDefault(false);
    return save;
}

}  // namespace

// Builds the entry window and returns it already shown. It deletes itself when closed, together
// with its fields and shortcut, so the returned pointer is good only until then.
QWidget* week52_tools::open_manual_52week_entry() {
    auto* w = new QWidget(window_, Qt::Window);
    w->setObjectName(QStringLiteral("manual_52week_window"));
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->setWindowModality(Qt::ApplicationModal);
    w->setWindowTitle(QStringLiteral("Manual 52-Week Data Entry"));
    w->setFixedSize(380, 250);

    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    layout->addWidget(manual_heading(w));

    auto* form = new QFrame(w);
    form->setObjectName(QStringLiteral("manual_form"));
    auto* form_layout = new QVBoxLayout(form);
    form_layout->setContentsMargins(20, 5, 20, 5);
    form_layout->setSpacing(0);
    // Adds one labelled line to the form and returns its entry, so that the save step can read the
    // text later. The name becomes the entry's object name.
    auto add_row = [&](const char* label, const char* name) {
        auto* row = new QFrame(form);
        auto* row_layout = new QHBoxLayout(row);
        row_layout->setContentsMargins(0, 5, 0, 5);
        row_layout->addWidget(form_label(label, row));
        QLineEdit* entry = form_entry(name, row);
        row_layout->addWidget(entry);
        row_layout->addStretch(1);
        form_layout->addWidget(row);
        return entry;
    };
    QLineEdit* symbol = add_row("Symbol:", "manual_symbol_entry");
    QLineEdit* low = add_row("52W Low:", "manual_low_entry");
    QLineEdit* high = add_row("52W High:", "manual_high_entry");
    layout->addWidget(form);

    auto* save = manual_save_button(w);
    layout->addSpacing(12);
    layout->addWidget(save, 0, Qt::AlignHCenter);
    layout->addSpacing(12);
    layout->addStretch(1);

    // The window is the context of the connection, so the connection ends with it and the captured
    // fields are never read after they are gone.
    connect(save, &QPushButton::clicked, w,
            [this, w, symbol, low, high] { save_manual_entry(w, symbol, low, high); });
    for (QLineEdit* field : {symbol, low, high}) {
        // Goes through the button's own click, so Enter and the mouse share one path to
        // save_manual_entry().
        connect(field, &QLineEdit::returnPressed, save, &QPushButton::click);
    }
    // Escape is the cancel a window of its own does not get from Qt.
    auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    cancel->setObjectName(QStringLiteral("manual_cancel_key"));
    connect(cancel, &QShortcut::activated, w, &QWidget::close);
    // Over the main window, where the user is looking, not at the screen's corner; again once
    // shown, when the window system has given it its frame.
    message_boxes::centre_over(w, window_);
    w->show();
    message_boxes::centre_over(w, window_);
    return w;
}

// Checks the typed texts, puts the record into the map in use and then saves to the store. Only a
// failed check keeps the window open for correction; after a failed save it closes like after a
// good one.
void week52_tools::save_manual_entry(QWidget* entry_window, QLineEdit* symbol, QLineEdit* low,
                                     QLineEdit* high) {
    const manual_entry_check check =
        check_manual_entry({symbol->text(), low->text(), high->text()});
    if (!check.record) {
        message_boxes::error(entry_window, check.error_title, check.error_text);
        return;
    }
    breakout_52week::week52_record record = *check.record;
    record.updated_at = text_format::iso(clock_.now());
    record.status = breakout_52week::RECORD_MANUAL;
    // Set before saving, because the save below writes from this map. It also means the record
    // stays in use when the save fails, as the message then tells the user.
    highs_.set(record);
    // The whole map through the store's lock, naming the one member this entry writes: a running
    // update then keeps the manual record, and still restores the members this save took from
    // the older map.
    std::string error;
    try {
        // A save can fail by returning an error text or by throwing; both end up in the same
        // string, and an empty one means it was stored.
        error = breakout_52week::save_cache(highs_.map(), std::vector<std::string>{record.symbol})
                    .error;
    } catch (const std::exception& e) {
        error = e.what();
        console_log::write(console_log::topic::week52_save_error,
                           "52-week cache saving error: " + error);
    }
    if (error.empty()) {
        message_boxes::information(
            entry_window, QStringLiteral("Saved"),
            q(record.symbol) + QStringLiteral(" manual 52-week data saved successfully."));
    } else {
        message_boxes::error(
            entry_window, QStringLiteral("Save Failed"),
            q(record.symbol) + QStringLiteral(" manual 52-week data could not be saved: ") +
                q(error) + QStringLiteral("\nIt is used until the application closes."));
    }
    // The table is refreshed even when the save failed, since the map in use has changed either
    // way.
    entry_window->close();
    refresh_table_();
}

}  // namespace tickmere::dashboard

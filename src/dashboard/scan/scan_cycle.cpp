#include "dashboard/scan/scan_cycle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <string>

#include "core/app_paths.h"
#include "core/console_log.h"
#include "core/settings.h"
#include "core/text_format.h"
#include "dashboard/window/turns.h"
#include "dashboard/window/ui_style.h"
#include "database/history_db.h"
#include "database/logger.h"
#include "engine/scan_engine.h"
#include "recording/recording_file.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {

namespace {

using ui_style::q;
namespace palette = ui_style::palette;

}  // namespace

scan_cycle::scan_cycle(scan_engine& engine, scan_outcome& last_scan, clock& clk,
                       QLabel* status_label, QPushButton* toggle_button, QObject* parent)
    : QObject(parent),
      engine_(engine),
      scanned_(last_scan),
      clock_(clk),
      status_label_(status_label),
      toggle_button_(toggle_button),
      fetch_([](const std::atomic<bool>& abandon) {
          market_watch::download_limits limits;
          limits.abandon = &abandon;
          auto page =
              market_watch::get_market_watch_page_from(portal_base_url(), DOWNLOAD_LIMIT, limits);
          return fetch_result{std::move(page.table), std::move(page.text)};
      }),
      interval_(std::chrono::seconds(REFRESH_SECONDS)),
      worker_(std::make_unique<scan_worker>(this)) {
    refresh_job_.setSingleShot(true);
    // A coarse timer may fire up to 5% early or late; the scan period is meant to be exact.
    refresh_job_.setTimerType(Qt::PreciseTimer);
    connect(&refresh_job_, &QTimer::timeout, this, &scan_cycle::refresh_table);
}

// The download is given up first; the writer then finishes what it was handed, so a snapshot
// or an append is never cut off.
scan_cycle::~scan_cycle() {
    worker_.reset();
}

void scan_cycle::set_recorder(std::unique_ptr<recording::recorder> r) {
    recorder_ = std::move(r);
}

void scan_cycle::set_fetch(fetch_function fetch) {
    fetch_ = std::move(fetch);
}

void scan_cycle::set_fetch(table_fetch_function fetch) {
    fetch_ = [fetch = std::move(fetch)](const std::atomic<bool>&) {
        return fetch_result{fetch(), {}};
    };
}

void scan_cycle::set_page_fetch(page_fetch_function fetch) {
    fetch_ = [fetch = std::move(fetch)](const std::atomic<bool>&) {
        auto page = fetch();
        return fetch_result{std::move(page.table), std::move(page.text)};
    };
}

void scan_cycle::set_consumer(display_consumer slot, consumer fn) {
    consumers_[static_cast<std::size_t>(slot)] = std::move(fn);
}

void scan_cycle::refresh_table() {
    if (stopped_) {
        return;
    }
    if (running_) {
        rerun_requested_ = true;
        return;
    }
    running_ = true;
    start_scan();
}

void scan_cycle::start_scan() {
    rerun_requested_ = false;
    ++scans_started_;
    // A timer that has already fired (the one that started this scan) is inactive already.
    refresh_job_.stop();
    facts_.scanning = true;
    show_status();
    status_label_->repaint();

    // At start-up the window may be shown but not yet exposed, so the repaint above drew nothing:
    // the first download then waits for the status line's first paint (or a second at most).
    const QWindow* handle = status_label_->window()->windowHandle();
    const bool exposed = handle != nullptr && handle->isExposed();
    if (painted_once_ || exposed || !status_label_->isVisible()) {
        painted_once_ = painted_once_ || exposed;
        send_download();
        return;
    }
    status_label_->installEventFilter(this);
    QTimer::singleShot(1000, this, [this] {
        if (!painted_once_) {
            painted_once_ = true;
            status_label_->removeEventFilter(this);
            send_download();
        }
    });
}

bool scan_cycle::eventFilter(QObject* watched, QEvent* event) {
    if (watched == status_label_ && event->type() == QEvent::Paint && !painted_once_) {
        painted_once_ = true;
        status_label_->removeEventFilter(this);
        // Queued, so the paint that is about to happen comes first.
        QMetaObject::invokeMethod(this, &scan_cycle::send_download, Qt::QueuedConnection);
    }
    return QObject::eventFilter(watched, event);
}

void scan_cycle::send_download() {
    downloading_ = true;
    worker_->start(fetch_, [this](fetch_outcome outcome) { take_download(std::move(outcome)); });
}

void scan_cycle::stop() {
    stopped_ = true;
    auto_refresh_ = false;
    rerun_requested_ = false;
    refresh_job_.stop();
}

void scan_cycle::take_download(fetch_outcome outcome) {
    downloading_ = false;
    if (stopped_) {
        running_ = false;
        return;
    }
    if (!build_rows(std::move(outcome))) {
        end_scan(false);
        return;
    }
    next_step_ = 0;
    post_next_step();
}

bool scan_cycle::build_rows(fetch_outcome outcome) {
    facts_.scanning = false;
    if (outcome.failure) {
        facts_.failure = describe_failure(outcome.failure);
        show_status();
        return false;
    }
    fetched_ = std::make_shared<const fetch_result>(std::move(*outcome.result));
    const market_watch::market_watch_table& table = fetched_->table;
    const auto full = table.rows.size();
    const auto top = std::min<std::size_t>(full, MONITOR_LIMIT);
    facts_.failure.reset();
    facts_.last_good = clock_.now();
    facts_.top = top;
    facts_.full = full;
    show_status();
    try {
        // The recording keeps the time the engine saw, so a replay of it gives the same rows.
        scan_time_ = clock_.now();
        scanned_ = engine_.run(table, scan_time_);
    } catch (...) {
        // Not expected from any page the reader accepts; keep scanning all the same.
        console_log::write(console_log::topic::scan_error,
                           "Scan error: " + failure_text(std::current_exception()));
        release_download();
        return false;
    }
    return true;
}

// The two stores and each consumer get a turn of the event loop of their own, in their fixed
// order, so input, timers and paints come in between and no single stall holds a whole scan.
void scan_cycle::post_next_step() {
    while (next_step_ >= FIRST_CONSUMER_STEP &&
           next_step_ - FIRST_CONSUMER_STEP < consumers_.size() &&
           !consumers_[next_step_ - FIRST_CONSUMER_STEP]) {
        ++next_step_;
    }
    turns::post(this, [this] { run_step(); });
}

void scan_cycle::run_step() {
    if (stopped_) {
        release_download();
        running_ = false;
        return;
    }
    const std::size_t step = next_step_;
    const std::size_t consumer = step - FIRST_CONSUMER_STEP;
    if (step >= FIRST_CONSUMER_STEP && stores_pending_ &&
        consumer >= static_cast<std::size_t>(display_consumer::momentum)) {
        // The momentum panel reads the history this scan may be adding to; the next scan must
        // not ask whether history is due before this snapshot's save is known.
        waiting_for_stores_ = true;
        return;
    }
    ++next_step_;
    if (step == 0) {
        write_stores();
    } else if (consumer < consumers_.size()) {
        call_consumer(consumer);
    } else {
        release_download();
        end_scan(true);
        return;
    }
    post_next_step();
}

void scan_cycle::end_scan(bool succeeded) {
    schedule_next();
    if (rerun_requested_) {
        start_scan();
        return;
    }
    running_ = false;
    emit scan_finished(succeeded);
}

void scan_cycle::write_stores() {
    const time_point now = clock_.now();
    const steady_point steady = clock_.steady_now();
    auto rows = std::make_shared<const std::vector<scan_row>>(scanned_.latest_rows);
    stores_pending_ = true;
    writer_.run([rows, now](const cancel_token&) {
        try {
            logger::save_market_snapshot(*rows, now);
        } catch (...) {
            console_log::write(console_log::topic::daily_log_error,
                               "Database save error: " + failure_text(std::current_exception()));
        }
    });
    queue_history_save(rows, now, steady);
    // Here, between the history and the recording: the scan waits for what the momentum panel
    // reads, not for the recording, whose first append of a day reads the whole day file.
    writer_.run(
        this, [](const cancel_token&) {}, [this](const std::exception_ptr&) { stores_written(); });
    queue_recording();
}

void scan_cycle::queue_history_save(const std::shared_ptr<const std::vector<scan_row>>& rows,
                                    time_point now, steady_point steady) {
    if (engine_.history_due(now, steady)) {
        // The engine learns of the save on this thread; the console line is printed as soon as
        // the commit is done, whether the window is still there or not.
        writer_.run(
            this,
            [rows, now, file = app_paths::history_db_file()](const cancel_token&) {
                try {
                    history_db::save_history_snapshot(file, *rows, now);
                } catch (...) {
                    console_log::write(
                        console_log::topic::history_error,
                        "History save error: " + failure_text(std::current_exception()));
                    return false;
                }
                console_log::write(console_log::topic::history_saved,
                                   "History saved: " + text_format::time_24h(now));
                return true;
            },
            [this, now, steady](const job_outcome<bool>& saved) {
                if (saved.value.value_or(false)) {
                    engine_.history_saved(now, steady);
                }
            });
    }
}

void scan_cycle::stores_written() {
    stores_pending_ = false;
    if (std::exchange(waiting_for_stores_, false)) {
        post_next_step();
    }
}

void scan_cycle::queue_recording() {
    if (recorder_ != nullptr && fetched_ && !fetched_->page_text.empty()) {
        // The store goes with the pages, so a later day is scored by the store it was scanned
        // by; its file form is made again only when it changed.
        const week52_highs& highs = engine_.highs();
        if (!recorded_store_ || recorded_store_version_ != highs.generation()) {
            recorded_store_ =
                std::make_shared<const std::string>(breakout_52week::serialize_cache(highs.map()));
            recorded_store_version_ = highs.generation();
        }
        ++recordings_pending_;
        writer_.run(
            this,
            [r = recorder_.get(), page = fetched_, when = scan_time_, store = recorded_store_,
             version = recorded_store_version_](const cancel_token&) {
                try {
                    const recording::store_source source{version,
                                                         [&store] { return std::string(*store); }};
                    r->append(page->page_text, when, &source);
                } catch (...) {
                    console_log::write(
                        console_log::topic::recording_error,
                        "Recording save error: " + failure_text(std::current_exception()));
                }
            },
            [this](const std::exception_ptr&) { --recordings_pending_; });
    }
}

void scan_cycle::release_download() {
    if (fetched_) {
        worker_->dispose(std::move(fetched_));
        fetched_.reset();
    }
}

void scan_cycle::set_recording_days(int days) {
    if (recorder_ != nullptr) {
        // On the writer, between appends: the recorder is only ever used there.
        writer_.run([r = recorder_.get(), days](const cancel_token&) { r->set_keep_days(days); });
    }
}

bool scan_cycle::recording() const {
    return recordings_pending_ > 0;
}

void scan_cycle::call_consumer(std::size_t i) {
    try {
        consumers_[i](scanned_);
    } catch (...) {
        console_log::write(console_log::topic::display_error,
                           "Display update error (" + std::string(display_consumer_names[i]) +
                               "): " + failure_text(std::current_exception()));
    }
}

void scan_cycle::schedule_next() {
    if (auto_refresh_) {
        refresh_job_.start(static_cast<int>(interval_.count()));
    }
}

void scan_cycle::toggle_refresh() {
    auto_refresh_ = !auto_refresh_;
    facts_.paused = !auto_refresh_;
    show_status();
    if (auto_refresh_) {
        toggle_button_->setText(QStringLiteral("Pause Auto Refresh"));
        refresh_table();
    } else {
        toggle_button_->setText(QStringLiteral("Resume Auto Refresh"));
        refresh_job_.stop();
    }
}

void scan_cycle::set_showing(std::optional<std::pair<std::size_t, std::size_t>> showing) {
    facts_.showing = showing;
    show_status();
}

void scan_cycle::show_status() {
    facts_.now = clock_.now();
    facts_.interval = interval_;
    const status_view v = status_text(facts_);
    status_label_->setText(v.text);
    status_label_->setToolTip(v.tool_tip);
    ui_style::set_text_colour(status_label_, v.colour);
    if (v.stale != stale_) {
        stale_ = v.stale;
        emit stale_changed(stale_);
    }
}

}  // namespace tickmere::dashboard

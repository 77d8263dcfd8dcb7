#include "dashboard/scan_cycle.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "core/app_paths.h"
#include "core/settings.h"
#include "core/text_format.h"
#include "dashboard/turns.h"
#include "dashboard/ui_style.h"
#include "database/history_db.h"
#include "database/logger.h"
#include "engine/scan_engine.h"
#include "recording/recording_file.h"

namespace tickmere::dashboard {

namespace {

std::string error_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

using ui_style::q;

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

scan_cycle::~scan_cycle() {
    worker_.reset();
    // A snapshot being written is finished, not cut off.
    if (history_writer_.joinable()) {
        history_writer_.join();
    }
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
    fetched_ = std::move(outcome.result);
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
        std::cout << "Scan error: " << error_text(std::current_exception()) << std::endl;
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
    const std::size_t step = next_step_++;
    if (step == 0) {
        save_daily_log();
    } else if (step == 1) {
        if (save_history()) {
            return;  // history_written goes on once the writer is done
        }
    } else if (step == 2) {
        save_recording();
    } else if (step - FIRST_CONSUMER_STEP < consumers_.size()) {
        call_consumer(step - FIRST_CONSUMER_STEP);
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

void scan_cycle::save_daily_log() {
    try {
        logger::save_market_snapshot(scanned_.latest_rows, clock_.now());
    } catch (...) {
        std::cout << "Database save error: " << error_text(std::current_exception()) << std::endl;
    }
}

bool scan_cycle::save_history() {
    const time_point now = clock_.now();
    const steady_point steady = clock_.steady_now();
    if (!engine_.history_due(now, steady)) {
        return false;
    }
    // SQLite's commit waits for the disk, which can take far longer than a frame; the writer
    // does it, and the scan goes on (console line, then the consumers) once it is done.
    history_writer_ = std::thread(
        [this, rows = scanned_.latest_rows, now, steady, file = app_paths::history_db_file()] {
            std::exception_ptr failure;
            try {
                history_db::save_history_snapshot(file, rows, now);
            } catch (...) {
                failure = std::current_exception();
            }
            QMetaObject::invokeMethod(
                this, [this, now, steady, failure] { history_written(now, steady, failure); },
                Qt::QueuedConnection);
        });
    return true;
}

void scan_cycle::history_written(time_point when, steady_point steady,
                                 const std::exception_ptr& failure) {
    history_writer_.join();
    if (failure) {
        std::cout << "History save error: " << error_text(failure) << std::endl;
    } else {
        engine_.history_saved(when, steady);
        std::cout << "History saved: " << text_format::time_24h(when) << std::endl;
    }
    post_next_step();
}

void scan_cycle::release_download() {
    if (fetched_) {
        worker_->dispose(std::move(*fetched_));
        fetched_.reset();
    }
}

void scan_cycle::set_recording_days(int days) {
    if (recording_) {
        recording_->set_keep_days(days);
    }
}

void scan_cycle::set_recorder(std::unique_ptr<recording::recorder> r) {
    recording_.reset();
    if (r) {
        recording_ = std::make_unique<recording_writer>(std::move(r));
    }
}

bool scan_cycle::recording() const {
    return recording_ && recording_->busy();
}

void scan_cycle::save_recording() {
    if (!recording_ || !fetched_ || fetched_->page_text.empty()) {
        return;
    }
    // Nothing after the recording reads the page text.
    recording_->append(std::move(fetched_->page_text), scan_time_);
}

void scan_cycle::call_consumer(std::size_t i) {
    try {
        consumers_[i](scanned_);
    } catch (...) {
        std::cout << "Display update error (" << display_consumer_names[i]
                  << "): " << error_text(std::current_exception()) << std::endl;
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

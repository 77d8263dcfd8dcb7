#include "dashboard/scan_cycle.h"

#include <QLabel>
#include <QPushButton>
#include <algorithm>
#include <exception>
#include <iostream>
#include <string>

#include "core/app_paths.h"
#include "core/text_format.h"
#include "dashboard/ui_style.h"
#include "database/history_db.h"
#include "database/logger.h"
#include "engine/scan_engine.h"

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

scan_cycle::scan_cycle(scan_engine& engine, clock& clk, QLabel* status_label,
                       QPushButton* toggle_button, QObject* parent)
    : QObject(parent),
      engine_(engine),
      clock_(clk),
      status_label_(status_label),
      toggle_button_(toggle_button),
      fetch_([] { return market_watch::get_market_watch(DOWNLOAD_LIMIT); }),
      interval_(std::chrono::seconds(REFRESH_SECONDS)) {
    refresh_job_.setSingleShot(true);
    // A coarse timer may fire up to 5% early or late; the scan period is meant to be exact.
    refresh_job_.setTimerType(Qt::PreciseTimer);
    connect(&refresh_job_, &QTimer::timeout, this, &scan_cycle::refresh_table);
}

void scan_cycle::set_fetch(fetch_function fetch) {
    fetch_ = std::move(fetch);
}

void scan_cycle::set_consumer(display_consumer slot, consumer fn) {
    consumers_[static_cast<std::size_t>(slot)] = std::move(fn);
}

void scan_cycle::refresh_table() {
    if (running_) {
        rerun_requested_ = true;
        return;
    }
    running_ = true;
    bool succeeded = false;
    do {
        rerun_requested_ = false;
        succeeded = run_scan();
        schedule_next();
    } while (rerun_requested_);
    running_ = false;
    emit scan_finished(succeeded);
}

bool scan_cycle::run_scan() {
    ++scans_started_;
    // A timer that has already fired (the one that started this scan) is inactive already.
    refresh_job_.stop();
    set_status(QStringLiteral("Connection: Scanning Top 100..."), QStringLiteral("orange"));
    // The download blocks the event loop, so draw the text now or it never shows.
    status_label_->repaint();

    market_watch::market_watch_table table;
    try {
        table = fetch_();
        const auto full = table.rows.size();
        const auto top = std::min<std::size_t>(full, MONITOR_LIMIT);
        set_status(QStringLiteral("Connection: Online - Monitoring Top ") + QString::number(top) +
                       QStringLiteral(" | Full ") + QString::number(full) +
                       QStringLiteral(" | Last Refresh: ") + q(text_format::time_12h(clock_.now())),
                   QStringLiteral("green"));
    } catch (...) {
        set_status(QStringLiteral("Connection: PSX Error - Retrying. ") +
                       q(error_text(std::current_exception())),
                   QStringLiteral("red"));
        return false;
    }

    scan_outcome outcome;
    try {
        outcome = engine_.run(table, clock_.now());
    } catch (...) {
        // Not expected from any page the reader accepts; keep scanning all the same.
        std::cout << "Scan error: " << error_text(std::current_exception()) << std::endl;
        return false;
    }
    store_outcome(outcome);
    call_consumers(outcome);
    return true;
}

void scan_cycle::store_outcome(const scan_outcome& outcome) {
    try {
        logger::save_market_snapshot(outcome.latest_rows, clock_.now());
    } catch (...) {
        std::cout << "Database save error: " << error_text(std::current_exception()) << std::endl;
    }

    const time_point now = clock_.now();
    if (engine_.history_due(now)) {
        try {
            history_db::save_history_snapshot(app_paths::history_db_file(), outcome.latest_rows,
                                              now);
            engine_.history_saved(now);
            std::cout << "History saved: " << text_format::time_24h(now) << std::endl;
        } catch (...) {
            std::cout << "History save error: " << error_text(std::current_exception())
                      << std::endl;
        }
    }
}

void scan_cycle::call_consumers(const scan_outcome& outcome) {
    for (std::size_t i = 0; i < consumers_.size(); ++i) {
        if (consumers_[i]) {
            try {
                consumers_[i](outcome);
            } catch (...) {
                std::cout << "Display update error (" << display_consumer_names[i]
                          << "): " << error_text(std::current_exception()) << std::endl;
            }
        }
    }
}

void scan_cycle::schedule_next() {
    if (auto_refresh_) {
        refresh_job_.start(static_cast<int>(interval_.count()));
    }
}

void scan_cycle::toggle_refresh() {
    auto_refresh_ = !auto_refresh_;
    if (auto_refresh_) {
        toggle_button_->setText(QStringLiteral("Pause Auto Refresh"));
        refresh_table();
    } else {
        toggle_button_->setText(QStringLiteral("Resume Auto Refresh"));
        refresh_job_.stop();
    }
}

void scan_cycle::set_status(const QString& text, const QString& colour) {
    status_label_->setText(text);
    ui_style::set_text_colour(status_label_, colour);
}

}  // namespace tickmere::dashboard

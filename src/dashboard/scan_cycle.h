#pragma once
// The 30-second scan cycle: one scan downloads the market watch, lets the engine build the rows,
// hands the outcome to its consumers in their fixed order and schedules the next scan on one
// cancellable single-shot timer.
#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <functional>
#include <string>
#include <string_view>

#include "core/clock.h"
#include "engine/scan_row.h"
#include "scanner/market_watch.h"

class QLabel;
class QPushButton;

namespace tickmere {
class scan_engine;
namespace recording {
class recorder;
}
}  // namespace tickmere

namespace tickmere::dashboard {

// The display consumers after the two stores, in the order every scan calls them.
enum class display_consumer {
    market_table,
    my_stocks,
    hidden_gems,
    momentum,
    counters,
    notification_log,
    breakout_popup,
    tickers,
};

inline constexpr std::array<std::string_view, 8> display_consumer_names = {
    "market table", "My Stocks",        "hidden gems",     "momentum",
    "counters",     "notification log", "breakout pop-up", "tickers"};

class scan_cycle : public QObject {
    Q_OBJECT
  public:
    using fetch_function = std::function<market_watch::market_watch_table()>;
    using page_fetch_function = std::function<market_watch::market_watch_page()>;
    using consumer = std::function<void(const scan_outcome&)>;

    // status_label gets the scan texts; toggle_button shows "Pause/Resume Auto Refresh".
    scan_cycle(scan_engine& engine, clock& clk, QLabel* status_label, QPushButton* toggle_button,
               QObject* parent = nullptr);

    // Where the market watch comes from; by default the portal, at most 1000 rows.
    void set_fetch(fetch_function fetch);
    // The same with the page text kept, which the recorder needs.
    void set_page_fetch(page_fetch_function fetch) { fetch_ = std::move(fetch); }
    // Every successful scan's page goes to the recorder, after the daily log and the history.
    void set_recorder(recording::recorder* r) { recorder_ = r; }
    // Puts a consumer into its slot (replacing any earlier one); the order is fixed by the slot.
    void set_consumer(display_consumer slot, consumer fn);
    // The delay from the end of one scan to the start of the next timed scan.
    void set_refresh_interval(std::chrono::milliseconds interval) { interval_ = interval; }

    // One scan now. Called while a scan runs (say from inside the breakout pop-up's wait), it
    // runs once right after the running scan ends instead of nesting.
    void refresh_table();
    void toggle_refresh();

    bool auto_refresh() const { return auto_refresh_; }
    bool scan_pending() const { return refresh_job_.isActive(); }
    // Milliseconds until the pending timed scan; -1 when none is pending.
    int pending_remaining_ms() const { return refresh_job_.remainingTime(); }
    bool scanning() const { return running_; }
    int scans_started() const { return scans_started_; }

  signals:
    // After every scan, good or failed, once its successor is scheduled.
    void scan_finished(bool succeeded);

  private:
    bool run_scan();
    void store_outcome(const scan_outcome& outcome, const std::string& page, time_point scan_time);
    void call_consumers(const scan_outcome& outcome);
    void schedule_next();
    void set_status(const QString& text, const QString& colour);

    scan_engine& engine_;
    clock& clock_;
    QLabel* status_label_;
    QPushButton* toggle_button_;
    page_fetch_function fetch_;
    recording::recorder* recorder_ = nullptr;
    std::array<consumer, display_consumer_names.size()> consumers_;
    QTimer refresh_job_;
    std::chrono::milliseconds interval_;
    bool auto_refresh_ = true;
    bool running_ = false;
    bool rerun_requested_ = false;
    int scans_started_ = 0;
};

}  // namespace tickmere::dashboard

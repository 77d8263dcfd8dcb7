#pragma once
// The 30-second scan cycle: one scan downloads the market watch on the scan worker, lets the
// engine build the rows from the table it posts back, hands the outcome to its consumers in their
// fixed order and schedules the next scan on one cancellable single-shot timer.
#include <QObject>
#include <QTimer>
#include <array>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "dashboard/scan/job_thread.h"
#include "dashboard/scan/scan_worker.h"
#include "dashboard/window/status_text.h"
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
    chart_series,
    breakout_popup,
    tickers,
};

inline constexpr std::array<std::string_view, 9> display_consumer_names = {
    "market table",     "My Stocks",    "hidden gems",     "momentum", "counters",
    "notification log", "chart series", "breakout pop-up", "tickers"};

class scan_cycle : public QObject {
    Q_OBJECT
  public:
    // Runs on the scan worker, never on the window's thread.
    using fetch_function = scan_worker::fetch_function;
    using table_fetch_function = std::function<market_watch::market_watch_table()>;
    using page_fetch_function = std::function<market_watch::market_watch_page()>;
    using consumer = std::function<void(const scan_outcome&)>;

    // status_label gets the scan texts; toggle_button shows "Pause/Resume Auto Refresh".
    // last_scan is the window's: each successful scan replaces it, and the widgets read it.
    scan_cycle(scan_engine& engine, scan_outcome& last_scan, clock& clk, QLabel* status_label,
               QPushButton* toggle_button, QObject* parent = nullptr);
    // Gives up a download in flight and joins the worker; nothing of that scan is delivered.
    ~scan_cycle() override;

    // Where the market watch comes from; by default the portal, at most 1000 rows. The fetch
    // runs on the scan worker.
    void set_fetch(fetch_function fetch);
    // The same for a fetch that gives only the table and cannot be abandoned.
    void set_fetch(table_fetch_function fetch);
    // A fetch that keeps the page text, which the recorder needs; it cannot be abandoned.
    void set_page_fetch(page_fetch_function fetch);
    // Every successful scan's page goes to the recorder, after the daily log and the history;
    // the recorder writes on the writer thread.
    void set_recorder(std::unique_ptr<recording::recorder> r);
    // How many recording days the recorder keeps, from its next page on.
    void set_recording_days(int days);
    // Puts a consumer into its slot (replacing any earlier one); the order is fixed by the slot.
    void set_consumer(display_consumer slot, consumer fn);
    // The delay from the end of one scan to the start of the next timed scan.
    void set_refresh_interval(std::chrono::milliseconds interval) { interval_ = interval; }

    // One scan now: the status line, then the download on the worker; the rest of the scan runs
    // when the table comes back. Called while a scan runs (its download, or the breakout
    // pop-up's wait), it runs once right after the running scan ends instead of overlapping.
    void refresh_table();
    void toggle_refresh();
    // For good (the application ending): no scan starts or goes on from here, the one in
    // progress stops at its next step, and no timer is pending.
    void stop();

    bool auto_refresh() const { return auto_refresh_; }
    bool scan_pending() const { return refresh_job_.isActive(); }
    // Milliseconds until the pending timed scan; -1 when none is pending.
    int pending_remaining_ms() const { return refresh_job_.remainingTime(); }
    // From the start of a scan (or of a chain of requested scans) to its scan_finished.
    bool scanning() const { return running_; }
    bool downloading() const { return downloading_; }
    // A scan's page is still being written to the recording.
    bool recording() const;
    // True while the writer has a daily-log, history or recording write to do.
    bool writing() const { return writer_.busy(); }
    int scans_started() const { return scans_started_; }
    // The time the last scan's rows were built at; its recording keeps the same.
    time_point scan_time() const { return scan_time_; }
    // The one writer of the history file and the day's files: the volume profile's reads and
    // saves go here too, so they never meet the history snapshot.
    job_thread& writer() { return writer_; }
    // A search or filter narrows the market table to shown of source rows; nothing for none.
    void set_showing(std::optional<std::pair<std::size_t, std::size_t>> showing);
    const status_facts& status() const { return facts_; }

  signals:
    // After every scan, good or failed, once its successor is scheduled.
    void scan_finished(bool succeeded);
    // The table's rows are older than two intervals (the last scans failed), or fresh again.
    void stale_changed(bool stale);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void start_scan();
    void send_download();
    void take_download(fetch_outcome outcome);
    bool build_rows(fetch_outcome outcome);
    void post_next_step();
    void run_step();
    void end_scan(bool succeeded);
    // The daily log, the history snapshot when due and the recording, handed to the writer in
    // that order.
    void write_stores();
    // write_stores()'s history snapshot (when one is due) and recording append.
    void queue_history_save(const std::shared_ptr<const std::vector<scan_row>>& rows,
                            time_point now, steady_point steady);
    void queue_recording();
    void stores_written();
    void call_consumer(std::size_t i);
    void schedule_next();
    // Writes the status line from facts_: every text and colour it shows comes through here.
    void show_status();
    void release_download();

    scan_engine& engine_;
    // The last successful scan: its stores and consumers are being run, or have been, and the
    // widgets show it until the next one replaces it.
    scan_outcome& scanned_;
    clock& clock_;
    QLabel* status_label_;
    QPushButton* toggle_button_;
    fetch_function fetch_;
    std::unique_ptr<recording::recorder> recorder_;
    int recordings_pending_ = 0;  // appends handed to the writer and not yet written
    // The store's file form as last handed to the recording, and the change count it is of.
    std::shared_ptr<const std::string> recorded_store_;
    std::uint64_t recorded_store_version_ = 0;
    std::array<consumer, display_consumer_names.size()> consumers_;
    QTimer refresh_job_;
    std::chrono::milliseconds interval_;
    bool auto_refresh_ = true;
    bool running_ = false;
    bool rerun_requested_ = false;
    bool downloading_ = false;
    bool painted_once_ = false;
    status_facts facts_;
    bool stale_ = false;
    bool stopped_ = false;
    time_point scan_time_{};
    // The download the scan is built from (its page text goes to the recording); handed back
    // to the worker to be freed once the scan and its recording are done.
    std::shared_ptr<const fetch_result> fetched_;
    // Step 0 hands the stores to the writer; the consumers follow.
    static constexpr std::size_t FIRST_CONSUMER_STEP = 1;
    std::size_t next_step_ = 0;
    // This scan's stores are still with the writer; the steps from the momentum panel on (it
    // reads the history) and the scan's end wait for them.
    bool stores_pending_ = false;
    bool waiting_for_stores_ = false;
    int scans_started_ = 0;
    // The daily log, the history, the recording and the volume profile: one writer, so their
    // order is kept; what was handed to it is written before the cycle goes.
    job_thread writer_{job_thread::at_exit::finish_queued};
    // Last: destroyed first, so no fetch outlives what it was given.
    std::unique_ptr<scan_worker> worker_;
};

}  // namespace tickmere::dashboard

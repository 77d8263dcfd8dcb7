#pragma once
// The thread that downloads and parses the market watch, one fetch at a time, so the window's
// thread never waits for the network. The result goes back to the receiver's thread through its
// event loop; the worker touches no widget and no engine state.
#include <QObject>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "dashboard/scan/job_thread.h"
#include "scanner/market_watch.h"

namespace tickmere::dashboard {

// What one fetch gives the scan.
struct fetch_result {
    market_watch::market_watch_table table;
    // The decoded page the table was read from, for consumers that keep it; empty when the
    // fetch does not keep it.
    std::string page_text;
};

// The end of one fetch: a result, or the failure it threw.
struct fetch_outcome {
    std::optional<fetch_result> result;
    std::exception_ptr failure;
};

class scan_worker {
  public:
    // The fetch runs on the worker; it should give up soon once abandon reads true.
    using fetch_function = std::function<fetch_result(const std::atomic<bool>& abandon)>;
    using done_function = std::function<void(fetch_outcome)>;

    // done is called on receiver's thread, from its event loop.
    explicit scan_worker(QObject* receiver);
    // Abandons a fetch in flight and joins the thread; its done is never called.
    ~scan_worker();
    scan_worker(const scan_worker&) = delete;
    scan_worker& operator=(const scan_worker&) = delete;

    // Starts one fetch; false (and nothing started) while another is in flight.
    bool start(fetch_function fetch, done_function done);
    // From start() until just before done is called.
    bool busy() const;
    // Frees a result on the worker's thread (unless the writer still holds it). Its buffers were
    // allocated there, and giving large blocks back to that thread's heap from the window's thread
    // would hold the window's thread while glibc tidies the worker's heap (about 10 ms after a
    // 1000-row page).
    void dispose(std::shared_ptr<const fetch_result> spent);

  private:
    QObject* receiver_;
    bool busy_ = false;
    // Last: destroyed first, so no fetch outlives what it was given.
    job_thread thread_{job_thread::at_exit::cancel};
};

}  // namespace tickmere::dashboard

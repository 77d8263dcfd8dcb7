/*
 * Runs one fetch at a time on a job thread: start() raises the busy flag, and the completion run
 * for the receiver lowers it and passes the outcome on.
 */
#include "dashboard/scan/scan_worker.h"

#include <memory>
#include <utility>

namespace tickmere::dashboard {

scan_worker::scan_worker(QObject* receiver) : receiver_(receiver) {}

scan_worker::~scan_worker() = default;

bool scan_worker::start(fetch_function fetch, done_function done) {
    if (busy_) {
        return false;
    }
    busy_ = true;
    thread_.run(
        receiver_,
        [fetch = std::move(fetch)](const cancel_token& token) { return fetch(token.flag()); },
        [this, done = std::move(done)](job_outcome<fetch_result> o) {
            // Cleared before done runs, so done may itself call start() for the next fetch.
            busy_ = false;
            done(fetch_outcome{std::move(o.value), o.failure});
        });
    return true;
}

bool scan_worker::busy() const {
    return busy_;
}

void scan_worker::dispose(std::shared_ptr<const fetch_result> spent) {
    thread_.run([spent = std::move(spent)](const cancel_token&) mutable { spent.reset(); });
}

}  // namespace tickmere::dashboard

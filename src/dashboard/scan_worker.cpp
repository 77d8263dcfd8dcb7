/*
 * Runs one fetch at a time on a thread of its own and hands its outcome back through a queued call
 * on the receiver's thread. start fills the single pending slot, run empties it, and busy_ stays
 * set until the queued call is delivered. dispose passes spent results to the same thread to be
 * freed. One mutex guards the slots and flags.
 */
#include "dashboard/scan_worker.h"

#include <QMetaObject>
#include <utility>

namespace tickmere::dashboard {

scan_worker::scan_worker(QObject* receiver) : receiver_(receiver), thread_([this] { run(); }) {}

scan_worker::~scan_worker() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
        pending_.reset();
    }
    // The fetch in flight gets this flag by reference; join below still waits until that fetch
    // returns.
    abandon_ = true;
    wake_.notify_all();
    thread_.join();
}

bool scan_worker::start(fetch_function fetch, done_function done) {
    {
        std::lock_guard lock(m_);
        if (busy_ || stopping_) {
            return false;
        }
        busy_ = true;
        pending_ = job{std::move(fetch), std::move(done)};
    }
    wake_.notify_one();
    return true;
}

bool scan_worker::busy() const {
    std::lock_guard lock(m_);
    return busy_;
}

void scan_worker::dispose(fetch_result spent) {
    {
        std::lock_guard lock(m_);
        if (stopping_) {
            return;  // freed here, on the way out
        }
        spent_.push_back(std::move(spent));
    }
    wake_.notify_one();
}

void scan_worker::run() {
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || pending_.has_value() || !spent_.empty(); });
        if (stopping_) {
            return;
        }
        // Freed with the lock released, so busy, start and dispose don't wait while a large result
        // is destroyed.
        if (!spent_.empty()) {
            auto spent = std::exchange(spent_, {});
            lock.unlock();
            spent.clear();
            lock.lock();
            continue;
        }
        job next = std::move(*pending_);
        pending_.reset();
        lock.unlock();

        fetch_outcome outcome;
        try {
            outcome.result = next.fetch(abandon_);
        } catch (...) {
            outcome.failure = std::current_exception();
        }

        lock.lock();
        // Once stopping, the outcome is dropped and done is not called.
        if (stopping_) {
            return;
        }
        // Posted while the lock is held, so the destructor cannot run between the check above
        // and the post; the receiver's own destruction drops a call not yet delivered.
        QMetaObject::invokeMethod(
            receiver_,
            [this, done = std::move(next.done), outcome = std::move(outcome)]() mutable {
                {
                    std::lock_guard inner(m_);
                    // Cleared before done runs, so done may itself call start; until then start
                    // returns false.
                    busy_ = false;
                }
                done(std::move(outcome));
            },
            Qt::QueuedConnection);
    }
}

}  // namespace tickmere::dashboard

/*
 * Moves a day's outcomes, in the order given, through a bounded queue to a worker thread that
 * books them; without a worker, add books on the caller's thread. m_ guards the queue and the
 * flags, but the booking itself runs unlocked, so the day may be read only once finish has
 * returned. After a booking throws, no further entry is booked and the next add or finish rethrows
 * it.
 */
#include "scorecard/book_feed.h"

#include <utility>

namespace tickmere::scorecard {

namespace {

// Outcomes waiting for the book: enough to ride over a slow page, few enough to bound memory.
constexpr std::size_t QUEUE_LIMIT = 8;

}  // namespace

book_feed::book_feed(day_books::day_book& day, bool threaded) : day_(day) {
    if (threaded) {
        worker_ = std::thread([this] { loop(); });
    }
}

book_feed::~book_feed() {
    if (!worker_.joinable()) {
        return;
    }
    {
        std::lock_guard lock(m_);
        stopping_ = true;
    }
    has_work_.notify_one();
    worker_.join();
}

void book_feed::add(time_point time, bool session_start, scan_outcome&& outcome) {
    if (!worker_.joinable()) {
        day_.add(time, session_start, outcome);
        return;
    }
    std::unique_lock lock(m_);
    has_room_.wait(lock, [&] { return failure_ || queue_.size() < QUEUE_LIMIT; });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    queue_.push_back({time, session_start, std::move(outcome)});
    lock.unlock();
    has_work_.notify_one();
}

void book_feed::finish() {
    if (!worker_.joinable()) {
        return;
    }
    std::unique_lock lock(m_);
    // An empty queue is not enough: the last entry may be off the queue and still being booked,
    // which busy_ shows.
    has_room_.wait(lock, [&] { return failure_ || (queue_.empty() && !busy_); });
    if (failure_) {
        std::rethrow_exception(failure_);
    }
}

void book_feed::loop() {
    std::unique_lock lock(m_);
    for (;;) {
        has_work_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        // Stopping wins over queued entries, so the destructor waits for one booking at most.
        if (stopping_ || failure_) {
            return;
        }
        entry e = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        std::exception_ptr failed;
        try {
            day_.add(e.time, e.session_start, e.outcome);
        } catch (...) {
            failed = std::current_exception();
        }
        // The outcome is freed here, off the engine's thread.
        e = entry{};
        lock.lock();
        busy_ = false;
        failure_ = failed;
        has_room_.notify_one();
    }
}

}  // namespace tickmere::scorecard

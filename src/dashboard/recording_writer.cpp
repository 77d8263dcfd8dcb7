/*
 * Moves recording off the caller's thread: append() queues a page and returns, and a single worker
 * thread takes pages in order and writes them. The mutex guards the queue and flags but is
 * released during the write, so callers don't wait for the disk.
 */
#include "dashboard/recording_writer.h"

#include <exception>
#include <iostream>
#include <utility>

#include "recording/recording_file.h"

namespace tickmere::dashboard {

// The thread may enter run() at once, so every member run() uses must be declared before thread_.
recording_writer::recording_writer(std::unique_ptr<recording::recorder> recorder)
    : recorder_(std::move(recorder)), thread_([this] { run(); }) {}

// Blocks until the queued pages have been written, since run() returns only on an empty queue.
recording_writer::~recording_writer() {
    {
        const std::lock_guard lock(m_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void recording_writer::append(std::string page_text, time_point time) {
    {
        const std::lock_guard lock(m_);
        queue_.emplace_back(std::move(page_text), time);
    }
    wake_.notify_all();
}

bool recording_writer::busy() const {
    const std::lock_guard lock(m_);
    return writing_ || !queue_.empty();
}

void recording_writer::set_keep_days(int days) {
    const std::lock_guard lock(m_);
    keep_days_ = days;
}

void recording_writer::run() {
    std::unique_lock lock(m_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) {
            return;  // stopping, with every page written
        }
        auto [text, time] = std::move(queue_.front());
        queue_.pop_front();
        // Set under the same lock as the pop, so busy() can't report idle between the two.
        writing_ = true;
        // A new setting waits for the next page and is passed on once; zero means none is pending.
        if (keep_days_ > 0) {
            recorder_->set_keep_days(std::exchange(keep_days_, 0));
        }
        lock.unlock();
        std::string failure;
        try {
            recorder_->append(text, time);
        } catch (const std::exception& e) {
            failure = e.what();
        } catch (...) {
            failure = "unknown error";
        }
        if (!failure.empty()) {
            // One write, so the line never mixes with another thread's.
            const std::string line = "Recording save error: " + failure + "\n";
            std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
            std::cout.flush();
        }
        text = std::string();  // freed here, not with the lock held
        lock.lock();
        writing_ = false;
    }
}

}  // namespace tickmere::dashboard

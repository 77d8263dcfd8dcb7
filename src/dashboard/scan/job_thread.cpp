/*
 * Runs queued jobs one at a time on a private thread and posts what they return as queued events
 * to a QObject on the creating thread. m_ guards waiting_, running_ and stopping_, and is released
 * while a job works. Tokens share one flag across their copies, so a cancel reaches a job that is
 * waiting, running or already posted.
 */
#include "dashboard/scan/job_thread.h"

#include <QCoreApplication>
#include <QThread>

namespace tickmere::dashboard {

std::string failure_text(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

job_thread::job_thread(at_exit policy)
    : policy_(policy), mailbox_(std::make_unique<QObject>()), thread_([this] { loop(); }) {}

job_thread::~job_thread() {
    {
        std::lock_guard lock(m_);
        stopping_ = true;
        if (policy_ == at_exit::cancel) {
            for (const job& j : waiting_) {
                j.token.cancel();
            }
            waiting_.clear();
            if (running_) {
                running_->cancel();
            }
        }
    }
    wake_.notify_all();
    // The mailbox must outlive the thread, which may still post to it until the join returns.
    // Resetting it then discards undelivered events, whose lambdas hold this.
    thread_.join();
    mailbox_.reset();
}

cancel_token job_thread::run(std::function<void(const cancel_token&)> work) {
    job j;
    j.work = [token = j.token, work = std::move(work)]() -> std::function<void()> {
        try {
            work(token);
        } catch (...) {
            // Nobody waits for this job's outcome.
        }
        return {};
    };
    cancel_token token = j.token;
    push(std::move(j));
    return token;
}

void job_thread::push(job j) {
    Q_ASSERT(QThread::currentThread() == mailbox_->thread());
    ++unfinished_;
    {
        std::lock_guard lock(m_);
        waiting_.push_back(std::move(j));
    }
    wake_.notify_one();
}

void job_thread::cancel_all() {
    std::lock_guard lock(m_);
    for (const job& j : waiting_) {
        j.token.cancel();
    }
    // Dropped jobs never reach deliver(), so they are uncounted here. With one running and two
    // waiting, the count goes from 3 to 1, and the running job's delivery brings it to 0.
    unfinished_ -= static_cast<int>(waiting_.size());
    waiting_.clear();
    if (running_) {
        running_->cancel();
    }
}

void job_thread::post_back(const cancel_token& token, std::function<void()> fn) {
    std::lock_guard lock(m_);
    QMetaObject::invokeMethod(
        mailbox_.get(),
        [token, fn = std::move(fn)] {
            if (!token.cancelled()) {
                fn();
            }
        },
        Qt::QueuedConnection);
}

void job_thread::deliver(const cancel_token& token, std::function<void()> fn) {
    // Under the lock, so the destructor cannot take the mailbox away between the check of
    // stopping_ by the caller and the post.
    QMetaObject::invokeMethod(
        mailbox_.get(),
        [this, token, fn = std::move(fn)] {
            // Counted down even when the result is empty or cancelled, or busy() would stay true.
            --unfinished_;
            if (fn && !token.cancelled()) {
                fn();
            }
        },
        Qt::QueuedConnection);
}

void job_thread::loop() {
    std::unique_lock lock(m_);
    for (;;) {
        // Stopping alone does not end the loop: under finish_queued it keeps taking jobs until the
        // queue is empty.
        wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return;  // stopping, and nothing left to run
        }
        job next = std::move(waiting_.front());
        waiting_.pop_front();
        running_ = next.token;
        // A job may call post_back(), which locks m_ itself and would deadlock if it were still
        // held.
        lock.unlock();

        std::function<void()> result;
        if (!next.token.cancelled()) {
            result = next.work();
        }
        // The job's captures are freed here, on this thread, not on the window's.
        next.work = nullptr;

        lock.lock();
        running_.reset();
        if (stopping_ && policy_ == at_exit::cancel) {
            return;
        }
        deliver(next.token, std::move(result));
    }
}

}  // namespace tickmere::dashboard

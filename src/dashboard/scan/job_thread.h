#pragma once
// Work that takes time runs here, never on the window's thread: one thread per job_thread, jobs
// one after another in the order they were given (so one writer keeps its appends in order).
// A job's result is handed to a function on the window's thread, unless the job's context object
// is gone or the job was cancelled by then. The thread is always joined: a job is told to give
// up through its cancel token, and the destructor waits for it.
#include <QObject>
#include <QPointer>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>

namespace tickmere::dashboard {

// What a job's failure says: the exception's what(), or "unknown error" for one that is not a
// std::exception.
std::string failure_text(const std::exception_ptr& failure);

// Set when a job should give up: it was cancelled, or its job_thread is going.
class cancel_token {
  public:
    cancel_token() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
    bool cancelled() const { return flag_->load(std::memory_order_relaxed); }
    void cancel() const { flag_->store(true, std::memory_order_relaxed); }
    // For code that polls a flag itself (a download's abandon, the 52-week run).
    const std::atomic<bool>& flag() const { return *flag_; }

  private:
    std::shared_ptr<std::atomic<bool>> flag_;
};

// What a job that gives a value ends with: the value, or the failure it threw.
template <class T>
struct job_outcome {
    std::optional<T> value;
    std::exception_ptr failure;
};

class job_thread {
  public:
    // What the destructor does with jobs not yet run: run them all (stores whose data must not
    // be lost), or cancel every job and drop the waiting ones (downloads, computations).
    enum class at_exit { finish_queued, cancel };

    // Made on the window's thread; results are delivered there.
    explicit job_thread(at_exit policy);
    ~job_thread();
    job_thread(const job_thread&) = delete;
    job_thread& operator=(const job_thread&) = delete;

    // Runs work(token) on the thread. Then, on the window's thread and only while context lives
    // and the token is not cancelled, done(job_outcome<R>) for a work that returns R, or
    // done(std::exception_ptr) for one that returns nothing (null when it did not throw).
    template <class Work, class Done>
    cancel_token run(QObject* context, Work work, Done done);
    // A job with nothing to hand back; what it throws is dropped.
    cancel_token run(std::function<void(const cancel_token&)> work);

    // From a job: fn runs on the window's thread, unless token is cancelled by then.
    void post_back(const cancel_token& token, std::function<void()> fn);

    // Cancels every job given so far; waiting ones are dropped.
    void cancel_all();
    // From run() until its done was called or skipped, for any job.
    bool busy() const { return unfinished_.load() > 0; }

  private:
    struct job {
        cancel_token token;
        // Runs the work and returns what is to be run on the window's thread (may be empty).
        std::function<std::function<void()>()> work;
    };
    void push(job j);
    void loop();
    void deliver(const cancel_token& token, std::function<void()> fn);

    const at_exit policy_;
    // Lives on the window's thread; results are posted to it, and what is still undelivered
    // when it goes is dropped with it.
    std::unique_ptr<QObject> mailbox_;
    std::mutex m_;
    std::condition_variable wake_;
    std::deque<job> waiting_;
    std::optional<cancel_token> running_;
    bool stopping_ = false;
    std::atomic<int> unfinished_{0};
    std::thread thread_;  // last: started once everything it reads exists
};

template <class Work, class Done>
cancel_token job_thread::run(QObject* context, Work work, Done done) {
    using result = std::invoke_result_t<Work&, const cancel_token&>;
    job j;
    j.work = [token = j.token, work = std::move(work), done = std::move(done),
              guard = QPointer<QObject>(context)]() mutable -> std::function<void()> {
        if constexpr (std::is_void_v<result>) {
            std::exception_ptr failure;
            try {
                work(token);
            } catch (...) {
                failure = std::current_exception();
            }
            return [done = std::move(done), guard = std::move(guard), failure]() mutable {
                if (guard) {
                    done(failure);
                }
            };
        } else {
            auto outcome = std::make_shared<job_outcome<result>>();
            try {
                outcome->value.emplace(work(token));
            } catch (...) {
                outcome->failure = std::current_exception();
            }
            return [done = std::move(done), guard = std::move(guard), outcome]() mutable {
                if (guard) {
                    done(std::move(*outcome));
                }
            };
        }
    };
    cancel_token token = j.token;
    push(std::move(j));
    return token;
}

}  // namespace tickmere::dashboard

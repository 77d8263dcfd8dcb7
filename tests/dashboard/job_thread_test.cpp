// The background-job helper on its own: order, delivery on the window's thread to a context
// that may be gone, cancelling, and what each exit policy does with the jobs not yet run.
#include <QObject>
#include <QTest>
#include <QThread>
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dashboard/scan/job_thread.h"

namespace tickmere::dashboard {
namespace {

// Holds the thread until released, so tests can queue jobs behind a running one.
struct gate {
    // Both flags only ever go from false to true, so a gate holds one job once; a later hold needs
    // a fresh gate.
    std::atomic<bool> open{false};
    std::atomic<bool> entered{false};
    // Runs on the job thread. A cancelled token also ends the wait, so a gate that is never opened
    // cannot hold up a thread being cancelled.
    void wait_here(const cancel_token& token) {
        entered = true;
        while (!open && !token.cancelled()) {
            QThread::msleep(1);
        }
    }
    // Blocks the calling thread without running its event loop, so results already queued for it
    // stay undelivered meanwhile. It has no time limit: the job must be able to start.
    void wait_until_entered() const {
        while (!entered) {
            QThread::msleep(1);
        }
    }
};

TEST(job_thread, runs_jobs_in_order_off_the_window_thread_and_delivers_on_it) {
    QObject context;
    QThread* const window = QThread::currentThread();
    std::vector<int> ran;  // written only by the job thread until the results are in
    std::vector<std::string> delivered;
    std::atomic<bool> off_thread{true};
    {
        job_thread jobs(job_thread::at_exit::cancel);
        for (int i = 0; i < 5; ++i) {
            jobs.run(
                &context,
                [&, i](const cancel_token&) {
                    // Keeps false once any job has run on the window's thread; a later good job
                    // cannot hide it.
                    off_thread = off_thread && QThread::currentThread() != window;
                    ran.push_back(i);
                    return std::to_string(i);
                },
                [&](job_outcome<std::string> o) {
                    EXPECT_EQ(QThread::currentThread(), window);
                    delivered.push_back(*o.value);
                });
        }
        jobs.run(
            &context, [](const cancel_token&) { throw std::runtime_error("disk full"); },
            [&](const std::exception_ptr& failure) {
                // A failed assertion leaves only this callback, not the test; the missing "failed"
                // entry then also breaks the final comparison.
                ASSERT_TRUE(failure);
                EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
                delivered.emplace_back("failed");
            });
        EXPECT_TRUE(delivered.empty());  // only from the event loop
        // Holds however fast the thread is only if a job counts as busy until its result is
        // handled on this thread, where no event has run yet.
        EXPECT_TRUE(jobs.busy());
        // Waiting runs the event loop, which makes the deliveries. It must happen inside the
        // block, as the cancel policy may drop jobs still queued when it ends.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !jobs.busy(); }, 5000));
    }
    EXPECT_TRUE(off_thread);
    EXPECT_EQ(ran, (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(delivered, (std::vector<std::string>{"0", "1", "2", "3", "4", "failed"}));
}

TEST(job_thread, a_gone_context_or_a_cancelled_job_gets_nothing) {
    // Both gates are declared before jobs and so are destroyed after it, since a job may still be
    // waiting at one.
    gate g;
    gate second;
    job_thread jobs(job_thread::at_exit::cancel);
    int delivered = 0;
    std::atomic<int> ran{0};
    auto context = std::make_unique<QObject>();
    QObject kept;
    jobs.run(
        &kept, [&](const cancel_token& t) { g.wait_here(t); },
        [&](const std::exception_ptr&) { ++delivered; });
    // With the first job held at the gate, the next two are sure to be still queued when one is
    // cancelled and the other loses its context.
    g.wait_until_entered();
    jobs.run(
        context.get(), [&](const cancel_token&) { ++ran; },
        [&](const std::exception_ptr&) { ++delivered; });
    const cancel_token dropped = jobs.run(
        &kept, [&](const cancel_token&) { ++ran; },
        [&](const std::exception_ptr&) { ++delivered; });
    dropped.cancel();
    context.reset();
    g.open = true;
    // The finished job reports back; the one whose context went ran but delivers nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jobs.busy(); }, 5000));
    // One delivery from the gated job, which does not count itself in ran; one run from the job
    // whose context went. The dropped job adds to neither.
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(ran, 1);

    // cancel_all: the running job is told, the waiting one is dropped unrun.
    const cancel_token running = jobs.run(
        &kept, [&](const cancel_token& t) { second.wait_here(t); },
        [&](const std::exception_ptr&) { ++delivered; });
    // The first gate is already open and would let this job straight through, hence the second
    // one.
    second.wait_until_entered();
    jobs.run(
        &kept, [&](const cancel_token&) { ++ran; },
        [&](const std::exception_ptr&) { ++delivered; });
    jobs.cancel_all();
    EXPECT_TRUE(running.cancelled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jobs.busy(); }, 5000));
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(ran, 1);
}

TEST(job_thread, on_exit_queued_stores_are_written_and_downloads_given_up) {
    QObject context;
    std::vector<int> written;
    bool delivered = false;
    {
        gate g;  // outlives the thread that waits at it
        job_thread writer(job_thread::at_exit::finish_queued);
        writer.run([&](const cancel_token& t) { g.wait_here(t); });
        g.wait_until_entered();
        for (int i = 0; i < 3; ++i) {
            // Needs no lock: the jobs run one after another on the writer's thread, and written is
            // read only after that thread is joined.
            writer.run([&, i](const cancel_token&) { written.push_back(i); });
        }
        g.open = true;
    }
    // Joined, with everything it was handed done.
    EXPECT_EQ(written, (std::vector<int>{0, 1, 2}));

    std::atomic<bool> saw_cancel{false};
    int later = 0;
    {
        gate g;
        job_thread downloads(job_thread::at_exit::cancel);
        downloads.run(
            &context,
            [&](const cancel_token& t) {
                g.wait_here(t);
                // Nothing opens this gate, so the job gets here only once leaving the block has
                // cancelled its token.
                saw_cancel = t.cancelled();
            },
            [&](const std::exception_ptr&) { delivered = true; });
        downloads.run([&](const cancel_token&) { ++later; });
        // Without this the block could end before the first job started, and saw_cancel might stay
        // false.
        g.wait_until_entered();
    }
    EXPECT_TRUE(saw_cancel);
    EXPECT_EQ(later, 0);
    // Runs the event loop for a while, so that a delivery wrongly left in the queue would show up.
    QTest::qWait(20);
    EXPECT_FALSE(delivered);
}

TEST(job_thread, reports_from_a_job_arrive_until_it_is_cancelled) {
    gate g;
    std::vector<int> seen;
    job_thread jobs(job_thread::at_exit::cancel);
    const cancel_token token = jobs.run([&](const cancel_token& t) {
        jobs.post_back(t, [&] { seen.push_back(1); });
        g.wait_here(t);
        jobs.post_back(t, [&] { seen.push_back(2); });
    });
    g.wait_until_entered();
    // The gate is still closed, so the first report has to arrive while its job is running.
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() == 1; }, 5000));
    // This alone releases the job, so its second report is always posted under a cancelled token
    // and must not arrive.
    token.cancel();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !jobs.busy(); }, 5000));
    QTest::qWait(10);
    EXPECT_EQ(seen, std::vector<int>{1});
}

}  // namespace
}  // namespace tickmere::dashboard

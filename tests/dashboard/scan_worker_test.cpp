// The scan worker on its own: the fetch runs off the receiver's thread, its end comes back
// through the receiver's event loop, one fetch at a time, and destruction abandons and joins.
#include <QObject>
#include <QTest>
#include <QThread>
#include <atomic>
#include <stdexcept>

#include <gtest/gtest.h>

#include "dashboard/scan/scan_worker.h"

namespace tickmere::dashboard {
namespace {

// Hands start() a fetch lambda, which runs on another thread, and a handler lambda for its
// fetch_outcome. Flags the fetch writes are atomic, while the handler writes plain variables
// because it runs on the test's own thread. Outcomes arrive only while events are processed, so
// each check on a delivery comes after qWaitFor or qWait. The one-row table built here lets a test
// recognise its own result on the other side.
market_watch::market_watch_table one_row(const std::string& symbol) {
    market_watch::market_watch_table t;
    t.rows.push_back({symbol, 1.0, 0.0, 1, 1, {}});
    return t;
}

TEST(scan_worker, fetches_off_the_thread_and_delivers_through_the_event_loop) {
    QObject receiver;
    scan_worker worker(&receiver);
    std::atomic<bool> fetched_on_own_thread{false};
    QThread* const main_thread = QThread::currentThread();
    std::vector<fetch_outcome> ends;
    QThread* delivered_on = nullptr;

    ASSERT_TRUE(worker.start(
        [&](const std::atomic<bool>&) {
            fetched_on_own_thread = QThread::currentThread() != main_thread;
            return fetch_result{one_row("AAA"), "<page>"};
        },
        [&](fetch_outcome o) {
            delivered_on = QThread::currentThread();
            ends.push_back(std::move(o));
        }));
    // Delivered only from the event loop, never from inside start().
    EXPECT_TRUE(ends.empty());
    // The wait runs the event loop, which lets the handler run, and gives up after 5000 ms instead
    // of hanging if nothing arrives.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !ends.empty(); }, 5000));
    EXPECT_TRUE(fetched_on_own_thread);
    EXPECT_EQ(delivered_on, main_thread);
    ASSERT_TRUE(ends[0].result);
    EXPECT_EQ(ends[0].result->table.rows.at(0).symbol, "AAA");
    EXPECT_EQ(ends[0].result->page_text, "<page>");
    // The worker has to be idle once its handler has run, because the same object takes another
    // start() below.
    EXPECT_FALSE(worker.busy());

    // A failure comes back as the exception the fetch threw.
    ASSERT_TRUE(worker.start(
        [](const std::atomic<bool>&) -> fetch_result { throw std::runtime_error("no portal"); },
        [&](fetch_outcome o) { ends.push_back(std::move(o)); }));
    // The first outcome stays in the vector, so the second delivery makes the size 2 and sits at
    // index 1.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends.size() == 2; }, 5000));
    EXPECT_FALSE(ends[1].result);
    ASSERT_TRUE(ends[1].failure);
    EXPECT_THROW(std::rethrow_exception(ends[1].failure), std::runtime_error);
}

TEST(scan_worker, refuses_a_second_fetch_while_one_is_in_flight) {
    QObject receiver;
    scan_worker worker(&receiver);
    // Holds the first fetch open until the test lets go, so the second start() is sure to meet a
    // running fetch and not race with its end.
    std::atomic<bool> release{false};
    int ends = 0;
    ASSERT_TRUE(worker.start(
        [&](const std::atomic<bool>&) {
            while (!release) {
                QThread::msleep(1);
            }
            return fetch_result{};
        },
        [&](const fetch_outcome&) { ++ends; }));
    EXPECT_TRUE(worker.busy());
    // The refused handler would raise the same counter, so running it by mistake would show as 2.
    EXPECT_FALSE(worker.start([](const std::atomic<bool>&) { return fetch_result{}; },
                              [&](const fetch_outcome&) { ++ends; }));
    release = true;
    ASSERT_TRUE(QTest::qWaitFor([&] { return ends == 1; }, 5000));
    // Another 20 ms of event processing gives a stray second delivery the chance to arrive before
    // the count is checked again.
    QTest::qWait(20);
    EXPECT_EQ(ends, 1);
}

TEST(scan_worker, destruction_abandons_the_fetch_joins_and_delivers_nothing) {
    QObject receiver;
    // Declared outside the block because the fetch writes it while the worker is being destroyed
    // and the test reads it afterwards.
    std::atomic<bool> saw_abandon{false};
    bool delivered = false;
    {
        scan_worker worker(&receiver);
        std::atomic<bool> started{false};
        ASSERT_TRUE(worker.start(
            [&](const std::atomic<bool>& abandon) {
                started = true;
                while (!abandon) {
                    QThread::msleep(1);
                }
                saw_abandon = true;
                return fetch_result{};
            },
            [&](const fetch_outcome&) { delivered = true; }));
        // Without this wait the worker could be destroyed before the fetch had begun. It also puts
        // the fetch past its only write to started, which goes out of scope before the worker
        // does.
        while (!started) {
            QThread::msleep(1);
        }
    }
    // Joined: the fetch has ended before the destructor returned.
    EXPECT_TRUE(saw_abandon);
    // The receiver is still alive here, so an outcome left in its event queue would be delivered
    // now and set the flag.
    QTest::qWait(20);
    EXPECT_FALSE(delivered);
}

}  // namespace
}  // namespace tickmere::dashboard

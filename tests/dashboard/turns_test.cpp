// Pieces posted by several owners at once run one per turn of the event loop, in order, with
// the events a piece posts and the timers that are due in between; a piece whose owner is gone
// is skipped; a piece that runs the event loop inside (a modal window) does not hold up the ones
// after it.
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dashboard/window/turns.h"

namespace tickmere::dashboard {
namespace {

bool all_run() {
    return QTest::qWaitFor([] { return turns::idle(); }, 2000);
}

TEST(turns_test, pieces_of_several_owners_take_turns_with_what_they_post_and_due_timers) {
    QObject a;
    QObject b;
    std::string ran;
    // A timer that is always due, as the probe of a stall or a ticker would be.
    int ticks = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(0);
    std::vector<int> ticks_at_piece;
    const auto piece = [&](const char* name) {
        return [&, name] {
            ticks_at_piece.push_back(ticks);
            ran += name;
            // What a piece posts (a paint, say) comes before the next piece.
            QMetaObject::invokeMethod(
                &a, [&ran] { ran += "+ "; }, Qt::QueuedConnection);
        };
    };
    turns::post(&a, piece("a1"));
    turns::post(&b, [&, first = piece("b1")] {
        first();
        // Posted from inside a piece: after the pieces already waiting.
        turns::post(&b, piece("b2"));
    });
    turns::post(&a, piece("a2"));
    ASSERT_TRUE(all_run());
    QTest::qWait(20);
    EXPECT_EQ(ran, "a1+ b1+ a2+ b2+ ");
    ASSERT_EQ(ticks_at_piece.size(), 4U);
    for (std::size_t i = 1; i < ticks_at_piece.size(); ++i) {
        EXPECT_GT(ticks_at_piece[i], ticks_at_piece[i - 1]) << "no timer between pieces " << i;
    }
}

TEST(turns_test, a_piece_whose_owner_is_gone_is_skipped) {
    auto gone = std::make_unique<QObject>();
    QObject kept;
    std::string ran;
    turns::post(gone.get(), [&] { ran += "gone "; });
    turns::post(gone.get(), [&] { ran += "gone "; });
    turns::post(&kept, [&] { ran += "kept "; });
    gone.reset();
    ASSERT_TRUE(all_run());
    EXPECT_EQ(ran, "kept ");
}

TEST(turns_test, pieces_go_on_while_one_runs_the_event_loop_inside) {
    QObject owner;
    bool second_ran = false;
    bool first_done = false;
    turns::post(&owner, [&] {
        // As a modal window does: the loop runs until the later piece has run.
        QEventLoop inner;
        QObject::connect(&owner, &QObject::objectNameChanged, &inner, &QEventLoop::quit);
        QTimer::singleShot(1000, &inner, &QEventLoop::quit);  // fails instead of hanging
        if (!second_ran) {
            inner.exec();
        }
        first_done = true;
    });
    turns::post(&owner, [&] {
        second_ran = true;
        owner.setObjectName(QStringLiteral("second ran"));
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return first_done; }, 2000));
    EXPECT_TRUE(second_ran);
    EXPECT_TRUE(turns::idle());
}

}  // namespace
}  // namespace tickmere::dashboard

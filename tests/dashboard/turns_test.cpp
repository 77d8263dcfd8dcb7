// Pieces posted by several owners at once run one per pass of the event loop, in order; a piece
// whose owner is gone is skipped; a piece that runs the event loop inside (a modal window) does
// not hold up the ones after it.
#include <QCoreApplication>
#include <QEventLoop>
#include <QObject>
#include <QTest>
#include <QTimer>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "dashboard/turns.h"

namespace tickmere::dashboard {
namespace {

// One pass: every event posted before it, none posted during it.
void one_pass() {
    QCoreApplication::sendPostedEvents();
}

TEST(turns_test, pieces_of_several_owners_run_one_per_pass_in_order) {
    QObject a;
    QObject b;
    std::string ran;
    turns::post(&a, [&] { ran += "a1 "; });
    turns::post(&b, [&] {
        ran += "b1 ";
        // Posted from inside a piece: after the pieces already waiting.
        turns::post(&b, [&] { ran += "b2 "; });
    });
    turns::post(&a, [&] { ran += "a2 "; });
    const char* const after_pass[] = {"a1 ", "a1 b1 ", "a1 b1 a2 ", "a1 b1 a2 b2 "};
    for (const char* expected : after_pass) {
        one_pass();
        EXPECT_EQ(ran, expected);
    }
    EXPECT_TRUE(turns::idle());
    one_pass();
    EXPECT_EQ(ran, "a1 b1 a2 b2 ");
}

TEST(turns_test, a_piece_whose_owner_is_gone_is_skipped_without_costing_a_pass) {
    auto gone = std::make_unique<QObject>();
    QObject kept;
    std::string ran;
    turns::post(gone.get(), [&] { ran += "gone "; });
    turns::post(gone.get(), [&] { ran += "gone "; });
    turns::post(&kept, [&] { ran += "kept "; });
    gone.reset();
    one_pass();
    EXPECT_EQ(ran, "kept ");
    EXPECT_TRUE(turns::idle());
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

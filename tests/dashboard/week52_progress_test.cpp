// The full update's progress bar and Cancel in the real main window: the values and the time
// left follow the run page by page (its pauses gated by the test, the window's clock fixed), and
// Cancel stops after the page in flight with its records kept and the footer printed.
#include <QApplication>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

#include <gtest/gtest.h>

#include "dashboard/scan/scan_cycle.h"
#include "dashboard/scan/week52_tools.h"
#include "dashboard/window/main_window.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

struct progress_case {
    std::size_t done;
    std::size_t total;
    std::chrono::milliseconds elapsed;
    const char* text;
};

class progress_text : public ::testing::TestWithParam<progress_case> {};

TEST_P(progress_text, gives_the_count_and_the_time_left) {
    const progress_case& c = GetParam();
    EXPECT_EQ(update_progress_text(c.done, c.total, c.elapsed).toStdString(), c.text);
}

const progress_case progress_cases[] = {
    // Before the first page only the pauses are known: 5 × 0.35 s.
    {0, 6, 0ms, "0 / 6 · about 0:02 left"},
    {1, 6, 4s, "1 / 6 · about 0:20 left"},
    {2, 6, 10s, "2 / 6 · about 0:20 left"},
    {30, 1000, 45s, "30 / 1000 · about 24:15 left"},
    {999, 1000, 1499ms, "999 / 1000 · about 0:00 left"},
    {6, 6, 9s, "6 / 6 · about 0:00 left"},
    {0, 1, 0ms, "0 / 1 · about 0:00 left"},
};
INSTANTIATE_TEST_SUITE_P(cases, progress_text, ::testing::ValuesIn(progress_cases));

// Lets the run past one pause at a time.
struct pause_steps {
    std::mutex m;
    std::condition_variable cv;
    int permits = 0;
    void wait() {
        std::unique_lock lock(m);
        cv.wait(lock, [this] { return permits > 0; });
        --permits;
    }
    void allow(int n) {
        {
            std::lock_guard lock(m);
            permits += n;
        }
        cv.notify_all();
    }
};

class week52_progress : public ::testing::Test, public dashboard_test {
  protected:
    week52_progress() : dashboard_test(6) {}
    void SetUp() override {
        root = std::make_unique<main_window>();
        root->build(clk);
        root->cycle().toggle_refresh();
        root->start();
        ASSERT_TRUE(test_fixture::wait_for_scans(*root));
        update_52week_database::update_options options;
        options.sleep = [s = steps](std::chrono::milliseconds) { s->wait(); };
        options.request_timeout = 2s;
        root->week52().set_update_options(options);
        bar = child<QProgressBar>(root.get(), "update_progress_bar");
        cancel = child<QPushButton>(root.get(), "update_cancel_button");
        holder = child<QFrame>(root.get(), "update_progress_frame");
        message_boxes::take_shown();
    }
    void TearDown() override {
        steps->allow(1000);
        root.reset();
    }
    bool wait_value(int v) {
        return QTest::qWaitFor([&] { return bar->value() == v && holder->isVisible(); }, 20000);
    }

    std::shared_ptr<pause_steps> steps = std::make_shared<pause_steps>();
    std::unique_ptr<main_window> root;
    QProgressBar* bar = nullptr;
    QPushButton* cancel = nullptr;
    QFrame* holder = nullptr;
};

TEST_F(week52_progress, bar_follows_each_page_with_the_time_left_and_hides_at_the_end) {
    EXPECT_FALSE(holder->isVisible());
    message_boxes::push_answer(true);
    root->week52().update_52week_database_from_dashboard();
    message_boxes::take_shown();  // the question
    ASSERT_TRUE(wait_value(0));
    const int n = bar->maximum();
    ASSERT_EQ(n, 6);
    EXPECT_EQ(bar->text().toStdString(), "0 / 6 · about 0:02 left");
    EXPECT_TRUE(cancel->isEnabled());

    // Each page and its pause take 4 s of the window's clock.
    const char* texts[] = {"",
                           "1 / 6 · about 0:20 left",
                           "2 / 6 · about 0:16 left",
                           "3 / 6 · about 0:12 left",
                           "4 / 6 · about 0:08 left",
                           "5 / 6 · about 0:04 left"};
    // The last page is followed by the end at once; the bar is not waited for there.
    for (int i = 1; i < n - 1; ++i) {
        clk.advance(4s);
        steps->allow(1);
        ASSERT_TRUE(wait_value(i)) << i;
        EXPECT_EQ(bar->text().toStdString(), texts[i]);
    }
    // For the documentation's picture of the bar (scripts/screenshot sets the file).
    if (const QByteArray path = qgetenv("TICKMERE_PROGRESS_SCREEN"); !path.isEmpty()) {
        QApplication::processEvents();
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(
            QString::fromLocal8Bit(path), "PNG"));
    }
    steps->allow(1);  // the last symbol has no pause
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->week52().update_running(); }, 20000));
    EXPECT_FALSE(holder->isVisible());
    // The box, then the scan after it (whose breakout pop-up the new highs may bring).
    const auto boxes = message_boxes::take_shown();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes[0].title, QStringLiteral("52W Update Complete"));
}

TEST_F(week52_progress,
       cancel_stops_after_the_page_in_flight_keeps_its_records_and_prints_the_footer) {
    console_capture console;
    message_boxes::push_answer(true);
    root->week52().update_52week_database_from_dashboard();
    message_boxes::take_shown();  // the question
    steps->allow(2);
    ASSERT_TRUE(wait_value(2));
    const int scans_before = root->cycle().scans_started();
    // The third page is read and its pause waits: cancel, then let it go.
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_FALSE(cancel->isEnabled());
    steps->allow(1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->week52().update_running(); }, 20000));

    // Asks nothing and tells nothing: no box of the update's own (the scan after it may pop up
    // breakouts); the store reloaded and a scan run.
    for (const auto& box : message_boxes::take_shown()) {
        EXPECT_EQ(box.title.indexOf(QStringLiteral("52W")), -1) << box.title.toStdString();
    }
    EXPECT_FALSE(holder->isVisible());
    ASSERT_TRUE(test_fixture::wait_for_scans(*root));
    EXPECT_EQ(root->cycle().scans_started(), scans_before + 1);
    auto* button = child<QPushButton>(root.get(), "update_52week_button");
    EXPECT_TRUE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Update 52W Data"));

    const auto stored = breakout_52week::load_cache();
    EXPECT_EQ(stored.size(), 3u);
    EXPECT_EQ(root->highs().size(), 3u);
    const auto lines = console.lines();
    const auto has = [&](const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    };
    EXPECT_TRUE(has("52-WEEK DATABASE UPDATE COMPLETED"));
    EXPECT_TRUE(has("Symbols processed: 3"));
    EXPECT_TRUE(has("Total records saved: 3"));
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("[4/"), std::string::npos) << l;
    }
}

}  // namespace
}  // namespace tickmere::dashboard

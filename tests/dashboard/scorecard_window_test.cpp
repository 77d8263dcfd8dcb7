// The Signal Scorecard window over the recordings the window itself made.
// Posts from the worker go through Qt's event queue, which an uninstrumented Qt makes
// ThreadSanitizer report, so this suite stays out of the ThreadSanitizer run.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTableWidget>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/text_format.h"
#include "dashboard/dashboard_fixture.h"
#include "dashboard/edge_chart.h"
#include "dashboard/main_window.h"
#include "dashboard/message_boxes.h"
#include "dashboard/scan_cycle.h"
#include "dashboard/scorecard_window.h"
#include "recording/recording_file.h"
#include "scorecard/scorecard.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

class scorecard_window_test : public ::testing::Test, public dashboard_test {
  protected:
    scorecard_window_test() : dashboard_test(150) {}

    void run_scans(main_window& root, int scans) {
        root.cycle().toggle_refresh();
        console_capture quiet;
        root.start();
        EXPECT_TRUE(wait_for_scans(root));
        for (int scan = 2; scan <= scans; ++scan) {
            message_boxes::take_shown();
            clk.advance(30s);
            root.cycle().refresh_table();
            EXPECT_TRUE(wait_for_scans(root));
        }
        message_boxes::take_shown();
    }

    // Waits, with the event loop running, for the window's computation to be shown.
    static bool wait_computed(scorecard_window* w) {
        QSignalSpy done(w, &scorecard_window::computed);
        return !w->computing() || done.wait(60000);
    }
};

std::vector<std::string> table_row(QTableWidget* t, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < t->columnCount(); ++c) {
        out.push_back(t->item(row, c)->text().toStdString());
    }
    return out;
}

TEST_F(scorecard_window_test, view_menu_opens_todays_scorecard_computed_off_the_window_thread) {
    auto root = std::make_unique<main_window>();
    root->build(clk);
    run_scans(*root, 40);
    // A past day: the same pages under an earlier day's name.
    const std::string today = text_format::date(to_local(clk.now()));
    const auto folder = app_paths::recordings_folder();
    // scripts/screenshot-scorecard shows simulated days, each with the store it was scanned by.
    const char* sample = std::getenv("TICKMERE_SCORECARD_ROOT");
    if (sample != nullptr) {
        const auto from = std::filesystem::path(sample) / "recordings";
        for (const auto& day : recording::recorded_days(from)) {
            std::filesystem::copy_file(from / (day + ".tmrec"), folder / (day + ".tmrec"));
        }
    }
    if (!std::filesystem::exists(folder / "2025-03-07.tmrec")) {
        std::filesystem::copy_file(folder / (today + ".tmrec"), folder / "2025-03-07.tmrec");
    }

    child<QAction>(root.get(), "action_signal_scorecard")->trigger();
    auto* w = root->findChild<scorecard_window*>(QStringLiteral("scorecard_window"));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle().toStdString(), "Signal Scorecard");
    auto* days = child<QComboBox>(w, "scorecard_day_box");
    ASSERT_GE(days->count(), 4);
    EXPECT_EQ(days->itemText(0).toStdString(), "Today so far (" + today + ")");
    EXPECT_EQ(days->itemText(1).toStdString(), "Last 5 sessions");
    EXPECT_EQ(days->itemText(2).toStdString(), "Last 20 sessions");
    const int past = days->findText(QStringLiteral("2025-03-07"));
    ASSERT_GE(past, 3);
    ASSERT_TRUE(wait_computed(w));

    auto* table = child<QTableWidget>(w, "scorecard_table");
    const auto store = scorecard::load_store(std::nullopt, folder / (today + ".tmrec"));
    const auto expected = scorecard::cells(scorecard::score({folder / (today + ".tmrec")}, store));
    ASSERT_EQ(table->rowCount(), static_cast<int>(expected.size()));
    for (int r = 0; r < table->rowCount(); ++r) {
        EXPECT_EQ(table_row(table, r), expected[static_cast<std::size_t>(r)]) << r;
    }
    auto* progress = child<QProgressBar>(w, "scorecard_progress");
    EXPECT_EQ(progress->value(), progress->maximum());
    const std::string summary = child<QLabel>(w, "scorecard_summary")->text().toStdString();
    EXPECT_NE(summary.find("40 pages scored"), std::string::npos) << summary;
    // Today is not over: the window says how far its figures go.
    EXPECT_NE(
        summary.find(
            "today so far, up to " +
            text_format::time_24h(to_local(clk.now() - std::chrono::seconds(1))).substr(0, 3)),
        std::string::npos)
        << summary;
    auto* per_day = child<QTableWidget>(w, "scorecard_days_table");
    ASSERT_EQ(per_day->rowCount(), 1);
    EXPECT_EQ(per_day->item(0, 1)->text().toStdString(), "40");
    EXPECT_EQ(per_day->item(0, per_day->columnCount() - 1)->text().toStdString(), "its own");

    // A second trigger raises the open window instead of opening another.
    child<QAction>(root.get(), "action_signal_scorecard")->trigger();
    EXPECT_EQ(root->findChildren<scorecard_window*>().size(), 1);

    // The past day, chosen while nothing runs, then twice in a row: the last choice wins.
    days->setCurrentIndex(past);
    w->compute();
    w->compute();
    ASSERT_TRUE(wait_computed(w));
    if (sample == nullptr) {
        EXPECT_EQ(table_row(table, 0), expected[0]);
    }
    EXPECT_EQ(child<QLabel>(w, "scorecard_summary")->text().toStdString().rfind("2025-03-07:", 0),
              0u);

    // The last sessions: every day's counts, oldest first, and the edge chart drawn.
    days->setCurrentIndex(1);
    w->compute();
    ASSERT_TRUE(wait_computed(w));
    const int listed = sample != nullptr ? 5 : 2;
    ASSERT_EQ(per_day->rowCount(), listed);
    EXPECT_EQ(per_day->item(listed - 1, 0)->text().toStdString(), today);
    const auto& points = child<edge_chart>(w, "scorecard_edge_chart")->points();
    ASSERT_EQ(points.size(), scorecard::event_names.size());
    EXPECT_TRUE(points[static_cast<std::size_t>(scorecard::event_kind::top10)][0].has_value());

    // A computation cancelled at once leaves no figures and says so.
    w->compute();
    child<QPushButton>(w, "scorecard_cancel_button")->click();
    EXPECT_FALSE(w->computing());
    EXPECT_EQ(child<QLabel>(w, "scorecard_summary")->text().toStdString(), "Cancelled.");
    EXPECT_EQ(table->rowCount(), 0);
    if (sample != nullptr) {
        // The picture: every simulated day and today's short one.
        days->setCurrentIndex(2);
        w->compute();
        ASSERT_TRUE(wait_computed(w));
        EXPECT_EQ(per_day->rowCount(), 6);
    }
    if (const char* shot = std::getenv("TICKMERE_SCREENSHOT")) {
        QTest::qWait(500);
        QGuiApplication::primaryScreen()->grabWindow(0).save(QString::fromLocal8Bit(shot));
    }
    w->close();
}

TEST_F(scorecard_window_test, says_so_when_there_is_no_recording_yet) {
    scorecard_window w(folder.path() / "no-recordings", clk);
    EXPECT_FALSE(w.computing());
    EXPECT_EQ(child<QTableWidget>(&w, "scorecard_table")->rowCount(), 0);
    EXPECT_EQ(child<QLabel>(&w, "scorecard_summary")->text().toStdString(),
              "No recordings yet: every scan from now on is recorded.");
}

}  // namespace
}  // namespace tickmere::dashboard

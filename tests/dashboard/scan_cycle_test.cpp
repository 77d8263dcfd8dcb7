// The scan cycle in the real main window against the simulated portal: status texts, the one
// pending timed scan, pause and resume, failures, the consumers' order and the two stores.
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <atomic>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "dashboard/panels/notification_log.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/main_window.h"
#include "dashboard/window/ui_style.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

// Runs scans through a real main window and compares what comes out: the status line, the table,
// the daily log file and the printed lines. SetUp builds the window on the fixture's clock, then
// start() or click() sets a scan going and waits for its end, so the checks after them read a
// settled state. Two kinds of time are in play: clk is moved by hand and gives the times shown and
// the history's due time, while the pending scan's timer runs in real milliseconds. Tests that
// replace the fetch or a consumer do so before the first scan.
class scan_cycle_test : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override { root.build(clk); }
    scan_cycle& cycle() { return root.cycle(); }
    QLabel* status() { return root.status_label(); }
    QString status_colour() { return ui_style::text_colour(status()).name(); }
    // The fixed date holds because the tests move clk by minutes only, so the day never changes
    // under them.
    std::filesystem::path log_file() { return app_paths::log_folder() / "2025-03-10.csv"; }
    // Counts newline characters, so a last line without its line end would not be counted. One
    // scan gives 101: the column line and 100 rows.
    std::size_t log_lines() {
        const auto text = tickmere::test::read_file(log_file());
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    }
    // A click and the scan it starts, to its end.
    void click(const char* button) {
        // Pausing also goes through here although it starts no scan, so the wait has to succeed
        // when nothing is running.
        child<QPushButton>(&root, button)->click();
        EXPECT_TRUE(wait_for_scans(root));
    }
    void start() {
        root.start();
        EXPECT_TRUE(wait_for_scans(root));
    }

    // As a member of the derived class, the window is created after the fixture bases and
    // destroyed before them.
    main_window root;
};

TEST_F(scan_cycle_test, first_scan_goes_online_feeds_both_stores_and_schedules_the_next) {
    console_capture console;
    start();
    EXPECT_EQ(status()->text(), QStringLiteral("Connection: Online - Monitoring Top 100 | Full "
                                               "150 | Last Refresh: 10:00:00 AM"));
    EXPECT_EQ(status_colour(), ui_style::colour(QStringLiteral("green")).name());
    // The Top rows stop at 100 while the full market keeps all 150. The log takes the Top rows,
    // otherwise it would have 151 lines below.
    EXPECT_EQ(root.last_scan().latest_rows.size(), 100u);
    EXPECT_EQ(root.last_scan().all_market_rows.size(), 150u);
    EXPECT_EQ(root.table().model()->rowCount(), 100);
    EXPECT_EQ(log_lines(), 101u);  // column line and the Top rows
    EXPECT_EQ(console.texts(console_log::topic::history_saved),
              std::vector<std::string>{"History saved: 10:00:00"});
    EXPECT_TRUE(cycle().scan_pending());
    // The interval is 30 s of real time, so this allows up to one second between scheduling and
    // the check.
    EXPECT_GT(cycle().pending_remaining_ms(), 29000);
}

TEST_F(scan_cycle_test, few_rows_show_their_own_top_count) {
    cycle().set_fetch([] {
        auto table = market_watch::get_market_watch(DOWNLOAD_LIMIT);
        // With 37 rows, fewer than the Top limit of 100, both numbers in the line must be 37.
        table.rows.resize(37);
        return table;
    });
    start();
    EXPECT_TRUE(status()->text().startsWith(
        QStringLiteral("Connection: Online - Monitoring Top 37 | Full 37 |")));
}

TEST_F(scan_cycle_test, status_line_is_drawn_before_the_download) {
    std::atomic<int> painted_count{0};
    // The filter sees each paint event before the label handles it, and returning false lets the
    // label still draw. The cast to QLabel holds because the filter is installed on the status
    // label alone. The counter is atomic since the fetch reads it on the worker, while the list of
    // texts stays with the window's thread.
    struct paint_recorder : QObject {
        std::atomic<int>& count;
        std::vector<QString> painted;
        explicit paint_recorder(std::atomic<int>& c) : count(c) {}
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint) {
                painted.push_back(static_cast<QLabel*>(o)->text());
                ++count;
            }
            return false;
        }
    } recorder(painted_count);
    // Handles events left over from building the window, so the first text recorded belongs to the
    // scan.
    QApplication::processEvents();
    status()->installEventFilter(&recorder);
    // Stays -1 if the fetch never runs, which tells that case from 0, a request sent before any
    // paint.
    std::atomic<int> painted_when_sent{-1};
    cycle().set_fetch([&] {
        // The worker reads only the count the window's thread had written before it started.
        painted_when_sent = painted_count.load();
        return market_watch::get_market_watch(DOWNLOAD_LIMIT);
    });
    // Calls the window directly, because the start() helper also waits, and a paint made during
    // that wait would hide a late one.
    root.start();
    // The request goes out after the paint, not at the next turn of the event loop.
    ASSERT_FALSE(recorder.painted.empty());
    EXPECT_EQ(recorder.painted.front(), QStringLiteral("Connection: Scanning Top 100..."));
    ASSERT_TRUE(wait_for_scans(root));
    status()->removeEventFilter(&recorder);
    EXPECT_GE(painted_when_sent.load(), 1);
}

TEST_F(scan_cycle_test, status_line_is_laid_out_for_every_text_it_paints) {
    // Each paint: is the whole text inside the label, and the label centred in its column?
    struct layout_watch : QObject {
        std::vector<std::string> faults;
        bool eventFilter(QObject* o, QEvent* e) override {
            auto* label = static_cast<QLabel*>(o);
            if (e->type() == QEvent::Paint) {
                // Integer halves can differ by a pixel when a width is odd, hence the tolerance of
                // 1. A width below the size hint would cut the text off.
                const int centre = label->x() + label->width() / 2;
                const int column_centre = label->parentWidget()->width() / 2;
                if (label->width() < label->sizeHint().width() ||
                    std::abs(centre - column_centre) > 1) {
                    faults.push_back(label->text().toStdString());
                }
            }
            return false;
        }
    } watch;
    QApplication::processEvents();
    status()->installEventFilter(&watch);
    start();  // short, long, then a longer error text
    portal.set_fault("*", portal_sim::server::fault::of_status(503));
    click("refresh_button");
    portal.clear_faults();
    click("refresh_button");
    status()->removeEventFilter(&watch);
    // Comparing with an empty list, not just testing for emptiness, makes a failure print the
    // texts that were badly laid out.
    EXPECT_EQ(watch.faults, std::vector<std::string>{});
}

TEST_F(scan_cycle_test, manual_scan_replaces_the_pending_one) {
    // Short enough to wait for, yet longer than each 250 ms pause below, so no timed scan comes
    // before the manual one.
    cycle().set_refresh_interval(400ms);
    start();
    QTest::qWait(250);
    const int before = cycle().scans_started();
    click("refresh_button");
    // After the 250 ms wait the old timer had at most 150 ms left, so more than 300 ms can only
    // come from a new one.
    EXPECT_EQ(cycle().scans_started(), before + 1);
    // The old timer would have fired 400 ms after the first scan; the new one runs from now.
    EXPECT_GT(cycle().pending_remaining_ms(), 300);
    // Now at least 500 ms have passed since the first scan, beyond the old timer's 400 ms, but the
    // new timer is not yet due. A surviving old timer would show as an extra scan.
    QTest::qWait(250);
    EXPECT_EQ(cycle().scans_started(), before + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return cycle().scans_started() == before + 2; }, 2000))
        << "scans started: " << cycle().scans_started();
    ASSERT_TRUE(wait_for_scans(root));
    EXPECT_TRUE(cycle().scan_pending());
}

TEST_F(scan_cycle_test, pause_stops_scheduling_and_resume_scans_at_once) {
    start();
    auto* toggle = child<QPushButton>(&root, "refresh_toggle_button");
    EXPECT_EQ(toggle->text(), QStringLiteral("Pause Auto Refresh"));

    click("refresh_toggle_button");
    EXPECT_EQ(toggle->text(), QStringLiteral("Resume Auto Refresh"));
    EXPECT_FALSE(cycle().scan_pending());

    // A manual scan still runs while paused, but it must not bring the timed scans back.
    click("refresh_button");
    EXPECT_EQ(cycle().scans_started(), 2);
    EXPECT_FALSE(cycle().scan_pending());

    // Resuming starts the third scan itself instead of waiting out an interval, and that scan
    // schedules the next.
    click("refresh_toggle_button");
    EXPECT_EQ(toggle->text(), QStringLiteral("Pause Auto Refresh"));
    EXPECT_EQ(cycle().scans_started(), 3);
    EXPECT_TRUE(cycle().scan_pending());
}

TEST_F(scan_cycle_test, failed_download_keeps_the_last_scan_and_turns_the_line_red) {
    start();
    // Sizes taken after a good scan. The failed one must add no log rows and no notifications, and
    // must leave the shown rows alone.
    const auto rows_before = root.last_scan().latest_rows.size();
    const auto log_before = log_lines();
    const auto notifications_before = root.log().history().entries().size();

    portal_sim::server::fault f;
    f.what = portal_sim::server::fault::kind::status;
    f.status = 503;
    portal.set_fault("*", f);
    clk.advance(30s);
    click("refresh_button");

    EXPECT_EQ(status()->text(), QStringLiteral("Connection: The exchange portal answered with an "
                                               "error (HTTP 503) \u2014 retrying every 30 s"));
    EXPECT_TRUE(status()->toolTip().startsWith(QStringLiteral("HTTP 503 Service Unavailable")))
        << status()->toolTip().toStdString();
    EXPECT_EQ(status_colour(), ui_style::colour(QStringLiteral("red")).name());
    EXPECT_EQ(root.last_scan().latest_rows.size(), rows_before);
    EXPECT_EQ(root.table().model()->rowCount(), 100);
    EXPECT_EQ(log_lines(), log_before);
    EXPECT_EQ(root.log().history().entries().size(), notifications_before);
    // A failure keeps the timer going, as the line's "retrying every 30 s" promises.
    EXPECT_TRUE(cycle().scan_pending());

    portal.clear_faults();
    click("refresh_button");
    EXPECT_TRUE(status()->text().startsWith(QStringLiteral("Connection: Online")));
}

TEST_F(scan_cycle_test, consumers_run_in_their_fixed_order_and_from_momentum_on_after_both_stores) {
    std::vector<std::string> calls;
    // Filled from the last slot to the first: the cycle's order must not follow registration.
    for (int i = static_cast<int>(display_consumer_names.size()) - 1; i >= 0; --i) {
        // The slot number is also the index into the names, so both must keep the same order. It
        // is captured by value because the loop variable changes after registration.
        cycle().set_consumer(static_cast<display_consumer>(i), [&, i](const scan_outcome&) {
            calls.emplace_back(display_consumer_names[static_cast<std::size_t>(i)]);
            // The stores are written on the writer meanwhile; the momentum panel reads the
            // history, so it and every later step wait for them.
            if (i >= static_cast<int>(display_consumer::momentum)) {
                EXPECT_TRUE(std::filesystem::exists(log_file()));
                EXPECT_TRUE(std::filesystem::exists(app_paths::history_db_file()));
            }
        });
    }
    start();
    // Exact equality also catches a consumer that was skipped or called twice.
    EXPECT_EQ(calls, std::vector<std::string>(display_consumer_names.begin(),
                                              display_consumer_names.end()));
}

TEST_F(scan_cycle_test, failing_consumer_prints_one_line_and_the_scan_goes_on) {
    bool later_ran = false;
    // The printed line joins the slot's name with the exception's text. The exception must stop
    // neither the other consumer nor the scheduling of the next scan.
    cycle().set_consumer(display_consumer::momentum,
                         [](const scan_outcome&) { throw std::runtime_error("no momentum"); });
    cycle().set_consumer(display_consumer::counters,
                         [&](const scan_outcome&) { later_ran = true; });
    console_capture console;
    start();
    EXPECT_EQ(console.texts(console_log::topic::display_error),
              std::vector<std::string>{"Display update error (momentum): no momentum"});
    EXPECT_TRUE(later_ran);
    EXPECT_TRUE(cycle().scan_pending());
}

TEST_F(scan_cycle_test, scan_requested_during_a_scan_runs_once_afterwards) {
    int depth = 0;
    int max_depth = 0;
    int popups = 0;
    cycle().set_consumer(display_consumer::breakout_popup, [&](const scan_outcome&) {
        // Depth rises on entry and falls on exit, so a scan started inside this consumer would
        // bring the maximum to 2.
        max_depth = std::max(max_depth, ++depth);
        // Only the first scan asks for more, otherwise each follow-up would request another one
        // without end.
        if (++popups == 1) {
            // As a finished 52-week update would, twice while the pop-up waits.
            cycle().refresh_table();
            cycle().refresh_table();
            EXPECT_EQ(cycle().scans_started(), 1);
            EXPECT_FALSE(cycle().scan_pending());
        }
        --depth;
    });
    start();
    // Two requests made during one scan merge into a single follow-up: 1 + 1 scans, not 3.
    EXPECT_EQ(cycle().scans_started(), 2);
    EXPECT_EQ(popups, 2);
    EXPECT_EQ(max_depth, 1);
    EXPECT_TRUE(cycle().scan_pending());
}

TEST_F(scan_cycle_test, history_every_five_minutes_and_store_failures_print_their_lines) {
    console_capture console;
    start();                  // 10:00:00 saved
    // This scan comes at 10:04:59, one second short. The next, at exactly five minutes, does save,
    // so the limit itself counts as due.
    clk.advance(4min + 59s);  // not yet due
    click("refresh_button");
    clk.advance(1s);  // 10:05:00 due
    click("refresh_button");
    EXPECT_EQ(console.texts(console_log::topic::history_saved),
              (std::vector<std::string>{"History saved: 10:00:00", "History saved: 10:05:00"}));

    // A folder where the files belong: both stores fail, the history is retried next scan.
    std::filesystem::remove(log_file());
    std::filesystem::create_directory(log_file());
    std::filesystem::remove(app_paths::history_db_file());
    std::filesystem::create_directory(app_paths::history_db_file());
    // 10:10:00 makes the history due again, so both stores are tried and each prints one line. The
    // status stays online because the download itself succeeded.
    clk.advance(5min);
    click("refresh_button");
    EXPECT_EQ(console.texts(console_log::topic::daily_log_error).size(), 1u);
    EXPECT_EQ(console.texts(console_log::topic::history_error).size(), 1u);
    EXPECT_TRUE(status()->text().startsWith(QStringLiteral("Connection: Online")));
    EXPECT_EQ(root.table().model()->rowCount(), 100);

    // Removes the empty folder so that the database can be created again. The log's path stays
    // blocked, so only the history recovers.
    std::filesystem::remove(app_paths::history_db_file());
    clk.advance(30s);
    click("refresh_button");
    // Just 30 s after the failed try the save happens, so a failure does not count as a save: the
    // five minutes still run from 10:05:00.
    EXPECT_EQ(console.texts(console_log::topic::history_saved).back(), "History saved: 10:10:30");
}

}  // namespace
}  // namespace tickmere::dashboard

// The real window while the simulated portal holds the market-watch answer: the window keeps
// answering, what the user does during the download behaves as it does between scans, and two
// downloads of the market watch never overlap.
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/main_window.h"
#include "dashboard/window/status_text.h"
#include "dashboard/window/ui_style.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;
using record = portal_sim::server::request_record;

class held_download_test : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override {
        root = new main_window;
        root->build(clk);
    }
    void TearDown() override { delete root.data(); }

    std::vector<record> market_watch_requests() const {
        std::vector<record> out;
        for (const auto& r : portal.requests()) {
            if (r.path == "/market-watch") {
                out.push_back(r);
            }
        }
        return out;
    }
    // A first good scan, then every later market-watch answer held this long.
    void first_scan_then_hold(std::chrono::milliseconds hold) {
        root->start();
        ASSERT_TRUE(wait_for_scans(*root));
        ASSERT_EQ(root->last_scan().latest_rows.size(), 100u);
        portal.clear_requests();
        portal.set_market_watch_delay(hold);
    }
    // Starts a scan and returns once its request is held at the portal.
    void start_held_scan() {
        const std::size_t before = market_watch_requests().size();
        clk.advance(5min);
        child<QPushButton>(root, "refresh_button")->click();
        ASSERT_TRUE(QTest::qWaitFor([&] { return market_watch_requests().size() > before; }));
        ASSERT_TRUE(root->cycle().downloading());
    }
    std::string status_text() const { return root->status_label()->text().toStdString(); }
    std::string log_text() const {
        return tickmere::test::read_file(app_paths::log_folder() / "2025-03-10.csv");
    }

    QPointer<main_window> root;
};

TEST_F(held_download_test, close_request_is_answered_at_once_and_yes_abandons_the_download) {
    // Held far longer than any wait below: only an abandoned download lets the window go.
    portal.set_market_watch_delay(60s);
    console_capture console;
    root->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !market_watch_requests().empty(); }));

    message_boxes::push_answer(false);
    root->close();
    const auto asked = message_boxes::take_shown();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, QStringLiteral("Exit Scanner"));
    EXPECT_TRUE(root->cycle().downloading());
    EXPECT_EQ(status_text(), "Connection: Scanning Top 100...");

    message_boxes::push_answer(true);
    root->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.isNull(); }, 10000));
    // The scan never reached its stores and the reader printed nothing.
    EXPECT_FALSE(std::filesystem::exists(app_paths::log_folder() / "2025-03-10.csv"));
    EXPECT_FALSE(std::filesystem::exists(app_paths::history_db_file()));
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
    EXPECT_EQ(market_watch_requests().size(), 1u);
}

TEST_F(held_download_test, pause_during_a_download_keeps_its_result_and_schedules_nothing) {
    first_scan_then_hold(800ms);
    start_held_scan();
    child<QPushButton>(root, "refresh_toggle_button")->click();
    EXPECT_FALSE(root->cycle().auto_refresh());
    ASSERT_TRUE(wait_for_scans(*root));

    // Paused, and the line says so, with the time of the scan the pause kept.
    EXPECT_EQ(status_text(), "Connection: Paused - Last Refresh: 10:05:00 AM");
    EXPECT_EQ(ui_style::text_colour(root->status_label()).name(),
              ui_style::colour(QString::fromLatin1(ui_style::palette::status_paused)).name());
    EXPECT_NE(log_text().find("10:05:00,"), std::string::npos);
    EXPECT_FALSE(root->cycle().scan_pending());
    EXPECT_EQ(root->cycle().scans_started(), 2);
}

TEST_F(held_download_test, f5_during_a_download_runs_once_after_it_and_never_overlaps) {
    first_scan_then_hold(600ms);
    start_held_scan();
    // The window answers meanwhile: the search filters the rows of the last scan.
    auto* search = child<QLineEdit>(root, "search_entry");
    const std::string symbol = root->last_scan().latest_rows.at(0).symbol;
    QTest::keyClicks(search, QString::fromStdString(symbol));
    EXPECT_LT(root->table().model()->rowCount(), 100);
    EXPECT_GE(root->table().model()->rowCount(), 1);
    search->clear();
    for (int i = 0; i < 3; ++i) {
        QTest::keyClick(search, Qt::Key_F5);
    }
    EXPECT_EQ(root->cycle().scans_started(), 2);
    ASSERT_TRUE(wait_for_scans(*root));

    EXPECT_EQ(root->cycle().scans_started(), 3);
    EXPECT_TRUE(root->cycle().scan_pending());
    const auto requests = market_watch_requests();
    ASSERT_EQ(requests.size(), 2u);
    for (std::size_t i = 1; i < requests.size(); ++i) {
        EXPECT_GE(requests[i].received, requests[i - 1].answered) << "request " << i;
    }
}

// A failed or timed-out download after the user paused, searched and asked for a scan: the
// status line turns red and nothing else of the last good scan changes.
struct failure_case {
    const char* name;
    std::function<void(portal_sim::server&)> make;
    const char* error_start;
};

class held_download_failure : public held_download_test,
                              public ::testing::WithParamInterface<failure_case> {};

TEST_P(held_download_failure, changes_only_the_status_line) {
    root->cycle().set_fetch([this](const std::atomic<bool>& abandon) {
        market_watch::download_limits limits{400ms, 10s};
        limits.abandon = &abandon;
        return fetch_result{
            market_watch::get_market_watch_from(portal.base_url(), DOWNLOAD_LIMIT, limits), {}};
    });
    // Held, but inside the reader's 400 ms wait for data.
    first_scan_then_hold(250ms);
    const std::string log_before = log_text();
    const auto rows_before = root->last_scan().latest_rows.size();
    const auto first_symbol = root->last_scan().latest_rows.at(0).symbol;
    GetParam().make(portal);

    start_held_scan();
    child<QPushButton>(root, "refresh_toggle_button")->click();
    QTest::keyClick(child<QLineEdit>(root, "search_entry"), Qt::Key_F5);
    ASSERT_TRUE(wait_for_scans(*root));

    EXPECT_EQ(root->cycle().scans_started(), 3);  // the F5 scan ran after the held one
    // Paused by the toggle: the line does not promise a retry; the client's text is the tip.
    EXPECT_TRUE(status_text().ends_with(" \u2014 auto refresh paused")) << status_text();
    EXPECT_TRUE(root->status_label()->toolTip().toStdString().starts_with(GetParam().error_start))
        << root->status_label()->toolTip().toStdString();
    EXPECT_EQ(ui_style::text_colour(root->status_label()).name(),
              ui_style::colour(QStringLiteral("red")).name());
    EXPECT_EQ(log_text(), log_before);
    EXPECT_EQ(root->last_scan().latest_rows.size(), rows_before);
    EXPECT_EQ(root->last_scan().latest_rows.at(0).symbol, first_symbol);
    EXPECT_EQ(root->table().model()->rowCount(), 100);
    EXPECT_FALSE(root->cycle().scan_pending());
}

INSTANTIATE_TEST_SUITE_P(
    during_user_actions, held_download_failure,
    ::testing::Values(failure_case{"error_status",
                                   [](portal_sim::server& p) {
                                       p.set_fault("/market-watch",
                                                   portal_sim::server::fault::of_status(503));
                                   },
                                   "HTTP 503 Service Unavailable for url: "},
                      // Held longer than the 400 ms wait for data: the reader gives up.
                      failure_case{"time_out",
                                   [](portal_sim::server& p) { p.set_market_watch_delay(3s); },
                                   "Read timed out: no data for 400 ms for url: "}),
    [](const ::testing::TestParamInfo<failure_case>& info) {
        return std::string(info.param.name);
    });

}  // namespace
}  // namespace tickmere::dashboard

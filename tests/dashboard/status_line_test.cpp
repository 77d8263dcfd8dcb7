// What the status line and the stale mark say in the real window against the simulated portal:
// paused, a portal that stays down, a filter taken back; and the plain words for each failure.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

#include <gtest/gtest.h>

#include "dashboard/panels/intelligence_panels.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/main_window.h"
#include "dashboard/window/status_text.h"
#include "dashboard/window/ui_style.h"
#include "dashboard_fixture.h"
#include "scanner/http_client.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

// Drives a real main window against a simulated portal on a hand-moved clock, then reads back the
// label text, colour, tooltip and stale mark. Each window test starts from one finished scan at
// 10:00:00. From there it moves the clock, asks for a scan and waits for it, so each expected time
// or age is the sum of the steps so far. Portal faults persist between scans until cleared, which
// lets the data age build up. The last test needs no window and checks the wording functions
// directly.
class status_line_test : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override {
        root.build(clk);
        root.start();
        // A fatal failure here keeps the test body from running, so the tests can rely on a first
        // scan having ended.
        ASSERT_TRUE(wait_for_scans(root));
    }
    QString text() { return root.status_label()->text(); }
    // name() gives the colour as #rrggbb, so comparisons ignore alpha.
    QString colour() { return ui_style::text_colour(root.status_label()).name(); }
    QLabel* stale_mark() { return child<QLabel>(&root, "stale_mark"); }
    // The clock moves before the scan is asked for, so the scan carries the new time. A failed
    // ASSERT leaves only this helper; the calling test runs on.
    void scan_after(std::chrono::seconds wait) {
        clk.advance(wait);
        root.cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(root));
    }
    void portal_down() {
        portal_sim::server::fault f;
        f.what = portal_sim::server::fault::kind::status;
        f.status = 503;
        // The fault holds for every later scan until clear_faults(), and its status number
        // reappears in the label as HTTP 503.
        portal.set_fault("*", f);
    }

    main_window root;
};

TEST_F(status_line_test, paused_says_so_in_its_own_colour_with_the_last_refresh) {
    root.cycle().toggle_refresh();
    // Pausing starts from the 10:00:00 scan, so that time is still shown.
    EXPECT_EQ(text(), QStringLiteral("Connection: Paused - Last Refresh: 10:00:00 AM"));
    EXPECT_EQ(colour(),
              ui_style::colour(QString::fromLatin1(ui_style::palette::status_paused)).name());
    // A scan asked for while paused moves the time on and keeps the word.
    scan_after(45s);
    EXPECT_EQ(text(), QStringLiteral("Connection: Paused - Last Refresh: 10:00:45 AM"));
    child<QPushButton>(&root, "refresh_toggle_button")->click();
    // Waits before reading the label, so that a scan begun by resuming has ended.
    ASSERT_TRUE(wait_for_scans(root));
    EXPECT_TRUE(text().startsWith(QStringLiteral("Connection: Online - Monitoring Top 100")))
        << text().toStdString();
    EXPECT_EQ(colour(), ui_style::colour(QStringLiteral("green")).name());
}

TEST_F(status_line_test, a_portal_down_past_two_intervals_shows_the_data_age_and_a_stale_mark) {
    portal_down();
    scan_after(30s);
    EXPECT_EQ(text(), QStringLiteral("Connection: The exchange portal answered with an error "
                                     "(HTTP 503) \u2014 retrying every 30 s"));
    EXPECT_FALSE(stale_mark()->isVisible());  // 30 s old: not yet stale
    scan_after(30s);
    EXPECT_FALSE(stale_mark()->isVisible());  // exactly two intervals
    scan_after(30s);
    // The data is now 90 s old, past the 60 s of two intervals. Ages round down to whole minutes,
    // so 90 s reads as 1 min.
    EXPECT_EQ(text(),
              QStringLiteral("Connection: The exchange portal answered with an error "
                             "(HTTP 503) \u2014 Data 1 min old \u2014 retrying every 30 s"));
    // isVisible() is true only when the parents are shown too, so this also needs the window on
    // screen.
    EXPECT_TRUE(stale_mark()->isVisible());
    EXPECT_EQ(stale_mark()->text(), QStringLiteral("\u26A0 Stale: data 1 min old"));
    // On the table, in its corner, over the rows it marks.
    const QRect area = root.table().view()->viewport()->rect();
    EXPECT_TRUE(area.contains(stale_mark()->geometry()));
    EXPECT_TRUE(root.status_label()->toolTip().contains(QStringLiteral("HTTP 503")));
    // Three failed scans have moved the clock to 10:01:30, yet the last good time stays at
    // 10:00:00.
    EXPECT_TRUE(
        root.status_label()->toolTip().endsWith(QStringLiteral("Last good scan: 10:00:00 AM")));
    scan_after(150s);
    // 90 s plus 150 s is 240 s, exactly 4 min.
    EXPECT_EQ(stale_mark()->text(), QStringLiteral("\u26A0 Stale: data 4 min old"));

    portal.clear_faults();
    scan_after(30s);
    // One good scan is enough to clear the mark, the tooltip and the error text together.
    EXPECT_FALSE(stale_mark()->isVisible());
    EXPECT_TRUE(root.status_label()->toolTip().isEmpty());
    EXPECT_TRUE(text().startsWith(QStringLiteral("Connection: Online"))) << text().toStdString();
}

TEST_F(status_line_test, the_count_shown_is_always_the_rows_shown) {
    QPushButton* strong = root.intelligence().strong_count_button();
    QTest::mouseClick(strong, Qt::LeftButton);
    // Taken from the model after the click, because the number of matching rows depends on the
    // simulated market.
    const int shown = root.table().model()->rowCount();
    EXPECT_EQ(text(), QStringLiteral("Connection: Online - Showing %1 of 100").arg(shown));
    auto* filter = child<QComboBox>(&root, "filter_box");
    filter->setCurrentText(QStringLiteral("All"));
    EXPECT_EQ(root.table().model()->rowCount(), 100);
    EXPECT_TRUE(text().startsWith(QStringLiteral("Connection: Online - Monitoring Top 100")))
        << text().toStdString();
    // A scan while a filter is on keeps counting what the table shows.
    filter->setCurrentText(QStringLiteral("NEW"));
    scan_after(30s);
    // The row count is read again after the scan, since new data can change which rows pass the
    // filter.
    EXPECT_EQ(text(), QStringLiteral("Connection: Online - Showing %1 of 100")
                          .arg(root.table().model()->rowCount()));
}

TEST(status_text, failures_in_plain_words_and_data_ages) {
    struct failure_case {
        // An exception_ptr lets one table hold exceptions of unrelated types.
        std::exception_ptr failure;
        const char* plain;
    };
    // The first two rows share a type and differ only in message, so the wording must depend on
    // the message text as well. The last row is a plain runtime_error, which gets the
    // unreadable-page wording.
    const failure_case failures[] = {
        {std::make_exception_ptr(http_client::network_error(
             "Network error: Couldn't connect to server for url: http://127.0.0.1:9/market-watch")),
         "Cannot reach the exchange portal (connection refused)"},
        {std::make_exception_ptr(http_client::network_error(
             "Network error: Could not resolve host: dps.example for url: x")),
         "Cannot reach the exchange portal (address not found)"},
        {std::make_exception_ptr(http_client::timeout_error("Read timed out: no data for 15 s")),
         "The exchange portal did not answer in time"},
        {std::make_exception_ptr(http_client::http_error(502, "Bad Gateway", "http://x/")),
         "The exchange portal answered with an error (HTTP 502)"},
        {std::make_exception_ptr(std::runtime_error("Page nested too deeply")),
         "The exchange portal's page could not be read"},
    };
    for (const auto& c : failures) {
        const portal_failure f = describe_failure(c.failure);
        EXPECT_EQ(f.plain.toStdString(), c.plain);
        // The technical text only has to exist; its wording is left open.
        EXPECT_FALSE(f.technical.isEmpty());
    }
    EXPECT_EQ(age_text(45s), QStringLiteral("45 s"));
    // 179 s is one second short of 3 min, which pins rounding down.
    EXPECT_EQ(age_text(179s), QStringLiteral("2 min"));
    EXPECT_EQ(age_text(3h + 5min), QStringLiteral("3 h 5 min"));
}

}  // namespace
}  // namespace tickmere::dashboard

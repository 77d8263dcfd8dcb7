// The pages that once crashed, froze or bloated the application, served by the simulated portal
// to the real window. Each ends as the reader's mends say: a red retry line for a page past the
// parse bounds, a good scan for the ones whose odd rows or values are read safely. The window
// process's peak memory stays far below what the pages once took (12.6 GB); the time each scan
// took is recorded in the test's XML output, not asserted.
#include <sys/resource.h>

#include <QApplication>
#include <QLabel>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "core/text_format.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/my_stocks.h"
#include "dashboard/scan_cycle.h"
#include "dashboard/ui_style.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"

// Sanitizer allocators hold freed memory back on purpose, so the memory ceiling is not theirs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TICKMERE_HOSTILE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TICKMERE_HOSTILE_SANITIZED 1
#endif
#endif
#ifndef TICKMERE_HOSTILE_SANITIZED
#define TICKMERE_HOSTILE_SANITIZED 0
#endif

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

const portal_sim::hostile_page& hostile(const std::string& name) {
    static const std::vector<portal_sim::hostile_page> pages = portal_sim::hostile_pages();
    for (const auto& p : pages) {
        if (p.name == name) {
            return p;
        }
    }
    throw std::runtime_error("no hostile page " + name);
}

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // Linux gives KiB
}

class hostile_pages : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override {
        root.build(clk);
        root.start();
        ASSERT_TRUE(wait_for_scans(root));
        ASSERT_TRUE(status_text().starts_with("Connection: Online")) << status_text();
    }

    std::string status_text() { return root.status_label()->text().toStdString(); }
    QString status_colour() { return ui_style::text_colour(root.status_label()).name(); }

    // Serves the page in place of the model's and runs one scan through the window.
    void scan_with(const std::string& name) {
        const portal_sim::hostile_page& page = hostile(name);
        portal.set_fixture(page.path, page.body);
        const auto start = std::chrono::steady_clock::now();
        root.cycle().refresh_table();
        EXPECT_TRUE(wait_for_scans(root)) << name;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        RecordProperty(name + "_scan_ms", static_cast<int>(took.count()));
    }

    // For a look at the window: TICKMERE_SCREENSHOT_DIR=folder saves it as name.png.
    void screenshot(const char* name) {
        if (const char* dir = std::getenv("TICKMERE_SCREENSHOT_DIR")) {
            root.show();
            root.resize(root.screen()->size());
            QApplication::processEvents();
            root.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') +
                             QString::fromUtf8(name) + QStringLiteral(".png"));
        }
    }

    void expect_red(const std::string& error) {
        EXPECT_EQ(status_text(), "Connection: PSX Error - Retrying. " + error);
        EXPECT_EQ(status_colour(), ui_style::colour(QStringLiteral("red")).name());
    }

    main_window root;
};

TEST_F(hostile_pages, pages_nested_past_the_bound_end_in_the_red_line_and_the_next_scan_recovers) {
    for (const char* name : {"nested_spans", "nested_tables", "unclosed_divs"}) {
        scan_with(name);
        expect_red("Page nested too deeply");
        screenshot(name);
        EXPECT_TRUE(root.cycle().scan_pending()) << name;
        portal.clear_fixtures();
        root.cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(root));
        EXPECT_TRUE(status_text().starts_with("Connection: Online")) << name << status_text();
    }
    // A normal window test peaks near 50 MB; these pages once took 12.6 GB.
    if (!TICKMERE_HOSTILE_SANITIZED) {
        EXPECT_LT(peak_rss_mib(), 1024);
    }
}

TEST_F(hostile_pages, a_token_page_full_of_markers_is_read_once_and_the_refusal_shows) {
    // The remembered token goes stale, so the reader turns to the home page for a new one.
    portal.rotate_token();
    scan_with("repeated_token_marker");
    EXPECT_TRUE(status_text().starts_with("Connection: PSX Error - Retrying. HTTP 40"))
        << status_text();
    EXPECT_EQ(status_colour(), ui_style::colour(QStringLiteral("red")).name());
}

TEST_F(hostile_pages, over_long_symbols_are_skipped_with_one_console_line) {
    console_capture console;
    scan_with("long_symbols");
    EXPECT_EQ(
        console.lines_starting("Skipped "),
        std::vector<std::string>{"Skipped 100 rows whose symbol is longer than 64 characters"});
    EXPECT_EQ(status_text().substr(0, 42), "Connection: Online - Monitoring Top 0 | Fu");
    EXPECT_TRUE(root.last_scan().latest_rows.empty());
}

TEST_F(hostile_pages, values_beyond_a_double_read_as_zero_and_volumes_saturate) {
    scan_with("odd_values");
    ASSERT_EQ(root.last_scan().latest_rows.size(), 2u);
    const scan_row& top = root.last_scan().latest_rows[0];
    const scan_row& second = root.last_scan().latest_rows[1];
    EXPECT_EQ(top.symbol, "HUGE");
    EXPECT_EQ(top.current, 0.0);
    EXPECT_EQ(volume_text(top), "1,000,000,000,000,000");
    EXPECT_EQ(move_text(top), text_format::signed_percent(0.0));
    EXPECT_EQ(volume_text(second), "1,000,000,000,000,000");
}

TEST_F(hostile_pages, a_symbol_holding_markup_shows_as_its_text) {
    scan_with("markup_symbol");
    const std::string symbol = "<h1><font color=red>MARK</font></h1>";
    ASSERT_EQ(root.last_scan().latest_rows.size(), 1u);
    ASSERT_EQ(root.last_scan().latest_rows[0].symbol, symbol);
    root.show();
    QTableView* view = root.table().view();
    const QRect first = view->visualRect(root.table().model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first.center());
    QLabel* status = root.my_stocks().status();
    EXPECT_EQ(status->text().toStdString(), text_format::upper(symbol) + " added to My Stocks.");
    screenshot("markup_symbol");
    // Every label of the window shows its text as it is.
    for (QLabel* label : root.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

}  // namespace
}  // namespace tickmere::dashboard

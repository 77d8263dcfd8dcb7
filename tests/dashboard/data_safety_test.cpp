// What the real main window does so that ordinary accidents lose no data: an unreadable file
// kept aside and said so, and a history that goes on after the clock is set right.
#include <QApplication>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/my_stocks.h"
#include "dashboard/window/main_window.h"
#include "dashboard_fixture.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

class data_safety_test : public ::testing::Test, public dashboard_test {
  protected:
    main_window root;
};

TEST_F(data_safety_test, an_unreadable_my_stocks_file_is_kept_and_the_window_says_so_once) {
    app_paths::ensure_user_folders();
    const std::string original = "[\n  \"SYM1\",\n  \"SYM2\",\n]";
    test::write_file(app_paths::my_stocks_file(), original);
    root.build(clk);
    message_boxes::take_shown();
    console_capture console;

    root.my_stocks().add_my_stock(QStringLiteral("sym9"));
    root.my_stocks().add_my_stock(QStringLiteral("sym8"));
    QApplication::processEvents();

    const auto kept = console.lines_starting(app_paths::my_stocks_file().string());
    ASSERT_EQ(kept.size(), 1u) << "said once on the console";
    const std::string marker = " it was kept as ";
    const auto at = kept[0].find(marker);
    ASSERT_NE(at, std::string::npos) << kept[0];
    EXPECT_EQ(test::read_file(kept[0].substr(at + marker.size())), original);
    const auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u) << "said once in the window";
    EXPECT_EQ(shown[0].kind, message_boxes::box_kind::warning);
    EXPECT_EQ(shown[0].text.toStdString(), kept[0]);
    EXPECT_EQ(tickmere::my_stocks::load_my_stocks(app_paths::my_stocks_file()),
              (std::vector<std::string>{"SYM9", "SYM8"}));
}

TEST_F(data_safety_test, history_goes_on_after_a_clock_that_was_ahead_is_set_right) {
    clk.advance(24h);  // the machine's clock a day ahead at start
    root.build(clk);
    console_capture console;
    root.start();
    ASSERT_TRUE(wait_for_scans(root));
    clk.advance(30s);
    clk.advance(-24h);  // set right: a clock set back counts as due
    root.cycle().refresh_table();
    ASSERT_TRUE(wait_for_scans(root));
    clk.advance(4min);
    root.cycle().refresh_table();  // 4 min after the last save: not yet
    ASSERT_TRUE(wait_for_scans(root));
    clk.advance(1min);
    root.cycle().refresh_table();
    ASSERT_TRUE(wait_for_scans(root));
    EXPECT_EQ(console.lines_starting("History saved: "),
              (std::vector<std::string>{"History saved: 10:00:00", "History saved: 10:00:30",
                                        "History saved: 10:05:30"}));
}

}  // namespace
}  // namespace tickmere::dashboard

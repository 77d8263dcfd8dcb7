// The momentum panel over real history databases in a fresh data folder: filled, empty and broken.
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "core/clock.h"
#include "dashboard/momentum_panel.h"
#include "database/history_db.h"
#include "support/row_texts.h"
#include "support/test_support.h"

namespace tickmere::dashboard {
namespace {

// Drives a momentum panel through real widgets and checks the text it shows for a set of stored
// snapshots. Two plain tests check the mapping from period text to days and the layout of one
// entry. The fixture tests write snapshots at fixed times, start a query with
// update_weekly_momentum_panel and let the event loop run until the panel is no longer busy. Only
// then is the box text compared, because the answer arrives later than the call that asked for it.
// Widgets, clock and database path are shared between fixture and panel.
const std::string SEP = "━━━━━━━━━━━━━━━━━━━━";

// Fixes the year at 2025, so a snapshot time and the panel's clock differ by exactly what month,
// day, hour and minute say. The fields are local time, converted by from_local.
time_point at(int month, int day, int hour, int minute) {
    local_fields f;
    f.year = 2025;
    f.month = month;
    f.day = day;
    f.hour = hour;
    f.minute = minute;
    return from_local(f);
}

// Takes volume and signal as text and parses them, so a row in a test reads like a row on screen.
// Fields not set here keep their scan_row defaults.
scan_row history_row(int rank, const std::string& symbol, double price, const std::string& volume,
                     const std::string& signal) {
    scan_row r;
    r.rank = rank;
    r.symbol = symbol;
    r.current = price;
    r.volume = test_support::whole_of(volume);
    r.signal = test_support::signal_of(signal);
    return r;
}

using test::console_capture;

// Member order matters. The folder is constructed before db_file asks app_paths for its path, and
// the panel comes last, so it is destroyed before the widgets and the clock it was built with.
class momentum_panel_test : public ::testing::Test {
  protected:
    momentum_panel_test() {
        auto* layout = new QVBoxLayout(&root);
        widgets.momentum_header = new QFrame(&root);
        widgets.weekly_title = new QLabel(widgets.momentum_header);
        widgets.momentum_period_box = new QComboBox(widgets.momentum_header);
        widgets.weekly_box = new QTextEdit(&root);
        layout->addWidget(widgets.momentum_header);
        layout->addWidget(widgets.weekly_box);
        // Every window is counted back from this moment, 10 March 10:00. The snapshots of
        // write_history then lie 18 days, exactly 5 days and 5 minutes in the past, so 7 days
        // reach two of them and 30 days reach all three.
        clk.set(at(3, 10, 10, 0));
        panel = std::make_unique<momentum_panel>(widgets, clk, db_file);
    }

    // Three snapshots: one only a 30-day window reaches, then five days ago and just now.
    void write_history() {
        history_db::save_history_snapshot(db_file, {history_row(80, "DDD", 50.0, "1,000", "Weak")},
                                          at(2, 20, 10, 0));
        // Together with the next snapshot these rows give the expected figures: AAA goes from 10.0
        // to 10.5 (+5%) on 2.5 times the volume, BBB from 20.0 to 20.5 (+2.5%) at 246 / 100 =
        // 2.46, and CCC from 30.0 to 33.0 (+10%) at 40 / 1,000 = 0.04.
        history_db::save_history_snapshot(
            db_file,
            {history_row(5, "BBB", 20.0, "100", "Weak"),
             history_row(7, "CCC", 30.0, "1,000", "Weak"),
             history_row(40, "AAA", 10.0, "1,000,000", "Strong Watch")},
            at(3, 5, 10, 0));
        history_db::save_history_snapshot(
            db_file,
            {history_row(5, "BBB", 20.5, "246", "Weak"), history_row(7, "CCC", 33.0, "40", "Weak"),
             history_row(25, "AAA", 10.5, "2,500,000", "Watch"),
             history_row(80, "DDD", 60.0, "1,000", "Weak")},
            at(3, 10, 9, 55));
    }

    // Picks a period with the keyboard, as a user does, and waits for its answer.
    void pick(const QString& period) {
        QComboBox* box = widgets.momentum_period_box;
        const int target = box->findText(period);
        // Without this check an unknown period would leave target at -1, and the loop below would
        // press Up for an index the box never reaches. A failed assertion leaves only this helper,
        // not the calling test.
        ASSERT_GE(target, 0);
        while (box->currentIndex() != target) {
            QTest::keyClick(box, box->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
        }
        settle();
    }

    // The query runs off the window's thread; its answer is shown from the event loop.
    void settle() {
        // qWaitFor keeps processing events while it waits, which a plain sleep would not do, so
        // the answer can be delivered. After ten seconds it gives up and the assertion fails.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !panel->busy(); }, 10000));
    }
    void refresh() {
        panel->update_weekly_momentum_panel();
        settle();
    }

    std::string box_text() const { return widgets.weekly_box->toPlainText().toStdString(); }
    std::string title() const { return widgets.weekly_title->text().toStdString(); }

    tickmere::test::temp_folder folder;
    std::filesystem::path db_file = app_paths::history_db_file();
    clock clk;
    QWidget root;
    momentum_widgets widgets;
    std::unique_ptr<momentum_panel> panel;
};

// The match is exact. "5 Days" is not read as a number, and a different case or a leading space is
// enough to fall back to 7.
TEST(momentum_days, period_texts_map_to_days_and_anything_else_to_seven) {
    const struct {
        const char* text;
        int days;
    } cases[] = {{"3 Days", 3}, {"7 Days", 7}, {"2 Weeks", 14}, {"1 Month", 30},
                 {"", 7},       {"5 Days", 7}, {"1 month", 7},  {" 3 Days", 7}};
    for (const auto& c : cases) {
        EXPECT_EQ(momentum_days_for(c.text), c.days) << '"' << c.text << '"';
    }
}

// The values sit on rounding edges. 0.125 and 10.25 are exact in binary, so they are true ties and
// go to the even digit, giving 0.12 and 10.2, while 2.46 simply rounds up to 2.5. The price is not
// padded to two decimals but keeps at least one, so 12 shows as 12.0.
TEST(momentum_entry_text, gain_ratio_and_price_take_their_fixed_forms) {
    const struct {
        double gain;
        double ratio;
        double price;
        const char* second;
        const char* third;
    } cases[] = {
        {5.0, 2.46, 12.0, "   3D: +5.00% | Vol x2.5", "   Rank: 9 \u2192 4 | Price 12.0"},
        {0.125, 0.04, 1250.5, "   3D: +0.12% | Vol x0.0", "   Rank: 9 \u2192 4 | Price 1250.5"},
        {12.3456, 10.25, 0.1, "   3D: +12.35% | Vol x10.2", "   Rank: 9 \u2192 4 | Price 0.1"},
    };
    for (const auto& c : cases) {
        history_db::momentum_item item{"LUCK", c.gain, c.ratio, "9 \u2192 4", 61, c.price};
        EXPECT_EQ(momentum_entry(2, "3D", item), std::string("2. LUCK | Score 61\n") + c.second +
                                                     "\n" + c.third + "\n" + SEP + "\n");
    }
}

TEST_F(momentum_panel_test, starts_at_seven_days_with_the_plain_title_and_an_empty_box) {
    QComboBox* box = widgets.momentum_period_box;
    ASSERT_EQ(box->count(), 4);
    EXPECT_EQ(box->itemText(0), QStringLiteral("3 Days"));
    EXPECT_EQ(box->itemText(1), QStringLiteral("7 Days"));
    EXPECT_EQ(box->itemText(2), QStringLiteral("2 Weeks"));
    EXPECT_EQ(box->itemText(3), QStringLiteral("1 Month"));
    EXPECT_FALSE(box->isEditable());
    EXPECT_EQ(box->currentText(), QStringLiteral("7 Days"));
    EXPECT_EQ(panel->get_selected_momentum_days(), 7);
    EXPECT_EQ(title(), "\U0001F4C8 Momentum");
    EXPECT_EQ(box_text(), "");
    EXPECT_TRUE(widgets.weekly_box->isReadOnly());
    // Nothing is queried before the first refresh, so no database appears.
    EXPECT_FALSE(std::filesystem::exists(db_file));
}

TEST_F(momentum_panel_test, filled_history_lists_the_leaders_for_the_picked_period) {
    write_history();
    refresh();
    EXPECT_EQ(title(), "\U0001F4C8 7 Days Momentum");
    // The order follows the score, not the gain: AAA with +5% stands before CCC with +10%. DDD is
    // missing although the newest snapshot holds it, because no earlier one inside seven days
    // gives it a starting point.
    EXPECT_EQ(box_text(),
              "1. AAA | Score 43\n"
              "   7D: +5.00% | Vol x2.5\n"
              "   Rank: 40 \u2192 25 | Price 10.5\n" +
                  SEP +
                  "\n"
                  "2. CCC | Score 20\n"
                  "   7D: +10.00% | Vol x0.0\n"
                  "   Rank: 7 \u2192 7 | Price 33.0\n" +
                  SEP +
                  "\n"
                  "3. BBB | Score 19\n"
                  "   7D: +2.50% | Vol x2.5\n"
                  "   Rank: 5 \u2192 5 | Price 20.5\n" +
                  SEP + "\n");

    // Picking a period refreshes at once; the 30-day window also reaches DDD's older snapshot.
    pick(QStringLiteral("1 Month"));
    EXPECT_EQ(panel->get_selected_momentum_days(), 30);
    EXPECT_EQ(title(), "\U0001F4C8 1 Month Momentum");
    std::istringstream in(box_text());
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    // Four stocks take four lines each, the separator included, and getline adds no empty line for
    // the final newline. Entry k therefore starts at index 4 * (k - 1), and its gain line follows
    // at the next index.
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[4], "2. DDD | Score 40");
    for (std::size_t i = 1; i < lines.size(); i += 4) {
        EXPECT_EQ(lines[i].rfind("   30D: +", 0), 0u) << lines[i];
    }

    // Typing into the box changes nothing.
    widgets.weekly_box->setFocus();
    const std::string before = box_text();
    QTest::keyClicks(widgets.weekly_box, QStringLiteral("x"));
    EXPECT_EQ(box_text(), before);
}

TEST_F(momentum_panel_test, empty_history_asks_to_keep_running_for_the_chosen_days) {
    console_capture console;
    refresh();
    EXPECT_EQ(
        box_text(),
        "No 7-day history yet.\nKeep the software running. History is saved every 5 minutes.");
    // The first query creates the database.
    EXPECT_TRUE(std::filesystem::exists(db_file));

    pick(QStringLiteral("2 Weeks"));
    EXPECT_EQ(title(), "\U0001F4C8 2 Weeks Momentum");
    EXPECT_EQ(box_text(),
              "No 14-day history yet.\nKeep the software running. History is saved "
              "every 5 minutes.");
    // Having no history is a normal state, so neither of the two queries may print anything.
    EXPECT_EQ(console.text(), "");
}

TEST_F(momentum_panel_test, broken_history_shows_the_error_quietly_and_the_next_refresh_retries) {
    // The panel has not queried yet, so the folder may not exist and has to be made before a file
    // can be put into it.
    std::filesystem::create_directories(db_file.parent_path());
    tickmere::test::write_file(db_file, std::string(4096, 'x'));
    console_capture console;
    refresh();
    const std::string text = box_text();
    const std::string head = "Momentum history not ready.\n";
    // This has to be an assertion that stops the test, since substr below throws when the text is
    // shorter than the heading.
    ASSERT_EQ(text.rfind(head, 0), 0u) << text;
    const std::string error = text.substr(head.size());
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    EXPECT_TRUE(widgets.weekly_box->isReadOnly());
    EXPECT_EQ(console.text(), "");

    // The same panel object goes on after the bad file is replaced, which shows that one failed
    // query does not stop later ones.
    std::filesystem::remove(db_file);
    write_history();
    refresh();
    EXPECT_EQ(box_text().rfind("1. AAA | Score 43\n", 0), 0u) << box_text();
}

TEST_F(momentum_panel_test, a_later_refresh_drops_the_answer_of_an_earlier_one) {
    write_history();
    refresh();
    const std::string seven_days = box_text();
    std::vector<std::string> shown;
    // Records every text the box takes on, so an outdated answer that showed for a moment and was
    // then overwritten would still be caught.
    QObject::connect(widgets.weekly_box, &QTextEdit::textChanged,
                     [&] { shown.push_back(box_text()); });

    // Three refreshes before the event loop runs: the title follows the pick at once, the box
    // keeps what it showed until an answer is back, and only the last period's answer is shown.
    panel->update_weekly_momentum_panel();
    widgets.momentum_period_box->setCurrentText(QStringLiteral("3 Days"));
    panel->update_weekly_momentum_panel();
    widgets.momentum_period_box->setCurrentText(QStringLiteral("1 Month"));
    panel->update_weekly_momentum_panel();
    EXPECT_EQ(box_text(), seven_days);
    EXPECT_EQ(title(), "\U0001F4C8 1 Month Momentum");
    settle();

    // Without at least one recorded change the loop below would pass without checking anything.
    ASSERT_FALSE(shown.empty());
    for (const std::string& text : shown) {
        EXPECT_EQ(text.find("   7D: "), std::string::npos) << text;
        EXPECT_EQ(text.find("   3D: "), std::string::npos) << text;
    }
    EXPECT_NE(box_text().find("   30D: +"), std::string::npos) << box_text();
}

TEST_F(momentum_panel_test, a_panel_closed_with_a_query_running_goes_quietly) {
    write_history();
    panel->update_weekly_momentum_panel();
    // The widgets belong to the fixture and outlive the panel, so a late answer would still have a
    // box to land in. The wait below runs the event loop long enough for such a delivery to show.
    panel.reset();
    // Nothing of the dropped answer may reach the widgets afterwards.
    QTest::qWait(50);
    EXPECT_EQ(box_text(), "");
}

}  // namespace
}  // namespace tickmere::dashboard

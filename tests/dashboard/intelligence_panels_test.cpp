// The intelligence bar, the Hidden Gems list and the best-opportunity box, built on plain
// widgets around a real market table and one scan's rows.
#include <QComboBox>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dashboard/panels/intelligence_panels.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/main_window.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"
#include "support/row_texts.h"

namespace tickmere::dashboard {
namespace {

// The defaults describe a dull row: a Weak signal is no gem and BELOW is no near breakout, so a
// test spells out only the values it counts on. Volume, breakout and signal are given as text and
// converted to the types the row stores.
scan_row make_row(int rank, const std::string& symbol, const std::string& signal = "Weak",
                  int score = 20, const std::string& breakout = "BELOW",
                  const std::string& volume = "1,000") {
    scan_row r;
    r.rank = rank;
    r.symbol = symbol;
    r.current = 10.0;
    r.volume = test_support::whole_of(volume);
    r.breakout = test_support::week52_of(breakout);
    r.score = score;
    r.signal = test_support::signal_of(signal);
    r.reason = "Quiet";
    // Rank 3 becomes "#3". The panels print this text and not the number, which is why one test
    // replaces it with "9 → 3".
    r.rank_info = "#" + std::to_string(rank);
    return r;
}

std::string text_of(const QPushButton* b) {
    return b->text().toStdString();
}

std::vector<std::string> lines_of(const QTextEdit* box) {
    std::vector<std::string> out;
    std::istringstream in(box->toPlainText().toStdString());
    // getline drops the line ends, and a final one adds no empty line. A list whose last entry
    // ends in a line break therefore still gives exactly six lines per entry.
    for (std::string line; std::getline(in, line);) {
        out.push_back(line);
    }
    return out;
}

// A window-like parent holding the table's controls and every widget the panels fill.
class intelligence_panels_test : public ::testing::Test {
  protected:
    // Every widget is a child of root, which deletes them all. The table and the panels are
    // declared after root and so are destroyed before it, while the widgets they were given still
    // exist.
    intelligence_panels_test() {
        auto* layout = new QVBoxLayout(&root);
        search = new QLineEdit(&root);
        filter = new QComboBox(&root);
        auto* table_frame = new QWidget(&root);
        widgets.intelligence_bar = new QGroupBox(&root);
        widgets.hidden_title = new QLabel(&root);
        widgets.hidden_summary = new QLabel(&root);
        widgets.hidden_list = new QTextEdit(&root);
        widgets.best_title = new QLabel(&root);
        widgets.best_box = new QTextEdit(&root);
        for (QWidget* w :
             std::vector<QWidget*>{search, filter, widgets.intelligence_bar, table_frame,
                                   widgets.hidden_title, widgets.hidden_summary,
                                   widgets.hidden_list, widgets.best_title, widgets.best_box}) {
            layout->addWidget(w);
        }
        table = std::make_unique<market_table>(table_frame, search, filter, last_scan);
        // Rebuilds the count text from the signal's two numbers, so tests can check the shown and
        // source counts without a status line. The third argument is not needed here.
        QObject::connect(table.get(), &market_table::rows_shown,
                         [this](qulonglong shown, qulonglong source, bool) {
                             showing = QStringLiteral("Showing %1 of %2").arg(shown).arg(source);
                         });
        // Comes last because it takes the finished table and the search field as well as its own
        // widgets.
        panels = std::make_unique<intelligence_panels>(widgets, last_scan, *table, search);
    }

    // Stores rows as the last scan: all of them by symbol, the first hundred as the Top rows.
    void take_scan(const std::vector<scan_row>& rows) {
        // Both collections are emptied first, so a second call in the same test replaces the scan
        // instead of adding to it.
        last_scan.all_market_rows.clear();
        last_scan.latest_rows.clear();
        for (const scan_row& r : rows) {
            last_scan.all_market_rows.put(r.symbol, r);
            // The rank decides, not the position in the list. With ranks 1 to 130, all 130 rows go
            // into the market and 100 into the Top rows.
            if (r.rank <= MONITOR_LIMIT) {
                last_scan.latest_rows.push_back(r);
            }
        }
        // Only the table is redrawn. A test has to call update_intelligence_bar or
        // update_hidden_gems_panel itself before it checks those.
        table->display_rows();
    }

    // Counts the model's rows, so it follows the filter and the search and not the size of the
    // scan.
    int shown_rows() const { return table->model()->rowCount(); }

    // The table and the panels are built on this one object, so take_scan changes its contents in
    // place. It is declared before them and therefore outlives them.
    scan_outcome last_scan;
    QWidget root;
    QLineEdit* search = nullptr;
    QComboBox* filter = nullptr;
    QString showing;  // the last display's count, as the status line shows it
    intelligence_widgets widgets;
    std::unique_ptr<market_table> table;
    std::unique_ptr<intelligence_panels> panels;
};

TEST_F(intelligence_panels_test, bar_starts_at_zero_with_its_buttons_in_order_and_colours) {
    EXPECT_EQ(widgets.intelligence_bar->title().toStdString(),
              "\U0001F9E0 \"This software thinks like I do\"");
    struct expected_button {
        QPushButton* button;
        const char* name;
        const char* text;
        const char* background;
    };
    // Listed from left to right; the loop below relies on this order when it compares positions.
    const expected_button cases[] = {
        {panels->hidden_count_button(), "hidden_count_button", "\U0001F525 Hidden Gems: 0",
         "#FBE9E7"},
        {panels->opportunity_count_button(), "opportunity_count_button",
         "\u2B50 Top Opportunities: 0", "#FFF8E1"},
        {panels->near_count_button(), "near_count_button", "\u26A1 Near Breakouts: 0", "#FFFDE7"},
        {panels->strong_count_button(), "strong_count_button", "\U0001F4C8 Strong Watch: 0",
         "#E8F5E9"},
    };
    // The layout gives the buttons their real positions and widths only once the window is shown,
    // so the checks of x, width and pixels must wait for it.
    root.resize(1000, 700);
    root.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&root));
    // Starts below zero so that a first button at x = 0 still passes the comparison.
    int previous_x = -1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Finds the button by its object name inside the bar and compares pointers, so the name,
        // the parent and the panel's accessor are all checked at once.
        ASSERT_EQ(widgets.intelligence_bar->findChild<QPushButton*>(QString::fromUtf8(c.name)),
                  c.button);
        EXPECT_EQ(text_of(c.button), c.text);
        EXPECT_GT(c.button->x(), previous_x);
        previous_x = c.button->x();
        // A pixel inside the border, away from the text, shows the background.
        const QImage image = c.button->grab().toImage();
        // QColor::name gives lower-case hex digits, while the expected colours are in upper case.
        EXPECT_EQ(image.pixelColor(4, image.height() / 2).name().toUpper().toStdString(),
                  c.background);
    }
    // Equal shares of the width.
    EXPECT_EQ(panels->hidden_count_button()->width(), panels->strong_count_button()->width());

    // Counting before any scan keeps every count at 0.
    panels->update_intelligence_bar();
    EXPECT_EQ(text_of(panels->hidden_count_button()), "\U0001F525 Hidden Gems: 0");
    EXPECT_EQ(text_of(panels->opportunity_count_button()), "\u2B50 Top Opportunities: 0");
}

// The counters cover the whole market; the Watch and Strong Watch filters cover the Top 100 only.
TEST_F(intelligence_panels_test, counters_count_the_market_while_filters_show_their_rows) {
    std::vector<scan_row> rows;
    for (int rank = 1; rank <= 130; ++rank) {
        rows.push_back(make_row(rank, "S" + std::to_string(rank)));
    }
    // Rows were added from rank 1 upwards, so rank n sits at index n - 1.
    for (int rank : {4, 10, 50}) {
        rows[rank - 1].signal = scan_rules::signal_kind::strong_watch;
    }
    // Ranks 101 and 102 lie outside the Top 100, so a count of the whole market and one of the Top
    // rows must differ.
    for (int rank : {2, 20, 30, 60, 99, 101, 102}) {
        rows[rank - 1].signal = scan_rules::signal_kind::watch;
    }
    // Rank 130 is outside the Top 100 too, so a near count of 2 is possible only if the whole
    // market is counted.
    for (int rank : {7, 130}) {
        rows[rank - 1].breakout = breakout_52week::week52_state::near_high;
    }
    take_scan(rows);
    panels->update_intelligence_bar();

    // 3 Strong Watch and 7 Watch rows make 10, with ranks 101 and 102 included.
    EXPECT_EQ(text_of(panels->hidden_count_button()), "\U0001F525 Hidden Gems: 10");
    // All 130 rows have volume, so this 10 is the upper limit of the counter, not the number of
    // rows that qualify.
    EXPECT_EQ(text_of(panels->opportunity_count_button()), "\u2B50 Top Opportunities: 10");
    EXPECT_EQ(text_of(panels->near_count_button()), "\u26A1 Near Breakouts: 2");
    EXPECT_EQ(text_of(panels->strong_count_button()), "\U0001F4C8 Strong Watch: 3");

    struct click_case {
        QPushButton* button;
        const char* filter;
        int shown;
        const char* status;
    };
    // The second number in each status is the set the filter draws from: 130 for the whole market,
    // 100 for Strong Watch, which looks at the Top rows only.
    const click_case clicks[] = {
        // Exactly the ten rows it counts, from the whole market.
        {panels->hidden_count_button(), "Hidden Gems", 10, "Showing 10 of 130"},
        {panels->strong_count_button(), "Strong Watch", 3, "Showing 3 of 100"},
        {panels->near_count_button(), "Near 52W High", 2, "Showing 2 of 130"},
        {panels->opportunity_count_button(), "Top 10 Opportunities", 10, "Showing 10 of 130"},
    };
    for (const auto& c : clicks) {
        SCOPED_TRACE(c.filter);
        // A typed search is cleared by the click.
        QTest::keyClicks(search, QStringLiteral("S1"));
        // One click has to do three things: empty the search, choose the matching filter and
        // redraw the table. A search left in place would narrow the rows and spoil the counts
        // below.
        QTest::mouseClick(c.button, Qt::LeftButton);
        EXPECT_TRUE(search->text().isEmpty());
        EXPECT_EQ(filter->currentText().toStdString(), c.filter);
        EXPECT_EQ(shown_rows(), c.shown);
        EXPECT_EQ(showing.toStdString(), c.status);
    }

    // The panel sees only the Top 100, so it finds fewer gems than the counter.
    panels->update_hidden_gems_panel();
    // Ranks 101 and 102 drop out, which leaves 5 of the 7 Watch rows. With the 3 Strong Watch rows
    // that makes 8, against 10 on the button.
    EXPECT_EQ(widgets.hidden_summary->text().toStdString(),
              "8 Hidden Gems Found\nStrong: 3 | Watch: 5");
}

TEST_F(intelligence_panels_test, top_opportunities_counts_only_symbols_with_volume) {
    // B has a volume of zero and D has "--" in place of a number. Neither counts, so A, C and E
    // give 3, well under the limit of 10.
    take_scan({make_row(1, "A"), make_row(2, "B", "Weak", 20, "BELOW", "0"), make_row(3, "C"),
               make_row(4, "D", "Weak", 20, "BELOW", "--"), make_row(5, "E")});
    panels->update_intelligence_bar();
    EXPECT_EQ(text_of(panels->opportunity_count_button()), "\u2B50 Top Opportunities: 3");
}

TEST_F(intelligence_panels_test, twelve_gems_show_eight_best_first_with_ties_in_group_then_rank) {
    std::vector<scan_row> rows;
    for (int rank = 1; rank <= 20; ++rank) {
        // The padding gives names of equal length, so rank 2 is R02 and rank 12 is R12, and the
        // expected list shows each row's rank at a glance.
        rows.push_back(make_row(rank, (rank < 10 ? "R0" : "R") + std::to_string(rank)));
    }
    const struct {
        int rank;
        const char* signal;
        int score;
    } gems[] = {
        {2, "Strong Watch", 80},  {5, "Strong Watch", 95}, {9, "Strong Watch", 70},
        {12, "Strong Watch", 85}, {1, "Watch", 70},        {3, "Watch", 60},
        {4, "Watch", 75},         {6, "Watch", 70},        {8, "Watch", 55},
        {10, "Watch", 65},        {11, "Watch", 50},       {14, "Watch", 45},
    };
    // The eight rows not named in the table keep the Weak signal and so stay out of the gems.
    for (const auto& g : gems) {
        rows[g.rank - 1].signal = test_support::signal_of(g.signal);
        rows[g.rank - 1].score = g.score;
    }
    // A weak row with a higher score is no gem.
    rows[6].score = 99;
    // The raised score above belongs to index 6, which is rank 7. R07 would lead the list with 99
    // if the score alone decided.
    take_scan(rows);
    panels->update_hidden_gems_panel();

    // The summary counts all 12 gems, although the list below stops at 8.
    EXPECT_EQ(widgets.hidden_summary->text().toStdString(),
              "12 Hidden Gems Found\nStrong: 4 | Watch: 8");
    const std::vector<std::string> lines = lines_of(widgets.hidden_list);
    // 8 entries of 6 lines each: a head, four lines of details and a rule.
    ASSERT_EQ(lines.size(), 48u);
    std::vector<std::string> heads;
    // A step of 6 picks the head line of every entry. If the entry format gains or loses a line,
    // this step and the 48 above have to change with it.
    for (std::size_t i = 0; i < lines.size(); i += 6) {
        heads.push_back(lines[i]);
    }
    // Of the three scoring 70 the Strong Watch row comes first, then the Watch rows by rank.
    const std::vector<std::string> expected = {
        "\u2B50 R05 | Score 95", "\u2B50 R12 | Score 85", "\u2B50 R02 | Score 80",
        "\u2B50 R04 | Score 75", "\u2B50 R09 | Score 70", "\u2B50 R01 | Score 70",
        "\u2B50 R06 | Score 70", "\u2B50 R10 | Score 65",
    };
    // The scores 60, 55, 50 and 45 are the four gems cut off after the eighth place.
    EXPECT_EQ(heads, expected);
    // The best box takes the same row that leads the list.
    EXPECT_TRUE(widgets.best_box->toPlainText().startsWith(QStringLiteral("R05\n\nScore  : 95\n")));
}

TEST_F(intelligence_panels_test, entry_and_best_box_carry_the_row_values_in_their_exact_form) {
    // Each number differs from the others, so a value printed in the wrong place shows up. The
    // volume of 2,500,000 appears in neither box; the volume lines print vol_change.
    scan_row r = make_row(3, "OGDC", "Strong Watch", 88, "NEAR", "2,500,000");
    r.current = 12.0;
    r.change_percent = -0.75;
    r.percent_move = 3.45;
    r.vol_change = 1250000;
    r.high_52w = 12.4;
    // Agrees with the two prices: (12.0 - 12.4) / 12.4 is -3.23 percent. The row carries it
    // ready-made, and the panels only have to format it.
    r.distance = -3.23;
    r.reason = "Volume surge near 52W high";
    r.rank_info = "9 \u2192 3";
    // Both neighbours are Weak, so the row under test is the only gem and fills both boxes.
    take_scan({make_row(1, "AAA"), r, make_row(4, "BBB")});
    panels->update_hidden_gems_panel();

    EXPECT_EQ(widgets.hidden_summary->text().toStdString(),
              "1 Hidden Gems Found\nStrong: 1 | Watch: 0");
    // The last line of an entry ends in a line break as well, so entries can follow each other
    // directly.
    EXPECT_EQ(widgets.hidden_list->toPlainText().toStdString(),
              "\u2B50 OGDC | Score 88\n"
              "Rank: 9 \u2192 3 | % Move: +3.45%\n"
              "Vol : +1,250,000\n"
              "52W : 12.40 | -3.23% | NEAR\n"
              "Why : Volume surge near 52W high\n"
              "━━━━━━━━━━━━━━━━━━━━\n");
    // The formats differ from line to line: the price has one decimal and the 52-week high two,
    // and Change carries no percent sign while % Move does.
    EXPECT_EQ(widgets.best_box->toPlainText().toStdString(),
              "OGDC\n"
              "\n"
              "Score  : 88\n"
              "Signal : Strong Watch\n"
              "Rank   : 9 \u2192 3\n"
              "Volume : +1,250,000\n"
              "Price  : 12.0\n"
              "Change : -0.75\n"
              "% Move : +3.45%\n"
              "52W High: 12.40\n"
              "Distance: -3.23%\n"
              "Breakout: NEAR\n"
              "\n"
              "Reason:\n"
              "Volume surge near 52W high");
}

TEST_F(intelligence_panels_test, boxes_are_display_only_and_a_scan_without_gems_clears_them) {
    // This is the state straight after construction, before any scan. It differs from the texts
    // expected at the end, which stand for a scan that found nothing.
    EXPECT_EQ(widgets.hidden_summary->text().toStdString(), "Waiting for scanner...");
    EXPECT_TRUE(widgets.hidden_list->toPlainText().isEmpty());
    EXPECT_TRUE(widgets.best_box->toPlainText().isEmpty());

    // One gem is enough to put text into both boxes, so the typing below has something it could
    // damage.
    take_scan({make_row(1, "AAA", "Watch", 60), make_row(2, "BBB")});
    panels->update_hidden_gems_panel();
    const QString list = widgets.hidden_list->toPlainText();
    ASSERT_TRUE(list.startsWith(QStringLiteral("\u2B50 AAA | Score 60\n")));
    for (QTextEdit* box : {widgets.hidden_list, widgets.best_box}) {
        const QString before = box->toPlainText();
        box->setFocus();
        // The keys go straight to the box, and Backspace is tried as well because deleting is a
        // separate way to change the text.
        QTest::keyClicks(box, QStringLiteral("typed"));
        QTest::keyClick(box, Qt::Key_Backspace);
        EXPECT_EQ(box->toPlainText(), before);
    }

    // The same symbols come back without a gem, so text left over from the scan before would be
    // noticed.
    take_scan({make_row(1, "AAA"), make_row(2, "BBB")});
    panels->update_hidden_gems_panel();
    EXPECT_EQ(widgets.hidden_summary->text().toStdString(), "No hidden gems detected yet.");
    EXPECT_EQ(widgets.hidden_list->toPlainText().toStdString(),
              "No Strong Watch or Watch stocks right now.");
    EXPECT_EQ(widgets.best_box->toPlainText().toStdString(),
              "Waiting for a high-score opportunity.");
    EXPECT_TRUE(widgets.hidden_list->isReadOnly());
    EXPECT_TRUE(widgets.best_box->isReadOnly());
}

// In the real window against the simulated portal, one scan refreshes the gems, the momentum
// panel and the counters.
class main_window_panels_test : public ::testing::Test, public test_fixture::dashboard_test {
  protected:
    // The window is a member of this class, so it is destroyed before the dashboard_test base that
    // supplies clk.
    void SetUp() override { root.build(clk); }
    main_window root;
};

TEST_F(main_window_panels_test, a_scan_refreshes_gems_momentum_and_counters) {
    using test_fixture::child;
    auto* summary = child<QLabel>(&root, "hidden_summary");
    auto* title = child<QLabel>(&root, "weekly_title");
    auto* weekly = child<QTextEdit>(&root, "weekly_box");
    auto* hidden_button = child<QPushButton>(&root, "hidden_count_button");
    // The checks below use these pointers directly, so a missing widget has to stop the test here.
    ASSERT_TRUE(summary && title && weekly && hidden_button);
    EXPECT_EQ(summary->text().toStdString(), "Waiting for scanner...");
    // The title before any scan; the scan changes it to the 7-day wording checked at the end.
    EXPECT_EQ(title->text().toStdString(), "\U0001F4C8 Momentum");

    root.start();
    // Everything after this reads the results of a finished scan, so a timeout ends the test
    // instead of causing a row of misleading failures.
    ASSERT_TRUE(test_fixture::wait_for_scans(root));
    // The expected number is counted from the window's own rows, so the check holds whatever
    // number of gems the simulated portal produces.
    const intelligence_counts counts = count_intelligence(root.last_scan().all_market_rows);
    EXPECT_EQ(text_of(hidden_button), "\U0001F525 Hidden Gems: " + std::to_string(counts.hidden));
    EXPECT_EQ(text_of(child<QPushButton>(&root, "opportunity_count_button")),
              "\u2B50 Top Opportunities: 10");
    EXPECT_NE(summary->text().toStdString(), "Waiting for scanner...");
    EXPECT_FALSE(child<QTextEdit>(&root, "best_box")->toPlainText().isEmpty());
    // The first scan saved the first snapshot: one row per symbol is no history yet.
    EXPECT_EQ(title->text().toStdString(), "\U0001F4C8 7 Days Momentum");
    // Only the opening line is compared, which leaves the rest of the box's text free to change.
    EXPECT_TRUE(weekly->toPlainText().startsWith(QStringLiteral("No 7-day history yet.\n")));
}

}  // namespace
}  // namespace tickmere::dashboard

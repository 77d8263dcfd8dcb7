// The market table: its rules on plain rows (colours, sort keys, filters, sources,
// opportunities), then the real view with its search field, drop-down and status line.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "dashboard/badge_cell.h"
#include "dashboard/market_table.h"
#include "dashboard/row_colors.h"
#include "dashboard/ui_style.h"
#include "engine/scan_engine.h"
#include "support/row_texts.h"
#include "wheel_turn.h"

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace tickmere::dashboard {
namespace {

// Baseline row for the tests: price 10.0 and volume 1,000, so 10,000 traded, below its 52-week
// high and with a weak signal. A test sets just the fields it is about, so changing these defaults
// shifts expected values throughout, such as the equal rows of the top lists.
scan_row plain_row(int rank, std::string symbol) {
    scan_row r;
    r.rank = rank;
    r.symbol = std::move(symbol);
    r.current = 10.0;
    r.volume = 1000;
    r.breakout = breakout_52week::week52_state::below;
    r.signal = scan_rules::signal_kind::weak;
    return r;
}

// Turns the pointers that the ranking returns into names, so that a failed comparison prints
// symbols and not addresses.
std::vector<std::string> symbols(const std::vector<const scan_row*>& rows) {
    std::vector<std::string> out;
    for (const scan_row* r : rows) {
        out.push_back(r->symbol);
    }
    return out;
}

// The rows a successful scan gives the window.
void load_rows(scan_outcome& last_scan, const std::vector<scan_row>& rows) {
    // Both lists are emptied first, so a second call stands for a newer scan that replaces the
    // older one and can also drop symbols.
    last_scan.all_market_rows.clear();
    last_scan.latest_rows.clear();
    for (const auto& r : rows) {
        // The key is the symbol in upper case while the row keeps its own spelling: "xAb" is
        // stored under "XAB" but still shown as "xAb".
        last_scan.all_market_rows.put(text_format::upper(r.symbol), r);
        // Ranks past the limit go into the whole-market map alone. That is how 105 fixture rows
        // give a plain table of 100, while a search can still reach rank 102.
        if (r.rank <= MONITOR_LIMIT) {
            last_scan.latest_rows.push_back(r);
        }
    }
}

// The symbols in the order the table shows the rows for a sort. The table first holds the
// last three rows alone, so its own order is not rank order and equal keys must go by rank.
std::vector<std::string> sorted_symbols(const std::vector<scan_row>& rows, const char* column,
                                        bool reverse) {
    market_table_proxy proxy(new market_table_model);
    // In Fatal mode a model signal or index that breaks Qt's model rules ends the run at once, so
    // each sort also checks the proxy's row moves.
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    scan_outcome scan;
    // Needs at least three rows. With the six rows of sort_test the first scan holds ranks 4 to 6,
    // and ranks 1 to 3 join them in the second.
    load_rows(scan, std::vector<scan_row>(rows.end() - 3, rows.end()));
    proxy.market_model()->show_scan(scan);
    load_rows(scan, rows);
    proxy.market_model()->show_scan(scan);
    // No search text and the "all" filter, so no row is dropped and the result differs from the
    // input in order alone.
    proxy.show("", market_filter::all, {}, sort_state{column, reverse});
    std::vector<std::string> out;
    for (int r = 0; r < proxy.rowCount(); ++r) {
        // Column 1 is Symbol. Reading it through the proxy gives the order on screen, not the
        // order in which the model stores its rows.
        out.push_back(proxy.index(r, 1).data().toString().toStdString());
    }
    return out;
}

// One row of the colour-rule table. The name also becomes the test's name, so it must be unique
// and keep to letters, digits and underscores.
struct tag_case {
    const char* name;
    std::string breakout;
    std::string signal;
    double percent_move;
    double change;
    std::string status;
    row_tag expected;
};

// GoogleTest finds this by the argument's type; without it a failing case would be printed as raw
// bytes.
void PrintTo(const tag_case& c, std::ostream* os) {
    *os << c.name;
}

class row_tag_test : public ::testing::TestWithParam<tag_case> {};

TEST_P(row_tag_test, first_rule_that_holds) {
    const tag_case& c = GetParam();
    scan_row r = plain_row(1, "X");
    // The cases give breakout, signal and status as the texts a user sees; the helpers turn them
    // into the row's own values before the rule runs.
    r.breakout = test_support::week52_of(c.breakout);
    r.signal = test_support::signal_of(c.signal);
    r.percent_move = c.percent_move;
    r.change_percent = c.change;
    test_support::set_status(r, c.status);
    // Compares the names of the tags, so a failure reads as words and not as enum numbers.
    EXPECT_EQ(row_tag_name(get_row_tag(r)), row_tag_name(c.expected));
}

// The cases fix the order of the rules: breakout, near, strong watch, watch, recovery, then the
// status, and last the sign of the day's change. A move of 2.0 with a change of -0.01 is recovery
// even when the status is NEW; 1.99 with -1 misses it and ends as down. An UP trail wins over a
// fall of 3, whereas a MIX trail leaves the choice to the day's change.
INSTANTIATE_TEST_SUITE_P(
    cases, row_tag_test,
    ::testing::Values(
        tag_case{"breakout_beats_all", "BREAKOUT", "Strong Watch", 5, -1, "NEW", row_tag::breakout},
        tag_case{"at_high_is_breakout", "AT HIGH", "Weak", 0, 0, "-", row_tag::breakout},
        tag_case{"near_beats_strong_watch", "NEAR", "Strong Watch", 0, 0, "-",
                 row_tag::near_breakout},
        tag_case{"strong_watch", "BELOW", "Strong Watch", 3, -2, "NEW", row_tag::strong_watch},
        tag_case{"watch_beats_recovery", "NO DATA", "Watch", 3, -2, "-", row_tag::watch},
        tag_case{"recovery_at_exactly_two", "BELOW", "Weak", 2.0, -0.01, "NEW", row_tag::recovery},
        tag_case{"move_without_fall_is_not_recovery", "BELOW", "Weak", 4, 0, "-", row_tag::weak},
        tag_case{"just_under_two_falls_through", "BELOW", "Weak", 1.99, -1, "-", row_tag::down},
        tag_case{"new", "BELOW", "Weak", 0, -3, "NEW", row_tag::new_},
        tag_case{"up_trail", "BELOW", "Weak", 0, -3, "UP 37→34", row_tag::up},
        tag_case{"down_trail", "BELOW", "Weak", 0, 3, "DOWN 3→5", row_tag::down},
        tag_case{"mix_flat_day_is_weak", "BELOW", "Weak", 1, 0, "MIX 20→18→21", row_tag::weak},
        tag_case{"mix_rising_day_is_up", "BELOW", "Weak", 1, 0.5, "MIX 20→18→21", row_tag::up},
        tag_case{"mix_falling_day_is_down", "BELOW", "Weak", 1, -0.5, "MIX 20→18→21",
                 row_tag::down}),
    [](const auto& info) { return std::string(info.param.name); });

// Rank order A..F; the values are chosen so that text, number and sign readings disagree.
class sort_test : public ::testing::Test {
  protected:
    void SetUp() override {
        // Takes each row in rank order. Ranks 1 and 4 get no high and no distance, which is how
        // the missing-value cases come into the sorts.
        auto add = [&](int rank, const char* sym, double current, std::int64_t vol_change,
                       std::optional<double> high, std::optional<double> distance,
                       const char* signal, int score) {
            scan_row r = plain_row(rank, sym);
            r.current = current;
            r.vol_change = vol_change;
            r.high_52w = high;
            r.distance = distance;
            r.signal = test_support::signal_of(signal);
            r.score = score;
            rows.push_back(r);
        };
        add(1, "FFC", 9.5, 0, {}, {}, "Weak", 40);
        add(2, "ABL", 10.0, -12500, 1250.5, -3.1, "Strong Watch", 80);
        // The only symbol in lower case: a sort that ignored case would put it first, while one by
        // character code puts it last.
        add(3, "abc", 100.25, 9000, 99.0, 0.85, "Watch", 60);
        add(4, "AKBL", 2.0, 1250, {}, {}, "Strong Watch", 80);
        // A high of 5.0 comes after 12.0 when read as text but before it as a number, so the "52W
        // High" case tells the two readings apart.
        add(5, "Zed", 55.0, -500, 5.0, -0.5, "Weak", 10);
        add(6, "BOP", 0.5, 0, 12.0, 2.0, "Watch", 60);
    }
    std::vector<scan_row> rows;
};

struct sort_case {
    const char* column;
    bool reverse;
    std::vector<std::string> expected;
};

// Ties keep rank order in both directions. Signal ascending ends with ranks 1 and 5, and
// descending starts with ranks 1 and 5, not 5 and 1, so a descending sort must not be made by
// reversing the ascending list.
TEST_F(sort_test, stable_in_both_directions_by_column_kind) {
    const std::vector<sort_case> cases = {
        {"Rank", true, {"BOP", "Zed", "AKBL", "abc", "ABL", "FFC"}},
        // Numbers, not texts: 9.5 before 10.0.
        {"Current", false, {"BOP", "AKBL", "FFC", "ABL", "Zed", "abc"}},
        // Signs are dropped: +0 first, -12,500 after +9,000; equal sizes keep rank order.
        {"Vol Change", false, {"FFC", "BOP", "Zed", "AKBL", "abc", "ABL"}},
        {"52W High", false, {"FFC", "AKBL", "Zed", "BOP", "abc", "ABL"}},
        // "--" reads as 0, between the falls and the rises.
        {"Distance %", false, {"ABL", "Zed", "FFC", "AKBL", "abc", "BOP"}},
        {"Signal", false, {"ABL", "AKBL", "abc", "BOP", "FFC", "Zed"}},
        {"Signal", true, {"FFC", "Zed", "abc", "BOP", "ABL", "AKBL"}},
        {"Score", true, {"ABL", "AKBL", "abc", "BOP", "FFC", "Zed"}},
        // By character code: upper case before lower case.
        {"Symbol", false, {"ABL", "AKBL", "BOP", "FFC", "Zed", "abc"}},
    };
    // The column and direction are added to the message because all the cases share one test body.
    for (const auto& c : cases) {
        EXPECT_EQ(sorted_symbols(rows, c.column, c.reverse), c.expected)
            << c.column << (c.reverse ? " desc" : " asc");
    }
}

// The expected keys also fix the type: a key holding a whole number never equals one holding a
// double, so Volume, Vol Change and Rank must give 64-bit integers, while % Move, Distance % and
// the prices give doubles.
TEST(sort_value, numbers_sort_as_shown_and_missing_ones_as_zero) {
    scan_row row = plain_row(7, "X");
    row.volume = 0;
    // The key is rounded as the cell is, so 1.004 and 1.001 both sort as 1.0 and tie, just as they
    // look the same on screen.
    row.percent_move = 1.004;  // shown +1.00%
    row.high_52w = 1250.5;
    row.vol_change = -1250;
    // A price is not rounded to two decimals: a very small one keeps its full value as a key and
    // does not fall to zero.
    row.current = 1e-05;
    const market_row r = make_market_row(row, true);
    EXPECT_EQ(sort_value(r, "Volume"), sort_key{std::int64_t{0}});
    EXPECT_EQ(sort_value(r, "% Move"), sort_key{1.0});
    EXPECT_EQ(sort_value(r, "Distance %"), sort_key{0.0});
    EXPECT_EQ(sort_value(r, "52W High"), sort_key{1250.5});
    EXPECT_EQ(sort_value(r, "Vol Change"), sort_key{std::int64_t{1250}});
    EXPECT_EQ(sort_value(r, "Current"), sort_key{1e-05});
    EXPECT_EQ(sort_value(r, "Rank"), sort_key{std::int64_t{7}});
    // A row with no status sorts by the dash that its cell shows, as text.
    EXPECT_EQ(sort_value(r, "Status"), sort_key{std::string_view("-")});
}

TEST(row_matches_filter, each_filter_on_its_own_field) {
    scan_row base = plain_row(1, "X");
    // The change is a plain function pointer, so the lambdas in the table cannot capture anything
    // and must work on the row they are given.
    struct filter_case {
        market_filter filter;
        void (*change)(scan_row&);
        bool expected;
    };
    // Near misses are paired with hits: NEWER is not NEW, a MIX trail that contains a rise is not
    // UP, near the high is not a breakout, and Strong Watch does not pass for Watch. The Weak case
    // needs no change because the baseline row is weak already.
    const std::vector<filter_case> cases = {
        {market_filter::all, [](scan_row&) {}, true},
        {market_filter::top_opportunities, [](scan_row&) {}, true},  // a ranking, not a test
        {market_filter::new_entry, [](scan_row& r) { test_support::set_status(r, "NEW"); }, true},
        {market_filter::new_entry, [](scan_row& r) { test_support::set_status(r, "NEWER"); },
         false},
        {market_filter::up, [](scan_row& r) { test_support::set_status(r, "UP 5→3"); }, true},
        {market_filter::up, [](scan_row& r) { test_support::set_status(r, "MIX 5→3→4"); }, false},
        {market_filter::down, [](scan_row& r) { test_support::set_status(r, "DOWN 3→5"); }, true},
        {market_filter::down, [](scan_row& r) { test_support::set_status(r, "UP 5→3"); }, false},
        {market_filter::recovery,
         [](scan_row& r) {
             // The recovery filter looks at the move alone: 2.0 passes though the day's change is
             // a rise of 1.0. The recovery colour is stricter and also needs a falling day.
             r.percent_move = 2.0;
             r.change_percent = 1.0;
         },
         true},
        {market_filter::recovery, [](scan_row& r) { r.percent_move = 1.999; }, false},
        {market_filter::volume_surge, [](scan_row& r) { r.volume_surge = true; }, true},
        {market_filter::volume_surge, [](scan_row&) {}, false},
        {market_filter::week52_breakout,
         [](scan_row& r) { r.breakout = breakout_52week::week52_state::at_high; }, true},
        {market_filter::week52_breakout,
         [](scan_row& r) { r.breakout = breakout_52week::week52_state::breakout; }, true},
        {market_filter::week52_breakout,
         [](scan_row& r) { r.breakout = breakout_52week::week52_state::near_high; }, false},
        {market_filter::near_high,
         [](scan_row& r) { r.breakout = breakout_52week::week52_state::near_high; }, true},
        {market_filter::no_data,
         [](scan_row& r) { r.breakout = breakout_52week::week52_state::no_data; }, true},
        {market_filter::no_data, [](scan_row&) {}, false},
        {market_filter::strong_watch,
         [](scan_row& r) { r.signal = scan_rules::signal_kind::strong_watch; }, true},
        {market_filter::watch,
         [](scan_row& r) { r.signal = scan_rules::signal_kind::strong_watch; }, false},
        {market_filter::watch, [](scan_row& r) { r.signal = scan_rules::signal_kind::watch; },
         true},
        {market_filter::weak, [](scan_row&) {}, true},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh copy, so one case's status or flag cannot leak into the
        // next.
        scan_row r = base;
        c.change(r);
        EXPECT_EQ(row_matches_filter(r, c.filter), c.expected)
            << static_cast<int>(c.filter) << " status=" << status_text(r)
            << " breakout=" << breakout_52week::short_text(r.breakout);
    }
}

TEST(shows_all_symbols, when_searching_or_for_market_wide_filters) {
    // These filters take their rows from the whole market even with an empty search.
    for (market_filter f : {market_filter::week52_breakout, market_filter::near_high,
                            market_filter::no_data, market_filter::top_opportunities}) {
        EXPECT_TRUE(shows_all_symbols("", f)) << static_cast<int>(f);
    }
    // The other filters stay within the Top 100 until there is search text; a single letter is
    // enough to widen them.
    for (market_filter f : {market_filter::all, market_filter::recovery, market_filter::watch}) {
        EXPECT_FALSE(shows_all_symbols("", f)) << static_cast<int>(f);
        EXPECT_TRUE(shows_all_symbols("S", f)) << static_cast<int>(f);
    }
}

TEST(get_top_opportunities, ranks_by_score_surge_change_volume_and_skips_no_volume) {
    std::vector<scan_row> rows;
    auto add = [&](const char* sym, int score, bool surge, double change, const char* volume) {
        // Ranks follow the order of the calls, so the list handed to the ranking is in rank order
        // and ties have a defined place to keep.
        scan_row r = plain_row(static_cast<int>(rows.size()) + 1, sym);
        r.score = score;
        r.volume_surge = surge;
        r.change_percent = change;
        r.volume = test_support::whole_of(volume);
        rows.push_back(r);
    };
    add("ZERO", 100, true, 9, "0");  // no volume: never shown
    add("DASH", 100, true, 9, "-");  // "-" reads as 0
    add("S70", 70, false, 1, "500");
    add("S90", 90, false, 1, "500");
    add("SURGE", 70, true, -5, "10");  // surge beats a better change at equal score
    add("CHG", 70, false, 3, "10");    // change beats volume
    add("VOL", 70, false, 1, "2,000,000");
    add("TIE", 70, false, 1, "500");  // equal to S70 in all four: keeps its place after it
    // The pointers are taken only once all rows are in. A later push_back could move the vector's
    // storage and leave them pointing at nothing.
    std::vector<const scan_row*> ptrs;
    for (const auto& r : rows) {
        ptrs.push_back(&r);
    }
    // The two rows with score 100 drop out for lack of volume. After the 90, the rows at 70 part
    // by surge, then by change (3 against 1), then by volume (2,000,000 against 500), and the last
    // two tie.
    EXPECT_EQ(symbols(get_top_opportunities(ptrs)),
              (std::vector<std::string>{"S90", "SURGE", "CHG", "VOL", "S70", "TIE"}));
    // The limit cuts the ranked list, not the input: the two best rows sit at places 4 and 5 of
    // the input.
    EXPECT_EQ(symbols(get_top_opportunities(ptrs, 2)), (std::vector<std::string>{"S90", "SURGE"}));
}

// --- the view ---

// 105 symbols, so ranks 101 to 105 exist only among all symbols; a few rows carry the values
// the cases below look at.
std::vector<scan_row> market_fixture() {
    std::vector<scan_row> rows;
    // The row at index i has rank i + 1 and, apart from three, the name S plus that rank. The
    // tests lean on this: rows[9] is S10 and rows[103] is S104.
    for (int rank = 1; rank <= 105; ++rank) {
        std::string sym = "S" + std::to_string(rank);
        // The three odd names are the only ones with "ab" in them, in three spellings. Two are in
        // the Top 100 and one at rank 102, so a search for "ab" shows both that case is ignored
        // and that the whole market is covered.
        if (rank == 3) {
            sym = "LAB";
        } else if (rank == 50) {
            sym = "xAb";
        } else if (rank == 102) {
            sym = "ABL";
        }
        scan_row r = plain_row(rank, sym);
        r.score = 0;
        rows.push_back(r);
    }
    rows[0].current = 100.0;
    rows[0].change_percent = -0.5;
    // Rounds to zero at two decimals but keeps its sign, which the cell must show as "-0.00%".
    rows[0].percent_move = -0.001;
    rows[0].vol_change = -1250;
    rows[1].breakout = breakout_52week::week52_state::breakout;
    rows[1].current = 64.6;
    rows[4].score = 95;
    rows[6].score = 98;
    rows[6].volume = 0;  // the best score, but no volume: never an opportunity
    // S10 is the only surge in the fixture, so the Volume Surge filter gives exactly one row.
    rows[9].volume_surge = true;
    rows[103].score = 99;  // rank 104, outside the Top 100
    return rows;
}

// Runs the real table inside a small window. A test fills last_scan, calls display_rows() through
// scan(), then reads the proxy model for what is on screen and showing for what the status line
// was told. Model testers watch both models during each test.
class market_table_view_test : public ::testing::Test {
  protected:
    void SetUp() override {
        window.resize(900, 400);
        auto* layout = new QHBoxLayout(&window);
        // The window is the parent of these widgets and deletes them, so the fixture keeps plain
        // pointers.
        frame = new QWidget(&window);
        search = new QLineEdit(&window);
        filter = new QComboBox(&window);
        layout->addWidget(frame, 1);
        layout->addWidget(search);
        layout->addWidget(filter);
        // The table keeps looking at last_scan and not at a copy: tests reload that object and the
        // next display shows the new rows.
        table = std::make_unique<market_table>(frame, search, filter, last_scan);
        // Connected before any test acts, so the first display is recorded too. Until then showing
        // is empty, which differs from "all".
        QObject::connect(
            table.get(), &market_table::rows_shown,
            [this](qulonglong shown, qulonglong source, bool narrowed) {
                showing = narrowed ? QStringLiteral("Showing %1 of %2").arg(shown).arg(source)
                                   : QStringLiteral("all");
            });
        // One tester watches the sorted and filtered proxy and the other the model beneath it, so
        // a broken row signal is caught in the layer that sent it.
        tester = std::make_unique<QAbstractItemModelTester>(
            table->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        table_tester = std::make_unique<QAbstractItemModelTester>(
            table->table_model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    // Filling last_scan changes nothing on screen by itself; the display call makes the table read
    // it.
    void scan(const std::vector<scan_row>& rows) {
        load_rows(last_scan, rows);
        table->display_rows();
    }

    std::vector<std::string> shown_symbols() const {
        std::vector<std::string> out;
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            out.push_back(cell(r, 1).toStdString());
        }
        return out;
    }

    // The row is a place on screen and the column an index into market_columns, so the same row
    // number means another symbol after a sort or filter.
    QString cell(int row, int column) const {
        return table->model()->index(row, column).data().toString();
    }

    void click_heading(const char* key) {
        // Headings can be dragged, and Qt tells a click from a drag only on a heading on screen.
        if (!window.isVisible()) {
            window.show();
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        }
        QHeaderView* header = table->view()->horizontalHeader();
        int section = 0;
        // The key must be one of market_columns, since the loop ends only on a match. The index
        // found is the logical section, which stays the same when headings are dragged.
        while (market_columns[static_cast<std::size_t>(section)].key != key) {
            ++section;
        }
        // The viewport position takes scrolling and dragged headings into account. The middle of
        // the heading is clicked because a press near its edge would start a resize.
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    // Declared first and so destroyed last: the testers and the table go before the widgets they
    // work on.
    QWidget window;
    QWidget* frame = nullptr;
    QLineEdit* search = nullptr;
    QComboBox* filter = nullptr;
    // What the last display told the status line: "Showing n of m", or "all" when nothing
    // narrowed the rows.
    QString showing;
    // Must stay above the table in this list, so that it outlives the object that reads it.
    scan_outcome last_scan;
    std::unique_ptr<market_table> table;
    std::unique_ptr<QAbstractItemModelTester> tester;
    std::unique_ptr<QAbstractItemModelTester> table_tester;
};

TEST_F(market_table_view_test, builds_the_named_view_columns_and_filter_list) {
    QTableView* view = frame->findChild<QTableView*>(QStringLiteral("table"));
    // A fatal check, because the lines below use the view.
    ASSERT_EQ(view, table->view());
    ASSERT_EQ(table->model()->columnCount(), static_cast<int>(market_columns.size()));
    // The first 13 columns are the fixed ones and stand at their listed widths while the window
    // has not been shown; fitting them to the pane is tested separately.
    for (int c = 0; c < 13; ++c) {
        const auto& col = market_columns[static_cast<std::size_t>(c)];
        EXPECT_EQ(table->model()->headerData(c, Qt::Horizontal).toString().toStdString(), col.key);
        EXPECT_EQ(view->columnWidth(c), col.width) << col.key;
        EXPECT_FALSE(view->isColumnHidden(c)) << col.key;
    }
    // The optional columns wait to be chosen.
    for (int c = 13; c < table->model()->columnCount(); ++c) {
        EXPECT_TRUE(view->isColumnHidden(c)) << c;
    }
    EXPECT_TRUE(table->shown_optional_columns().empty());
    EXPECT_EQ(view->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The checks below pin places in the list: 0 is All, 12 is Weak, 13 is Hidden Gems and the top
    // lists fill 14 to 17. An entry put in the middle would move them.
    ASSERT_EQ(filter->count(), 18);
    EXPECT_EQ(filter->itemText(14), QStringLiteral("Top Gainers"));
    EXPECT_EQ(filter->itemText(17), QStringLiteral("Highest RVol"));
    EXPECT_EQ(filter->currentText(), QStringLiteral("All"));
    EXPECT_EQ(filter->itemText(1), QStringLiteral("Top 10 Opportunities"));
    EXPECT_EQ(filter->itemText(12), QStringLiteral("Weak"));
    EXPECT_EQ(filter->itemText(13), QStringLiteral("Hidden Gems"));
    EXPECT_FALSE(filter->isEditable());
    EXPECT_EQ(table->model()->rowCount(), 0);
}

TEST_F(market_table_view_test, cells_show_row_forms_centred_on_the_row_colour) {
    scan(market_fixture());
    // The fixture has 105 rows; without a filter or search only the Top 100 are shown.
    ASSERT_EQ(table->model()->rowCount(), 100);
    EXPECT_EQ(cell(0, 0), QStringLiteral("1"));
    EXPECT_EQ(cell(0, 2), QStringLiteral("100.0"));
    EXPECT_EQ(cell(0, 3), QStringLiteral("-0.5"));
    EXPECT_EQ(cell(0, 4), QStringLiteral("-0.00%"));
    EXPECT_EQ(cell(0, 6), QStringLiteral("-1,250"));
    EXPECT_EQ(cell(1, 2), QStringLiteral("64.6"));
    EXPECT_EQ(cell(1, 10), QStringLiteral("BREAKOUT"));

    // Column 5 stands for the whole row here, because the colour belongs to the row and not to a
    // single cell.
    const auto background = [&](int row) {
        return table->model()->index(row, 5).data(Qt::BackgroundRole).value<QColor>();
    };
    // S1 is below its high, weak, has no status and its move is far under 2, so the change of -0.5
    // decides and the row is coloured as down.
    EXPECT_EQ(background(0), QColor(QStringLiteral("#FFCDD2")));  // falling day: down
    EXPECT_EQ(background(1), QColor(QStringLiteral("#FFCC80")));  // breakout
    EXPECT_EQ(background(2), QColor(QStringLiteral("#EEEEEE")));  // weak
    const QModelIndex any = table->model()->index(3, 7);
    EXPECT_EQ(any.data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::black));
    EXPECT_EQ(any.data(Qt::TextAlignmentRole).value<Qt::Alignment>(), Qt::AlignCenter);
}

TEST_F(market_table_view_test, columns_fit_narrow_and_wide_panes_and_cut_trails_keep_their_end) {
    auto rows = market_fixture();
    // Long enough not to fit the Status column, so the cell has to be cut; the newest rank, 11, is
    // at its end.
    const std::string trail = "MIX 18→16→17→15→14→16→13→12→11";
    test_support::set_status(rows[0], trail);
    // A wide number. It must stay whole while the columns shrink.
    rows[0].vol_change = 12435705;
    const auto widths = [&] {
        int sum = 0;
        for (int c = 0; c < 13; ++c) {
            sum += table->view()->columnWidth(c);
        }
        return sum;
    };
    // The pane of the 1400-pixel window is narrower than the 1390 pixels the columns ask for.
    window.resize(1500, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    scan(rows);
    // The columns are fitted when the resize and layout events are handled, so measuring before
    // this would give stale widths.
    QCoreApplication::processEvents();
    tagged_table_view* view = table->view();
    const int room = view->viewport()->width();
    // Makes sure that the pane really is too narrow; otherwise the width checks below would say
    // nothing about shrinking.
    ASSERT_LT(room, 1390);
    EXPECT_EQ(widths(), room);
    EXPECT_EQ(view->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    // Numbers keep their room: only spare width is given up.
    const auto* cells = qobject_cast<const tagged_cell_delegate*>(view->itemDelegate());
    ASSERT_NE(cells, nullptr);
    // An empty tool tip means that the text fits, so this shows that the Vol Change number was not
    // cut.
    EXPECT_EQ(cells->elided_tool_tip(view, table->model()->index(0, 6)), QString());
    const QModelIndex status = table->model()->index(0, 7);
    // Status has a delegate of its own, so it is asked for by index; the view's general delegate
    // would not do.
    const auto* status_cells =
        qobject_cast<const tagged_cell_delegate*>(view->itemDelegateForIndex(status));
    ASSERT_NE(status_cells, nullptr);
    // Cutting on the left drops the oldest ranks and leaves the latest one in sight. The tool tip
    // then gives the full trail.
    EXPECT_EQ(status_cells->elide_mode(), Qt::ElideLeft);
    EXPECT_EQ(status_cells->elided_tool_tip(view, status).toStdString(), trail);

    window.resize(2400, 600);
    QCoreApplication::processEvents();
    // The same guard for the other direction: the pane must now be wider than the columns ask for.
    ASSERT_GT(view->viewport()->width(), 1390);
    EXPECT_EQ(widths(), view->viewport()->width());  // no blank strip right of Signal
    EXPECT_GT(view->columnWidth(12), 115);
}

TEST_F(market_table_view_test, filter_before_any_scan_shows_nothing_of_nothing) {
    // Choosing a filter redisplays at once, here from an empty scan. It must give a count of zero
    // and not fail for want of rows.
    filter->setCurrentText(QStringLiteral("NEW"));
    EXPECT_EQ(table->model()->rowCount(), 0);
    EXPECT_EQ(showing, QStringLiteral("Showing 0 of 0"));
}

TEST_F(market_table_view_test, search_covers_the_whole_market_in_any_case) {
    scan(market_fixture());
    EXPECT_EQ(showing, QStringLiteral("all"));  // no filter, no search
    // The second text has spaces around it and is in capitals: both are ignored.
    for (const char* typed : {"ab", " AB  "}) {
        search->setText(QString::fromUtf8(typed));
        // Ranks 3, 50 and 102, in rank order; the last is outside the Top 100 and could not appear
        // if the search ran over the plain table.
        EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"LAB", "xAb", "ABL"})) << typed;
        EXPECT_EQ(showing, QStringLiteral("Showing 3 of 105"));
    }
    // The filter still applies to the searched rows.
    filter->setCurrentText(QStringLiteral("52W Breakout"));
    search->setText(QStringLiteral("S"));
    // Nearly every symbol holds an S, so it is the filter that leaves S2, the one breakout row.
    EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"S2"}));
    EXPECT_EQ(showing, QStringLiteral("Showing 1 of 105"));

    // Back to no search and "All": the line no longer claims a count.
    search->clear();
    filter->setCurrentText(QStringLiteral("All"));
    // With neither search nor filter the table falls back from 105 symbols to the Top 100.
    EXPECT_EQ(table->model()->rowCount(), 100);
    EXPECT_EQ(showing, QStringLiteral("all"));
}

TEST_F(market_table_view_test, search_matches_company_names_and_the_symbol_tip_names_the_company) {
    std::vector<scan_row> rows = market_fixture();
    rows[0].details.company = "Millat Tractors Limited";
    rows[0].details.tags = {"XD"};
    rows[1].details.company = "Trust Securities & Brokerage Limited";
    rows[1].details.tags = {"NC"};
    scan(rows);
    // The word is in the company name and not in the symbol, so a match proves that the name is
    // searched too.
    search->setText(QStringLiteral("tractors"));
    EXPECT_EQ(shown_symbols(), std::vector<std::string>{rows[0].symbol});
    // Capitals and outer spaces are ignored for names as well, and the ampersand is matched as an
    // ordinary character.
    search->setText(QStringLiteral(" & brokerage "));
    EXPECT_EQ(shown_symbols(), std::vector<std::string>{rows[1].symbol});
    search->clear();

    // Looks the row up by its symbol, so the checks do not depend on where a sort puts it.
    const auto tip_of = [&](const std::string& symbol, int column) {
        for (int r = 0; r < table->model()->rowCount(); ++r) {
            if (cell(r, 1).toStdString() == symbol) {
                return table->model()->index(r, column).data(Qt::ToolTipRole).toString();
            }
        }
        // A fatal assertion can only be used in a function that returns nothing, so this records
        // the failure and goes on with an empty text.
        ADD_FAILURE() << symbol << " not shown";
        return QString();
    };
    // The company comes first, then one line for each tag. A tag with a known meaning is
    // explained; NC is shown bare.
    EXPECT_EQ(tip_of(rows[0].symbol, 1),
              QStringLiteral("Millat Tractors Limited\nXD: ex-dividend"));
    EXPECT_EQ(tip_of(rows[1].symbol, 1),
              QStringLiteral("Trust Securities & Brokerage Limited\nNC"));
    EXPECT_EQ(tip_of(rows[0].symbol, 2), QString());  // only the Symbol cell
    EXPECT_EQ(tip_of(rows[2].symbol, 1), QString());  // no name, no tag
}

TEST_F(market_table_view_test, top_opportunities_ignore_the_sort_but_keep_its_state) {
    scan(market_fixture());
    // Sets a sort by Symbol, ascending, which the opportunity list must leave stored but not
    // apply.
    click_heading("Symbol");
    filter->setCurrentText(QStringLiteral("Top 10 Opportunities"));
    // Scores first, then the surge of S10; the zeros by day's change, so S1's fall puts it last.
    EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"S104", "S5", "S10", "S2", "LAB", "S4",
                                                         "S6", "S8", "S9", "S11"}));
    EXPECT_EQ(showing, QStringLiteral("Showing 10 of 105"));
    // Opportunity order sorts by no heading, so none shows the indicator.
    EXPECT_EQ(table->view()->horizontalHeader()->sortIndicatorSection(), -1);

    // A second click flips the stored direction even while the list on screen does not use it.
    click_heading("Symbol");
    EXPECT_EQ(table->sort_column(), "Symbol");
    EXPECT_TRUE(table->sort_reverse());
    EXPECT_EQ(shown_symbols().front(), "S104");

    search->setText(QStringLiteral("s1"));
    // Far more than ten symbols hold "s1". Getting just three shows that the search narrows the
    // finished list of ten and does not pull in others to fill it up.
    EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"S104", "S10", "S11"}));
    EXPECT_EQ(showing, QStringLiteral("Showing 3 of 105"));

    // Another filter brings the stored sort (Symbol, descending) back.
    search->clear();
    filter->setCurrentText(QStringLiteral("Volume Surge"));
    EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"S10"}));
    filter->setCurrentText(QStringLiteral("All"));
    // Lower case has the higher character codes, so the one symbol that starts with a small letter
    // leads when Symbol is descending.
    EXPECT_EQ(shown_symbols().front(), "xAb");
}

TEST_F(market_table_view_test, heading_clicks_flip_or_change_the_sort) {
    scan(market_fixture());
    click_heading("Score");
    EXPECT_EQ(shown_symbols().front(), "S1");  // ascending: all the zeros first, in rank order
    click_heading("Score");
    // S7's 98 beats S5's 95 here: the volume rule belongs to the opportunity list and does not
    // touch a plain sort. The 99 of S104 is outside the Top 100.
    EXPECT_EQ(shown_symbols()[0], "S7");
    EXPECT_EQ(shown_symbols()[1], "S5");
    QHeaderView* header = table->view()->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), 11);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
    click_heading("Symbol");
    EXPECT_EQ(table->sort_column(), "Symbol");
    // A new heading starts ascending, although the Score sort before it was descending.
    EXPECT_FALSE(table->sort_reverse());
    const auto shown = shown_symbols();
    EXPECT_EQ(shown.front(), "LAB");
    EXPECT_EQ(shown[1], "S1");
    // Symbols compare as text, so S10 follows S1 directly and comes before S2.
    EXPECT_EQ(shown[2], "S10");
    EXPECT_EQ(shown.back(), "xAb");
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
}

TEST_F(market_table_view_test, apply_filter_chooses_and_redisplays) {
    scan(market_fixture());
    table->apply_filter(market_filter::volume_surge);
    EXPECT_EQ(filter->currentText(), QStringLiteral("Volume Surge"));
    // The entry carries the filter's number as its data, so the choice does not hang on the
    // wording of the list.
    EXPECT_EQ(filter->currentData().toInt(), static_cast<int>(market_filter::volume_surge));
    EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"S10"}));

    // The same filter again still redisplays, now from the newer scan's rows.
    auto rows = market_fixture();
    rows[10].volume_surge = true;
    // Only the data is loaded, without a display call, so the next step alone must bring the new
    // rows to the screen.
    load_rows(last_scan, rows);
    // The drop-down already stands on this entry and sends no change signal when it is set again.
    // The redisplay must therefore come from apply_filter itself.
    table->apply_filter(market_filter::volume_surge);
    EXPECT_EQ(shown_symbols(), (std::vector<std::string>{"S10", "S11"}));
}

TEST_F(market_table_view_test, wheel_scrolls_whole_rows_per_notch) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    scan(market_fixture());
    QCoreApplication::processEvents();  // the scroll range follows the reset on the next layout
    QScrollBar* bar = table->view()->verticalScrollBar();
    // Leaves room for the steps below, so none of them is cut short by the end of the scroll
    // range.
    ASSERT_GT(bar->maximum(), 5);
    const auto turn = [&](int delta) { return test_fixture::wheel_turn(table->view(), delta); };
    // Qt counts 120 units as one notch. The expected positions run 0, 2, 2, 1, 3, 2: half a notch
    // moves nothing, and -359 gives two rows, not three. The last +120 still moves a full row up,
    // so the 119 units left from the downward turn are not held against it.
    EXPECT_EQ(turn(-240), 2);
    EXPECT_EQ(turn(60), 2);
    EXPECT_EQ(turn(120), 1);
    EXPECT_EQ(turn(-359), 3);
    EXPECT_EQ(turn(120), 2);
}

TEST_F(market_table_view_test, double_click_reports_and_selection_gives_the_first_symbol) {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    scan(market_fixture());
    QSignalSpy spy(table.get(), &market_table::row_double_clicked);
    QTableView* view = table->view();
    EXPECT_EQ(table->selected_symbol(), QString());

    const QRect second = view->visualRect(table->model()->index(1, 1));
    // The cell's rectangle is in viewport coordinates, so the click is sent to the viewport and
    // not to the view around it.
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(table->selected_symbol(), QStringLiteral("S2"));

    // Only the left button reports; the count stays at 1.
    QTest::mouseDClick(view->viewport(), Qt::RightButton, {}, second.center());
    EXPECT_EQ(spy.count(), 1);

    view->selectionModel()->select(table->model()->index(4, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(table->model()->index(0, 0),
                                   QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Row 4 was selected before row 0, yet S1 is given: the answer is the topmost selected row,
    // not the one chosen first.
    EXPECT_EQ(table->selected_symbol(), QStringLiteral("S1"));

    // A redisplay changes rows by symbol; the selection stays with them.
    table->display_rows();
    EXPECT_EQ(table->selected_symbol(), QStringLiteral("S1"));
}

// The fixture's rows with new ranks, in the new rank order, as a scan gives them.
std::vector<scan_row> reranked(std::vector<scan_row> rows, int (*rank_of)(int)) {
    // The rows came in by value, so the caller's list keeps its ranks and can be used again for
    // another scan.
    for (scan_row& r : rows) {
        r.rank = rank_of(r.rank);
    }
    // The order of equal ranks is not fixed in this sort, so rank_of has to give each row a rank
    // of its own. Both mappings used with it do so for 1 to 105.
    std::sort(rows.begin(), rows.end(),
              [](const scan_row& a, const scan_row& b) { return a.rank < b.rank; });
    return rows;
}

TEST_F(market_table_view_test, selection_current_cell_and_scroll_follow_their_symbols_in_scans) {
    window.resize(900, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const std::vector<scan_row> first = market_fixture();
    scan(first);
    QCoreApplication::processEvents();
    tagged_table_view* view = table->view();
    // Takes any cell of a row and gives the row's symbol, so current cell, selection and top row
    // can be compared by name after the rows have moved.
    const auto symbol_at = [&](const QModelIndex& i) {
        return table->model()->index(i.row(), 1).data().toString();
    };
    // S40's Volume cell is the current one, and S30 is scrolled to the top.
    view->selectionModel()->setCurrentIndex(
        table->model()->index(39, 5),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    view->scrollTo(table->model()->index(29, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    // Confirms the starting point. If S30 were not at the top already, the checks after the scans
    // would prove nothing.
    ASSERT_EQ(symbol_at(view->indexAt(QPoint(0, 0))), QStringLiteral("S30"));
    // A model reset would throw away selection and current cell, so the model is watched for one
    // throughout the scans.
    QSignalSpy resets(table->table_model(), &QAbstractItemModel::modelReset);

    // Ranks reversed (S1..S5 fall out of the Top 100, ranks 101..105 come in), then turned.
    const std::vector<std::vector<scan_row>> scans = {
        reranked(first, [](int rank) { return 106 - rank; }),
        reranked(first, [](int rank) { return (rank + 49) % 105 + 1; }),
    };
    // The two symbols move far but stay in the Top 100: S40 goes from row 40 to rank 66 and then
    // to 90, and S30 goes to 76 and then to 80.
    for (const auto& rows : scans) {
        scan(rows);
        QCoreApplication::processEvents();
        EXPECT_EQ(table->selected_symbol(), QStringLiteral("S40"));
        EXPECT_EQ(symbol_at(view->currentIndex()), QStringLiteral("S40"));
        // The column is kept as well as the row, so keyboard movement goes on from the same cell.
        EXPECT_EQ(view->currentIndex().column(), 5);
        EXPECT_EQ(symbol_at(view->indexAt(QPoint(0, 0))), QStringLiteral("S30"));
    }
    EXPECT_EQ(shown_symbols().front(), "S56");  // (56 + 49) % 105 + 1 = 1
    EXPECT_EQ(resets.count(), 0);

    // A selected symbol that leaves the market takes its selection with it.
    std::vector<scan_row> without = scans.back();
    // The removed symbol leaves a gap in the ranks; the other rows keep theirs.
    std::erase_if(without, [](const scan_row& r) { return r.symbol == "S40"; });
    scan(without);
    EXPECT_EQ(table->selected_symbol(), QString());
}

TEST(market_table_model, scans_change_rows_by_symbol_and_never_reset) {
    market_table_model model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Lists the model's own row order by the upper-case symbol that identifies a row. No proxy is
    // involved, so no sort can hide a row that was moved.
    const auto identities = [&] {
        std::vector<std::string> out;
        for (int r = 0; r < model.rowCount(); ++r) {
            out.push_back(model.index(r, 0).data(identity_role).toString().toStdString());
        }
        return out;
    };
    scan_outcome scan;
    load_rows(scan, {plain_row(1, "A"), plain_row(2, "bb"), plain_row(3, "C"), plain_row(4, "D")});
    model.show_scan(scan);
    EXPECT_EQ(identities(), (std::vector<std::string>{"A", "BB", "C", "D"}));
    // The four rows arrive in one insertion and not one by one.
    EXPECT_EQ(inserted.count(), 1);

    // The same rows again: nothing to announce.
    model.show_scan(scan);
    // The sum is still 1, which is the first insertion: an unchanged scan must send no signal, or
    // the view would repaint and sort for nothing.
    EXPECT_EQ(inserted.count() + removed.count() + changed.count(), 1);

    // bb's row changes, C leaves, E comes in: one of each, in place.
    scan_row b = plain_row(1, "bb");
    b.score = 70;
    load_rows(scan, {b, plain_row(2, "A"), plain_row(3, "D"), plain_row(4, "E")});
    model.show_scan(scan);
    // The new ranks put bb before A, but the model keeps its rows where they were and adds new
    // ones at the end. Putting them in rank order is the proxy's work.
    EXPECT_EQ(identities(), (std::vector<std::string>{"A", "BB", "D", "E"}));
    ASSERT_EQ(removed.count(), 1);
    // The second argument of rowsRemoved is the first row taken out.
    EXPECT_EQ(removed[0][1].toInt(), 2);  // C's row
    EXPECT_EQ(inserted.count(), 2);
    EXPECT_EQ(model.index(1, 11).data().toString(), QStringLiteral("70"));
    // The sort role gives the number itself, where the display role gives text, so 100 would not
    // sort before 70.
    EXPECT_EQ(model.index(1, 11).data(sort_role).toLongLong(), 70);
    EXPECT_EQ(resets.count(), 0);
}

}  // namespace
}  // namespace tickmere::dashboard

namespace tickmere::dashboard {
namespace {

// RVol and Value as chosen columns, the row's tool tip and their sorts, from a real profile.
TEST_F(market_table_view_test, rvol_and_value_columns_show_sort_and_explain_themselves) {
    volume_profile::profile profile;
    constexpr int today = 20261217;
    constexpr int slot = 120;
    // Two earlier sessions at the same time of day give S1 an average of 500 and LAB one of 100,
    // against which today's volume is measured.
    for (int day : {20261215, 20261216}) {
        profile.observe(day, slot, "S1", 500);  // S1 trades 1,000 today: 2.0x
        profile.observe(day, slot, "LAB", 100);
    }
    profile.observe(20261216, slot, "S2", 400);  // one session only: "—"
    table->table_model()->set_rvol([&](const scan_row& row) {
        // The profile was filled under upper-case names, so the symbol is turned to upper case
        // before the lookup.
        return profile.rvol(text_format::upper(row.symbol), row.volume, today, slot, 10);
    });
    // Unknown names are dropped, and the columns keep the table's own order: Value was asked for
    // first but RVol comes first.
    table->show_optional_columns({"Value", "RVol", "Nonsense"});
    EXPECT_EQ(table->shown_optional_columns(), (std::vector<std::string>{"RVol", "Value"}));

    auto rows = market_fixture();
    rows[0].volume = 1000;       // S1 at 100.0
    rows[1].volume = 2'000'000;  // S2 at 64.6: 129.2M
    rows[2].volume = 50;
    rows[2].current = 12.0;  // LAB: 600 rupees, 0.5x
    scan(rows);
    // The optional columns follow the 13 fixed ones, so the first two have the indexes 13 and 14.
    const int rvol = 13;
    const int value = 14;
    EXPECT_EQ(cell(0, rvol).toStdString(), "2.0\u00d7");
    EXPECT_EQ(cell(1, rvol).toStdString(), "\u2014");
    EXPECT_EQ(cell(2, rvol).toStdString(), "0.5\u00d7");
    // 1,000 shares at 100.0 make 100,000.
    EXPECT_EQ(cell(0, value), QStringLiteral("100K"));
    EXPECT_EQ(cell(1, value), QStringLiteral("129M"));
    EXPECT_EQ(cell(2, value), QStringLiteral("600"));
    // The tool tip says why there is no figure: one session was read and two are needed. It is
    // asked for on an ordinary cell, which has no tip when no RVol source is set.
    EXPECT_EQ(table->model()->index(1, 4).data(Qt::ToolTipRole).toString().toStdString(),
              "RVol \u2014: 1 session with a reading by this time; 2 needed");
    EXPECT_EQ(table->model()->index(0, 2).data(Qt::ToolTipRole).toString().toStdString(),
              "RVol 2.0\u00d7 (1,000 against 500 on average by this time over 2 sessions)");

    // The first call on a new column sorts ascending and the second flips it.
    table->sort_table_by("RVol");
    table->sort_table_by("RVol");  // highest first
    // 2.0 comes before 0.5, and the rows without a reading come after both.
    EXPECT_EQ(cell(0, 1), QStringLiteral("S1"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("LAB"));
    table->sort_table_by("Value");
    table->sort_table_by("Value");
    EXPECT_EQ(cell(0, 1), QStringLiteral("S2"));
    EXPECT_EQ(cell(1, 1), QStringLiteral("S1"));
}

// The top lists over the whole market (ranks past 100 among them), each in its own order, with
// the minimum value traded applied.
TEST_F(market_table_view_test, top_lists_rank_the_whole_market) {
    volume_profile::profile profile;
    for (int day : {20261215, 20261216}) {
        profile.observe(day, 120, "S104", 10);  // 1,000 today: 100x
        profile.observe(day, 120, "S5", 1000);  // 0.1x
    }
    table->table_model()->set_rvol([&](const scan_row& row) {
        return profile.rvol(text_format::upper(row.symbol), row.volume, 20261217, 120, 10);
    });
    auto rows = market_fixture();
    for (auto& r : rows) {
        // Evens out the fixture's own prices, volumes and changes, so each row trades 10,000 and
        // only the rows changed below can stand out.
        r.current = 10.0;
        r.volume = 1000;
        r.change_percent = 0.0;
    }
    rows[103].change_percent = 9.5;  // S104, outside the Top 100
    rows[4].change_percent = 2.0;    // S5
    rows[7].change_percent = -4.0;   // S8
    rows[8].change_percent = -1.0;   // S9
    // Brings S9 down to 10 times 10.0, which is 100, so that the minimum set at the end can remove
    // it.
    rows[8].volume = 10;             // 100 rupees only
    rows[20].volume = 900'000;       // S21: the most money
    const auto shown_for = [&](market_filter f) {
        table->apply_filter(f);
        return shown_symbols();
    };
    scan(rows);
    // Only rows that rose are listed, the largest rise first. The many flat rows are in neither
    // this list nor the losers, so both may be shorter than their limit.
    EXPECT_EQ(shown_for(market_filter::top_gainers), (std::vector<std::string>{"S104", "S5"}));
    EXPECT_EQ(shown_for(market_filter::top_losers), (std::vector<std::string>{"S8", "S9"}));
    const auto active = shown_for(market_filter::most_active_value);
    ASSERT_EQ(active.size(), TOP_LIST_LIMIT);
    // 900,000 shares at 10.0 make 9,000,000 against 10,000 for the ordinary rows.
    EXPECT_EQ(active.front(), "S21");
    EXPECT_EQ(active[1], "S1");  // equal values keep the scan's order
    // A reading is required: 1,000 against an average of 10 leads, 1,000 against 1,000 follows,
    // and the symbols without earlier sessions are left out.
    EXPECT_EQ(shown_for(market_filter::highest_rvol), (std::vector<std::string>{"S104", "S5"}));

    table->set_top_list_min_value(1000.0);
    // S8 trades 10,000 and passes the minimum of 1,000; S9 trades 100 and goes.
    EXPECT_EQ(shown_for(market_filter::top_losers), (std::vector<std::string>{"S8"}));
}

// The Sector and RVol boxes narrow the whole market (ranks past 100 too), together with each
// other, the search and the drop-down, and the status line counts against every symbol.
TEST_F(market_table_view_test, sector_and_rvol_filters_narrow_the_whole_market) {
    volume_profile::profile profile;
    for (int day : {20261215, 20261216}) {
        // The limit is compared with the figure as shown: 1,000 / 510 is 1.96 and reads 2.0, so it
        // passes a limit of 2.0, while 1,000 / 520 is 1.92 and reads 1.9, so it passes only at
        // 1.9.
        profile.observe(day, 120, "S1", 500);    // 1,000 today: 2.0x
        profile.observe(day, 120, "S104", 510);  // 1.96x, shown "2.0x"
        profile.observe(day, 120, "S5", 520);    // 1.92x, shown "1.9x"
        profile.observe(day, 120, "LAB", 2000);  // 0.5x
    }
    table->table_model()->set_rvol([&](const scan_row& row) {
        return profile.rvol(text_format::upper(row.symbol), row.volume, 20261217, 120, 10);
    });
    auto* sector_box = new QComboBox(&window);
    auto* rvol_box = new QDoubleSpinBox(&window);
    table->add_narrowing(sector_box, rvol_box);
    auto rows = market_fixture();
    for (std::size_t i : {0U, 103U, 4U}) {
        rows[i].details.sector = "0801";  // S1, S104 and S5
    }
    rows[1].details.sector = "0804";  // S2, no RVol
    rows[2].details.sector = "0823";  // LAB, a code the page does not name
    rows[103].change_percent = 3.0;   // S104 rises
    // Given out of alphabetical order on purpose, as the drop-down has to sort its entries by
    // name.
    last_scan.sectors = {{"0804", "CEMENT"}, {"0801", "AUTOMOBILE ASSEMBLER"}};
    scan(rows);

    std::vector<std::string> choices;
    for (int i = 0; i < sector_box->count(); ++i) {
        // Each entry is checked as name and code together, because rows are matched by the code
        // and the name is only what the user reads.
        choices.push_back(sector_box->itemText(i).toStdString() + "=" +
                          sector_box->itemData(i).toString().toStdString());
    }
    // The code without a name stands for itself and is still offered, since a row carries it.
    // Digits sort before letters, which puts it first after the "all" entry with its empty code.
    EXPECT_EQ(choices, (std::vector<std::string>{"All Sectors=", "0823=0823",
                                                 "AUTOMOBILE ASSEMBLER=0801", "CEMENT=0804"}));
    // A value of zero means no limit and is shown in words.
    EXPECT_EQ(rvol_box->text(), QStringLiteral("Any RVol"));

    struct narrowing_case {
        const char* sector;
        double rvol;
        const char* search;
        market_filter filter;
        std::vector<std::string> shown;
        const char* showing;
    };
    // S2 has no reading, so any limit above zero removes it and its sector comes up empty. "10"
    // with sector and limit leaves S104, though many other symbols hold "10". Among the gainers
    // only S104 rose in that sector: S1 fell and S5 is flat.
    const std::vector<narrowing_case> cases = {
        {"0801", 0.0, "", market_filter::all, {"S1", "S5", "S104"}, "Showing 3 of 105"},
        {"0804", 0.0, "", market_filter::all, {"S2"}, "Showing 1 of 105"},
        {"", 2.0, "", market_filter::all, {"S1", "S104"}, "Showing 2 of 105"},
        {"", 1.9, "", market_filter::all, {"S1", "S5", "S104"}, "Showing 3 of 105"},
        {"0801", 2.0, "10", market_filter::all, {"S104"}, "Showing 1 of 105"},
        {"0804", 2.0, "", market_filter::all, {}, "Showing 0 of 105"},
        {"0801", 0.0, "", market_filter::top_gainers, {"S104"}, "Showing 1 of 105"},
        {"", 0.0, "", market_filter::all, {}, "all"},
    };
    for (const narrowing_case& c : cases) {
        // All four settings are made for each case because the cases share one table, and a
        // leftover from the case before would narrow the next one.
        table->set_sector(c.sector);
        rvol_box->setValue(c.rvol);
        search->setText(QString::fromUtf8(c.search));
        table->apply_filter(c.filter);
        const std::string label = std::string(c.sector) + " " + std::to_string(c.rvol);
        EXPECT_EQ(table->narrowing(), (market_narrowing{c.sector, c.rvol})) << label;
        // In the last case the empty list means that nothing is narrowed, so the number of rows is
        // checked instead of naming 100 symbols.
        if (c.shown.empty() && std::string(c.showing) == "all") {
            EXPECT_EQ(table->model()->rowCount(), 100) << label;
        } else {
            EXPECT_EQ(shown_symbols(), c.shown) << label;
        }
        EXPECT_EQ(showing, QString::fromUtf8(c.showing)) << label;
    }

    // A sector chosen from the map that the scan no longer carries stays chosen, by its code.
    table->set_sector("0899");
    EXPECT_EQ(sector_box->currentText(), QStringLiteral("0899"));
    // No row carries this sector, so the table is empty and does not fall back to all rows.
    EXPECT_EQ(table->model()->rowCount(), 0);
    scan(rows);
    // Looked at again after another scan: refreshing the sector choices must not put the drop-down
    // back to "All Sectors".
    EXPECT_EQ(sector_box->currentData().toString(), QStringLiteral("0899"));
}

TEST(value_text, three_figures_with_a_scale) {
    // The scale is chosen after rounding: 999,999 rounds to 1,000 thousand and so becomes 1.00M,
    // not "1000K". Below a thousand there is no suffix and no decimals.
    const std::pair<double, const char*> cases[] = {
        {0.0, "0"},           {950.4, "950"},         {12'500.0, "12.5K"},
        {999'999.0, "1.00M"}, {1'250'000.0, "1.25M"}, {245'300'000.0, "245M"},
        {3.2e10, "32.0B"},
    };
    for (const auto& [rupees, text] : cases) {
        EXPECT_EQ(value_text(rupees), text) << rupees;
    }
}

}  // namespace
}  // namespace tickmere::dashboard

namespace tickmere::dashboard {
namespace {

// The listing columns read the page's values: names, the sector's name from the page's own list
// (else its code), the day's prices ("--" where the page gave none), where the price stands in
// the day's range and the tags; each sorts by its typed value.
TEST(market_listing_columns, show_and_sort_the_pages_values) {
    // The range key is the price's place between low and high, from 0 to 1, or -1 when there is no
    // range, which sorts those rows below one standing at its low.
    struct listing_case {
        const char* symbol;
        std::string sector;
        std::vector<std::string> tags;
        double ldcp, open, high, low, current;
        const char* sector_shown;
        const char* range_shown;
        double range_key;
    };
    // The first row gives (561 - 550) / (570 - 550) = 11 / 20 = 0.55. The second would give 1.5
    // and is held to 1. In the third, high equals low, so there is no width to divide by and the
    // cell shows "--". The fourth stands at its low and gives a true 0.
    const listing_case cases[] = {
        {"MTL",
         "0801",
         {"XD", "NC"},
         555.5,
         556,
         570,
         550,
         561,
         "AUTOMOBILE ASSEMBLER",
         "55%",
         0.55},
        // A price the page shows outside its own range is held to the range's end.
        {"PSO", "0823", {}, 190, 191, 200, 190, 205, "OIL & GAS MARKETING COMPANIES", "100%", 1.0},
        {"HASCOL", "0823", {}, 10, 10, 10, 10, 10, "OIL & GAS MARKETING COMPANIES", "--", -1.0},
        // A futures row's contract month is in the sector cell and on no list.
        {"MTL-JUN", "JUN", {}, 560, 0, 575, 559, 559, "JUN", "0%", 0.0},
        // The plain page carries none of these.
        {"OLD", "", {}, 0, 0, 0, 0, 12, "", "--", -1.0},
    };
    scan_outcome scan;
    scan.sectors = {{"0801", "AUTOMOBILE ASSEMBLER"}, {"0823", "OIL & GAS MARKETING COMPANIES"}};
    int rank = 0;
    for (const auto& c : cases) {
        scan_row r = plain_row(++rank, c.symbol);
        r.current = c.current;
        r.details.company = std::string(c.symbol) + " Limited";
        r.details.sector = c.sector;
        r.details.tags = c.tags;
        r.details.ldcp = c.ldcp;
        r.details.open = c.open;
        r.details.high = c.high;
        r.details.low = c.low;
        // Only the whole-market map is filled, and all five rows still appear: the model takes its
        // rows from there and leaves the Top 100 to the proxy.
        scan.all_market_rows.put(c.symbol, r);
    }
    market_table_model model;
    model.show_scan(scan);
    ASSERT_EQ(model.rowCount(), 5);
    // Columns are looked up by key, so these checks still hold if an optional column is added or
    // moved.
    const auto column = [](std::string_view key) { return column_index(market_columns, key); };
    const auto text = [&](int r, std::string_view key) {
        return model.cell_at(r, column(key)).toStdString();
    };
    const auto key = [&](int r, std::string_view key) {
        return model.sort_value_at(r, column(key));
    };
    for (int r = 0; r < 5; ++r) {
        const listing_case& c = cases[r];
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(text(r, "Name"), std::string(c.symbol) + " Limited");
        EXPECT_EQ(text(r, "Sector"), c.sector_shown);
        // The sort goes by the name the user reads and not by the code; a code without a name
        // sorts as its own text.
        EXPECT_EQ(key(r, "Sector"), sort_key(std::string_view(c.sector_shown)));
        EXPECT_EQ(text(r, "Day Range"), c.range_shown);
        // Taking the key as a double also checks its type, and the tolerance allows for the
        // rounding of the division.
        EXPECT_NEAR(std::get<double>(key(r, "Day Range")), c.range_key, 1e-9);
        EXPECT_EQ(text(r, "LDCP"), c.ldcp > 0 ? text_format::shortest(c.ldcp) : "--");
        // A missing price shows "--" but has the key 0, so it sorts below the real prices.
        EXPECT_EQ(key(r, "Open"), sort_key(c.open));
        EXPECT_EQ(text(r, "Open"), c.open > 0 ? text_format::shortest(c.open) : "--");
        EXPECT_EQ(key(r, "Day Low"), sort_key(c.low));
        EXPECT_EQ(key(r, "Day High"), sort_key(c.high));
    }
    // The tags: as one badge after the symbol (and nowhere else), and in their own column.
    const int symbol = column("Symbol");
    // The tags are a role of their own, so the text of the cell stays the plain symbol for reading
    // and sorting.
    EXPECT_EQ(model.index(0, symbol).data(badge_role).toString(), QStringLiteral("XD NC"));
    EXPECT_EQ(model.index(0, symbol).data().toString(), QStringLiteral("MTL"));
    EXPECT_EQ(model.index(0, column("Current")).data(badge_role).toString(), QString());
    EXPECT_EQ(model.index(1, symbol).data(badge_role).toString(), QString());
    EXPECT_EQ(text(0, "Tag"), "XD NC");
    EXPECT_EQ(text(1, "Tag"), "");
    EXPECT_EQ(model.index(0, column("Tag")).data(Qt::ToolTipRole).toString(),
              QStringLiteral("MTL Limited\nXD: ex-dividend\nNC"));
    EXPECT_EQ(model.index(0, column("Day Range")).data(Qt::ToolTipRole).toString().toStdString(),
              "Low 550.00 \u00B7 High 570.00 \u00B7 Current 561.00");

    // A sector list that names the code later renames the rows that carry it.
    scan.sectors.push_back({"JUN", "June contracts"});
    // The rows themselves are the same as before; only the list of names has grown. The model must
    // therefore take a changed sector name as a reason to update a row.
    model.show_scan(scan);
    EXPECT_EQ(text(3, "Sector"), "June contracts");
}

TEST_F(market_table_view_test, a_tagged_symbol_keeps_room_for_its_badge) {
    auto rows = market_fixture();
    rows[0].symbol = "HASCOL";
    rows[0].details.tags = {"XD", "NC"};
    window.resize(700, 400);  // short of room: the Symbol column keeps what it needs
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    scan(rows);
    QCoreApplication::processEvents();
    tagged_table_view* view = table->view();
    // The room for the symbol and its badge side by side, measured with the view's own font so
    // that the check holds for any font size.
    const int needed = view->fontMetrics().horizontalAdvance(QStringLiteral("HASCOL")) +
                       badge_room(QStringLiteral("XD NC"));
    EXPECT_GT(view->columnWidth(1), needed);
    // Without the tag the column gives the room back.
    rows[0].details.tags.clear();
    scan(rows);
    QCoreApplication::processEvents();
    // The same symbol without tags gets a narrower column, so the width follows the current rows
    // and is not kept at its widest.
    EXPECT_LT(view->columnWidth(1), needed);
}

TEST_F(market_table_view_test, names_give_way_before_numbers_are_cut) {
    auto rows = market_fixture();
    // Each row gets the same long name and wide volume, so whichever rows the widths are measured
    // on, the result is the same and row 0 can speak for all.
    for (auto& r : rows) {
        r.volume = 73'403'749;
        r.details.company = "Bluewater Fertilizer Company of Pakistan Limited";
        r.details.sector = "0801";
    }
    table->show_optional_columns({"Name", "Sector", "Day Range"});
    window.resize(1300, 400);  // short of room for every column's text
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    scan(rows);
    QCoreApplication::processEvents();
    tagged_table_view* view = table->view();
    const auto* cells = qobject_cast<const tagged_cell_delegate*>(view->itemDelegate());
    ASSERT_NE(cells, nullptr);
    // The delegate gives a tool tip only for a text it had to shorten, so a text that is not empty
    // means "cut".
    const auto cut = [&](const char* key) {
        return !cells
                    ->elided_tool_tip(view,
                                      table->model()->index(0, column_index(market_columns, key)))
                    .isEmpty();
    };
    EXPECT_TRUE(cut("Name"));
    // These cells must be whole in the same pane that cuts the name: a shortened number could be
    // read as a different one.
    for (const char* key : {"Volume", "Vol Change", "Current", "Change %", "Breakout"}) {
        EXPECT_FALSE(cut(key)) << key;
    }
    // The whole name is the cut cell's tool tip.
    EXPECT_EQ(cells->elided_tool_tip(
                  view, table->model()->index(0, column_index(market_columns, "Name"))),
              QStringLiteral("Bluewater Fertilizer Company of Pakistan Limited"));
}

TEST_F(market_table_view_test, columns_keep_a_dragged_order_and_the_menu_shows_a_column) {
    QSignalSpy moved(table.get(), &market_table::column_order_changed);
    QSignalSpy chosen(table.get(), &market_table::optional_columns_chosen);
    // A stored order: unknown and repeated keys are passed over, the rest keep their order.
    table->set_column_order({"Symbol", "Nonsense", "Sector", "Symbol", "Rank"});
    // Putting back a stored order is not a choice of the user, so it must send no signal;
    // otherwise loading the settings would report a change.
    EXPECT_EQ(moved.count(), 0);
    std::vector<std::string> expected = {"Symbol", "Sector", "Rank"};
    // Columns that the stored order does not name follow in their listed order. Sector is hidden
    // at this point and still has its place in the order.
    for (const table_column& c : market_columns) {
        if (c.key != "Symbol" && c.key != "Sector" && c.key != "Rank") {
            expected.emplace_back(c.key);
        }
    }
    EXPECT_EQ(table->column_order(), expected);

    // The user drags Current to the front.
    QHeaderView* header = table->view()->horizontalHeader();
    // moveSection works with places on screen, so the logical index 2 of Current is first turned
    // into its present place, which the stored order has changed.
    header->moveSection(header->visualIndex(2), 0);
    EXPECT_EQ(moved.count(), 1);
    EXPECT_EQ(table->column_order()[0], "Current");
    EXPECT_EQ(table->column_order()[1], "Symbol");

    // The heading's menu lists the optional columns; a tick shows one.
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QStringList listed;
    // The menu runs its own event loop and holds up the code that opened it. The timer is
    // therefore set first and works on the menu from inside that loop.
    QTimer::singleShot(100, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without an open menu there is nothing to click, so the failure is recorded here and the
        // null pointer is not used.
        if (menu == nullptr) {
            ADD_FAILURE() << "no menu";
            return;
        }
        for (QAction* a : menu->actions()) {
            listed << a->text();
            if (a->text() == QStringLiteral("Day Range")) {
                a->trigger();
            }
        }
        // Ends the menu's loop. Triggering an action from code does not close it, and the test
        // would go on waiting.
        menu->close();
    });
    // Sends the header's signal directly in place of a right click. It returns once the menu has
    // closed, so the list is filled when the next line reads it.
    emit header->customContextMenuRequested(QPoint(10, 5));
    EXPECT_EQ(listed.size(), static_cast<qsizetype>(optional_market_columns.size()));
    EXPECT_TRUE(listed.contains(QStringLiteral("Name")));
    // One tick gives one signal, and the column is already shown by then.
    EXPECT_EQ(chosen.count(), 1);
    EXPECT_EQ(table->shown_optional_columns(), std::vector<std::string>{"Day Range"});
}

}  // namespace
}  // namespace tickmere::dashboard

// The My Stocks monitor on its own: a plain holder widget, a real scan engine fed with small
// market-watch tables, the list file in a fresh per-user folder and the message-box seam.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "core/text_format.h"
#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/table/market_table.h"
#include "dashboard/table/my_stocks.h"
#include "dashboard/table/row_colors.h"
#include "dashboard/window/ui_style.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"
#include "support/test_support.h"
#include "wheel_turn.h"

namespace tickmere::dashboard {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

// S001 .. S{n}, volume falling with the number so S{k} ranks k.
market_watch::market_watch_table market(int n) {
    market_watch::market_watch_table t;
    for (int i = 1; i <= n; ++i) {
        market_watch::market_quote q;
        char name[16];
        std::snprintf(name, sizeof name, "S%03d", i);
        q.symbol = name;
        // The price rises by a quarter per number, so a test can work it out: S003 costs 10.75,
        // S050 22.5 and S250 72.5. Sorting by price therefore gives the same order as sorting by
        // rank.
        q.current = 10.0 + i / 4.0;
        // Every third symbol falls. S005 and S250 are not multiples of three and show 0.75.
        q.change_percent = (i % 3 == 0) ? -1.5 : 0.75;
        q.volume = 1000000 - i * 1000;
        q.rank = i;
        t.rows.push_back(q);
    }
    return t;
}

// The bytes save_my_stocks writes for a list, spelt out so a layout change shows here.
std::string file_bytes(const strings& symbols) {
    if (symbols.empty()) {
        return "[]";
    }
    const std::string eol(text_format::line_end);
    std::string out = "[" + eol;
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        // Each symbol takes its own line, indented by two spaces, with a comma after all but the
        // last. Nothing follows the closing bracket, not even a line end.
        out += "  \"" + symbols[i] + "\"" + (i + 1 < symbols.size() ? "," : "") + eol;
    }
    return out + "]";
}

// Tests call build() once, optionally with a prepared list file, then act through the entry, the
// buttons or the table and compare three things: the list in memory, the rows shown and the bytes
// on disk. Geometry and mouse positions also need show().
class my_stocks_test : public ::testing::Test {
  protected:
    // In test mode a message box is recorded for take_shown() instead of waiting for a user, which
    // would block the run.
    my_stocks_test() { message_boxes::set_test_mode(true); }
    ~my_stocks_test() override {
        // Taking the records empties them, so a box that one test did not look at cannot be
        // counted by the next.
        message_boxes::take_shown();
        message_boxes::set_test_mode(false);
    }

    // Writes the list file first when given, then builds the panel as start-up does.
    void build(const std::string* file_content = nullptr) {
        // A null pointer means no list file at all, which is the state of a first start. The
        // config folder is made first because the file is written before the panel has had a
        // chance to create anything.
        if (file_content != nullptr) {
            fs::create_directories(app_paths::config_folder());
            test::write_file(app_paths::my_stocks_file(), *file_content);
        }
        auto* layout = new QVBoxLayout(&window);
        // The holder is created without a parent. Adding it to the layout makes the window its
        // parent, and the window then deletes it.
        holder = new QWidget;
        holder->setObjectName(QStringLiteral("my_stocks_top_holder"));
        layout->addWidget(holder);
        monitor = std::make_unique<my_stocks_monitor>(holder, last_scan, highs);
        // The tester watches the model's signals and aborts the run on the first inconsistent one.
        // It is attached before the update below so that this update is checked as well.
        tester = std::make_unique<QAbstractItemModelTester>(
            monitor->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        monitor->update_my_stocks_panel();
    }

    void show() {
        window.resize(1100, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // The monitor was built with last_scan, so the result is assigned into that same object. The
    // rows shown do not follow by themselves: tests call update_my_stocks_panel() afterwards or
    // add a symbol, which refreshes them.
    void scan(int n) { last_scan = engine.run(market(n), clk.now()); }

    std::string file() const { return test::read_file(app_paths::my_stocks_file()); }

    // Returns one column's cell texts in the order the rows are shown. The key must be one of the
    // my_columns keys, since the search has no other end.
    strings column(const char* key) const {
        int c = 0;
        while (my_columns[static_cast<std::size_t>(c)].key != key) {
            ++c;
        }
        strings out;
        for (const auto& r : monitor->items()) {
            out.push_back(r.cells[static_cast<std::size_t>(c)]);
        }
        return out;
    }
    strings shown_symbols() const { return column("Symbol"); }

    void type_and_enter(const QString& text) {
        monitor->entry()->setText(text);
        QTest::keyClick(monitor->entry(), Qt::Key_Return);
    }

    void expect_status(const std::string& text, const char* colour) const {
        EXPECT_EQ(monitor->status()->text().toStdString(), text);
        // Both sides are resolved to a colour before they are compared, so the test does not
        // depend on how the style spells it.
        EXPECT_EQ(ui_style::text_colour(monitor->status()),
                  ui_style::colour(QString::fromUtf8(colour)))
            << text;
    }

    // The point is in viewport coordinates, so clicks must be sent to the viewport and not to the
    // view, whose origin also covers the header. The window has to be shown first for the row to
    // have its final place.
    QPoint row_centre(int row) const {
        return monitor->view()->visualRect(monitor->model()->index(row, 0)).center();
    }

    void select_row(int row) {
        // Replaces any earlier selection with the whole row, so exactly one row is selected
        // whatever was selected before.
        monitor->view()->selectionModel()->select(
            monitor->model()->index(row, 0),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }

    void click_heading(const char* key) {
        QHeaderView* header = monitor->view()->horizontalHeader();
        int section = 0;
        while (my_columns[static_cast<std::size_t>(section)].key != key) {
            ++section;
        }
        // Aims at the middle of the heading, because a press near its edge would start a column
        // resize instead of a sort. The key must exist in my_columns, as in column().
        const int x = header->sectionViewportPosition(section) + header->sectionSize(section) / 2;
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, QPoint(x, header->height() / 2));
    }

    // Declaration order carries the lifetimes. The folder comes first so that it exists before
    // anything works out a path, and highs comes before the engine built from it. The tester is
    // destroyed before the monitor whose model it watches, and the monitor before the window that
    // owns its holder.
    test::temp_folder folder;
    clock clk;
    week52_highs highs;
    scan_engine engine{highs};
    scan_outcome last_scan;
    QWidget window;
    QWidget* holder = nullptr;
    std::unique_ptr<my_stocks_monitor> monitor;
    std::unique_ptr<QAbstractItemModelTester> tester;
};

TEST_F(my_stocks_test, builds_the_named_panel_in_the_holder) {
    build();
    auto* panel = holder->findChild<QGroupBox*>(QStringLiteral("my_panel"));
    ASSERT_EQ(panel, monitor->panel());
    EXPECT_EQ(panel->title().toStdString(), "⭐ My Stocks Monitor (Max 10)");
    EXPECT_EQ(holder->findChild<QLineEdit*>(QStringLiteral("my_stock_entry")), monitor->entry());
    EXPECT_EQ(holder->findChild<QTableView*>(QStringLiteral("my_table")), monitor->view());
    EXPECT_EQ(monitor->add_button()->text().toStdString(), "+ Add");
    EXPECT_EQ(monitor->remove_button()->text().toStdString(), "Remove Selected");
    expect_status("Double-click Top 100 row to add. Double-click My Stocks row to remove.", "gray");

    strings headings;
    for (int c = 0; c < monitor->model()->columnCount(); ++c) {
        headings.push_back(
            monitor->model()->headerData(c, Qt::Horizontal).toString().toStdString());
        EXPECT_EQ(monitor->view()->columnWidth(c), my_columns[static_cast<std::size_t>(c)].width);
    }
    EXPECT_EQ(headings, (strings{"Symbol", "Current", "Change %", "Rank", "52W High", "Distance %",
                                 "Breakout", "Status", "Signal"}));

    // An empty list shows the placeholder row only.
    ASSERT_EQ(monitor->items().size(), 1u);
    EXPECT_EQ(monitor->items()[0].cells,
              (std::array<std::string, 9>{"--", "--", "--", "--", "--", "--", "--", "Add symbols",
                                          "--"}));
    EXPECT_EQ(monitor->model()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
              QColor(0xF5, 0xF5, 0xF5));
}

TEST_F(my_stocks_test, columns_shrink_to_fit_a_narrow_holder) {
    build();
    show();
    // The resize reaches the table through the event loop, so the widths are read only after
    // pending events have run. The same holds for the narrow window below.
    QCoreApplication::processEvents();
    QTableView* view = monitor->view();
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(view->columnWidth(c), my_columns[static_cast<std::size_t>(c)].width);
    }
    window.resize(520, 300);
    QCoreApplication::processEvents();
    const int room = view->viewport()->width();
    // Makes sure the viewport really is too narrow for the full widths. Otherwise the checks below
    // would say nothing about shrinking.
    ASSERT_LT(room, 825);
    int sum = 0;
    for (int c = 0; c < 9; ++c) {
        sum += view->columnWidth(c);
    }
    // The widths must add up to the viewport exactly, so rounding while scaling may leave neither
    // a gap nor an overhang of a few pixels.
    EXPECT_EQ(sum, room);
    EXPECT_LT(view->columnWidth(0), view->columnWidth(7));  // proportions kept: 75 < 125

    // A cut Status text keeps its end, and the cell offers the whole text.
    view->setColumnWidth(7, 30);
    const QModelIndex status = monitor->model()->index(0, 7);
    const auto* cells =
        qobject_cast<const tagged_cell_delegate*>(view->itemDelegateForIndex(status));
    // qobject_cast gives null when the column uses another delegate, so the test has to stop here
    // before it is used.
    ASSERT_NE(cells, nullptr);
    EXPECT_EQ(cells->elide_mode(), Qt::ElideLeft);
    EXPECT_EQ(cells->elided_tool_tip(view, status), QStringLiteral("Add symbols"));
}

// After trimming and upper-casing, the second entry equals the first and is dropped, as is the
// empty one. Loading only cleans the list in memory, so the file keeps its original bytes.
TEST_F(my_stocks_test, loads_the_cleaned_list_and_leaves_the_file) {
    const std::string content = R"(["pael", "  PAEL  ", "", "ffc"])";
    build(&content);
    EXPECT_EQ(monitor->list(), (strings{"PAEL", "FFC"}));
    EXPECT_EQ(shown_symbols(), (strings{"FFC", "PAEL"}));  // sorted by Symbol at first
    EXPECT_EQ(file(), content);
}

TEST_F(my_stocks_test, twelve_in_the_file_keep_ten_until_a_remove_rewrites_it) {
    const std::string twelve = R"(["A","B","C","D","E","F","G","H","I","J","K","L"])";
    build(&twelve);
    EXPECT_EQ(monitor->list(), (strings{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"}));
    EXPECT_EQ(file(), twelve);

    // The name is trimmed and upper-cased before the lookup. This first save writes the list in
    // memory, nine symbols after the removal, so K and L, which never made it into the list, now
    // disappear from the file too.
    monitor->remove_my_stock(QStringLiteral(" c "));
    expect_status("C removed from My Stocks.", "red");
    EXPECT_EQ(file(), file_bytes({"A", "B", "D", "E", "F", "G", "H", "I", "J"}));
}

TEST_F(my_stocks_test, adding_by_entry_and_button) {
    build();
    type_and_enter(QStringLiteral("  abc  "));
    EXPECT_EQ(monitor->list(), (strings{"ABC"}));
    EXPECT_EQ(monitor->entry()->text().toStdString(), "");
    expect_status("ABC added to My Stocks.", "green");
    EXPECT_EQ(file(), file_bytes({"ABC"}));
    EXPECT_EQ(shown_symbols(), (strings{"ABC"}));

    monitor->entry()->setText(QStringLiteral("ffc"));
    // The button has to give the same result as Return: the symbol is upper-cased, and the file is
    // rewritten with the whole list in the order of adding.
    QTest::mouseClick(monitor->add_button(), Qt::LeftButton);
    EXPECT_EQ(file(), file_bytes({"ABC", "FFC"}));

    // An empty entry does nothing at all.
    type_and_enter(QStringLiteral("   "));
    expect_status("FFC added to My Stocks.", "green");
    EXPECT_EQ(monitor->list(), (strings{"ABC", "FFC"}));

    // A repeat clears the entry and writes nothing: the marker put into the file stays.
    test::write_file(app_paths::my_stocks_file(), "marker");
    type_and_enter(QStringLiteral("Abc"));
    expect_status("ABC already in My Stocks.", "orange");
    EXPECT_EQ(monitor->entry()->text().toStdString(), "");
    EXPECT_EQ(monitor->list(), (strings{"ABC", "FFC"}));
    EXPECT_EQ(file(), "marker");
    EXPECT_TRUE(message_boxes::take_shown().empty());
}

TEST_F(my_stocks_test, the_eleventh_symbol_gets_the_full_box) {
    const strings ten = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J"};
    build();
    for (const auto& s : ten) {
        monitor->add_my_stock(QString::fromStdString(s));
    }
    ASSERT_EQ(file(), file_bytes(ten));

    type_and_enter(QStringLiteral("eleven"));
    const auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, message_boxes::box_kind::warning);
    EXPECT_EQ(shown[0].title.toStdString(), "My Stocks Full");
    EXPECT_EQ(shown[0].text.toStdString(), "You can add maximum 10 stocks.");
    // A refused symbol stays in the entry so the user does not have to type it again, unlike an
    // added or repeated one, which clears it.
    EXPECT_EQ(monitor->entry()->text().toStdString(), "eleven");
    EXPECT_EQ(monitor->list(), ten);
    EXPECT_EQ(file(), file_bytes(ten));
    // The refusal speaks only through the box. The status line still shows the last successful
    // add.
    expect_status("J added to My Stocks.", "green");

    // A listed symbol still gets its orange message on a full list.
    type_and_enter(QStringLiteral("a"));
    // The check for a repeat comes before the check for a full list, so the user is told what is
    // really the case.
    expect_status("A already in My Stocks.", "orange");
    EXPECT_TRUE(message_boxes::take_shown().empty());
}

TEST_F(my_stocks_test, removing_by_selection_button_and_double_click) {
    const std::string content = R"(["PAEL", "FFC", "OGDC"])";
    build(&content);
    show();

    QTest::mouseClick(monitor->remove_button(), Qt::LeftButton);
    expect_status("Select a stock from My Stocks to remove.", "red");
    EXPECT_EQ(file(), content);

    ASSERT_EQ(shown_symbols(), (strings{"FFC", "OGDC", "PAEL"}));
    // Rows are sorted by symbol while the file keeps list order. Row 1 is OGDC here, although it
    // is third in the list, and removing it leaves PAEL before FFC in the file.
    select_row(1);
    QTest::mouseClick(monitor->remove_button(), Qt::LeftButton);
    expect_status("OGDC removed from My Stocks.", "red");
    EXPECT_EQ(file(), file_bytes({"PAEL", "FFC"}));

    // With FFC and PAEL left, row 1 is now PAEL. Each position is worked out again after a
    // removal, because the rows have moved up.
    QTest::mouseDClick(monitor->view()->viewport(), Qt::LeftButton, {}, row_centre(1));
    expect_status("PAEL removed from My Stocks.", "red");
    QTest::mouseDClick(monitor->view()->viewport(), Qt::LeftButton, {}, row_centre(0));
    EXPECT_EQ(file(), "[]");
    EXPECT_TRUE(monitor->list().empty());

    // The placeholder row is never removed, by double-click or by the button.
    ASSERT_EQ(column("Status"), (strings{"Add symbols"}));
    QTest::mouseDClick(monitor->view()->viewport(), Qt::LeftButton, {}, row_centre(0));
    select_row(0);
    QTest::mouseClick(monitor->remove_button(), Qt::LeftButton);
    // The status still names FFC, so pressing the button on the selected placeholder neither
    // removes anything nor writes a message.
    expect_status("FFC removed from My Stocks.", "red");
    EXPECT_EQ(column("Status"), (strings{"Add symbols"}));

    // Removing a symbol that is not listed changes nothing.
    test::write_file(app_paths::my_stocks_file(), "marker");
    monitor->remove_my_stock(QStringLiteral("LUCK"));
    EXPECT_EQ(file(), "marker");
}

TEST_F(my_stocks_test, found_rows_show_the_scan_and_not_found_rows_the_stored_high) {
    // The stored highs cover the different cases of the column: PAEL has a usable value, ZERO
    // holds 0, and BROKEN holds its number as text. NONE has no entry at all. Only PAEL's high is
    // shown, and the other three read "--".
    highs.set({"PAEL", 20.0, 1234.5, "2025-01-15T10:00:00", "OK"});
    highs.set({"ZERO", 0.0, 0.0, "2025-01-15T10:00:00", "OK"});
    highs.set("BROKEN", breakout_52week::json{{"week_high", "1250"}});
    const std::string content = R"(["s250", "PAEL", "ZERO", "BROKEN", "NONE", "s005"])";
    build(&content);

    // Before the first scan every symbol is not found.
    EXPECT_EQ(column("Status"), strings(6, "Not Found"));
    // 260 rows put S250 well past rank 100 but still inside the market, so it must be found among
    // all market rows and not only among the leaders.
    scan(260);
    monitor->update_my_stocks_panel();

    EXPECT_EQ(shown_symbols(), (strings{"BROKEN", "NONE", "PAEL", "S005", "S250", "ZERO"}));
    EXPECT_EQ(column("52W High"), (strings{"--", "--", "1,234.50", "--", "--", "--"}));
    EXPECT_EQ(column("Breakout"),
              (strings{"NO DATA", "NO DATA", "NO DATA", "NO DATA", "NO DATA", "NO DATA"}));
    EXPECT_EQ(column("Status"),
              (strings{"Not Found", "Not Found", "Not Found", "NEW", "NEW", "Not Found"}));

    // Ranked beyond the Top 100, S250 still shows its values.
    const auto& rows = monitor->items();
    EXPECT_EQ(rows[4].cells[0], "S250");
    EXPECT_EQ(rows[4].cells[1], "72.5");  // 10 + 250 / 4
    EXPECT_EQ(rows[4].cells[2], "0.75");
    EXPECT_EQ(rows[4].cells[3], "250");
    EXPECT_EQ(rows[3].cells[2], "0.75");
    for (const auto& r : rows) {
        // The lookup uses the same rows the panel reads. A symbol missing there must show dashes
        // and the not_found tag, while a found one must carry the tag get_row_tag gives for its
        // scan row.
        const scan_row* found = last_scan.all_market_rows.find(r.cells[0]);
        if (found == nullptr) {
            EXPECT_EQ(r.cells[1], "--");
            EXPECT_EQ(r.cells[3], "--");
            EXPECT_EQ(r.cells[8], "--");
            EXPECT_EQ(my_tag_name(r.tag), "not_found");
        } else {
            EXPECT_EQ(r.cells[8], scan_rules::signal_text(found->signal));
            EXPECT_EQ(r.tag, get_row_tag(*found));
        }
    }
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(monitor->model()->index(i, 0).data(Qt::BackgroundRole).value<QColor>(),
                  QColor::fromString(
                      QString::fromUtf8(my_tag_background(rows[static_cast<std::size_t>(i)].tag))));
    }
    EXPECT_EQ(my_tag_background(std::nullopt), "#F5F5F5");
    EXPECT_EQ(my_tag_background(row_tag::strong_watch), "#A5D6A7");
}

TEST_F(my_stocks_test, rank_sorts_found_by_rank_then_not_found_in_list_order) {
    const std::string content = R"(["GONE1", "S050", "S003", "GONE2", "S250", "GONE3"])";
    build(&content);
    scan(260);
    monitor->update_my_stocks_panel();
    show();

    click_heading("Rank");
    // The missing symbols share one key that sorts after the ranks here. Being equal, they keep
    // their list order.
    EXPECT_EQ(shown_symbols(), (strings{"S003", "S050", "S250", "GONE1", "GONE2", "GONE3"}));
    click_heading("Rank");
    EXPECT_TRUE(monitor->sort_reverse());
    // Descending puts the missing symbols first, yet GONE1 still comes before GONE3: the direction
    // flips the comparison and does not reverse the finished list.
    EXPECT_EQ(shown_symbols(), (strings{"GONE1", "GONE2", "GONE3", "S250", "S050", "S003"}));
    QHeaderView* header = monitor->view()->horizontalHeader();
    EXPECT_EQ(header->sortIndicatorSection(), 3);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);

    // A different heading starts ascending; not-found prices sort as 0, in list order.
    click_heading("Current");
    EXPECT_EQ(monitor->sort_column(), "Current");
    EXPECT_FALSE(monitor->sort_reverse());
    EXPECT_EQ(header->sortIndicatorSection(), 1);
    EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(shown_symbols(), (strings{"GONE1", "GONE2", "GONE3", "S003", "S050", "S250"}));

    // A later scan without S050 and S250 turns them into not-found rows; the sort holds.
    scan(10);
    monitor->update_my_stocks_panel();
    // S050 and S250 now have the price key 0 like the GONE symbols, so these five follow list
    // order and S003 with 10.75 comes last. S050 therefore stands between GONE1 and GONE2.
    EXPECT_EQ(shown_symbols(), (strings{"GONE1", "S050", "GONE2", "S250", "GONE3", "S003"}));
    EXPECT_EQ(column("Status")[1], "Not Found");
}

// Price and change sort as decimals, rank as a whole number, and the remaining columns checked
// here by their cell text. A missing symbol gets price 0.0, but its rank gets a key of its own,
// because 0 would put it ahead of rank 1.
TEST(my_sort_value_test, keys_by_column_kind) {
    scan_row listed;
    listed.rank = 250;
    listed.symbol = "S250";
    listed.current = 72.5;
    listed.change_percent = -0.75;
    row_map all;
    all.put("S250", listed);
    const my_stock_item found = build_my_stock_item("S250", all, {});
    const my_stock_item missing = build_my_stock_item("GONE", all, {});
    const my_stock_item placeholder = my_placeholder_item();
    struct key_case {
        // The cases refer to the items instead of copying them, so the three items must be named
        // variables that live as long as the table.
        const my_stock_item& item;
        const char* column;
        sort_key expected;
    };
    const key_case cases[] = {
        {found, "Current", 72.5},
        {found, "Change %", -0.75},
        {found, "Rank", std::int64_t{250}},
        {missing, "Current", 0.0},
        {missing, "Rank", NOT_FOUND_RANK_KEY},
        {placeholder, "Rank", NOT_FOUND_RANK_KEY},
        {found, "52W High", std::string_view("--")},
        {missing, "Status", std::string_view("Not Found")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(my_sort_value(c.item, c.column), c.expected)
            << c.column << " " << c.item.identity;
    }
}

TEST(my_sort_value_test, text_columns_sort_by_code_point_and_stay_stable) {
    const auto item = [](std::string symbol, std::string high) {
        my_stock_item it;
        it.cells.fill("--");
        // The identity is copied from symbol before symbol is moved into the cell. The other way
        // round it would be taken from a moved-from string.
        it.identity = symbol;
        it.cells[0] = std::move(symbol);
        it.cells[4] = std::move(high);
        return it;
    };
    tagged_sort_proxy proxy(new my_stocks_model);
    QAbstractItemModelTester tester(&proxy, QAbstractItemModelTester::FailureReportingMode::Fatal);
    auto* table = static_cast<my_stocks_model*>(proxy.table());
    table->show_items(
        {item("b", "950.00"), item("Z", "1,234.50"), item("9", "950.00"), item("\xc3\x89", "--")});
    // Sorts through the proxy, then reads the first column in proxy order, so the result names the
    // rows in the order a view would show them.
    const auto order = [&](const char* column, bool reverse) {
        proxy.sort_by(column, reverse);
        strings out;
        for (int r = 0; r < proxy.rowCount(); ++r) {
            out.push_back(proxy.index(r, 0).data().toString().toStdString());
        }
        return out;
    };
    // Code points decide, not the rules of a language: "9" is 0x39, "Z" 0x5A, "b" 0x62 and the
    // accented letter U+00C9, so capital Z comes before small b.
    EXPECT_EQ(order("Symbol", false), (strings{"9", "Z", "b", "\xc3\x89"}));
    // As text "1,234.50" comes before "950.00"; the two equal highs keep list order both ways.
    EXPECT_EQ(order("52W High", false), (strings{"\xc3\x89", "Z", "b", "9"}));
    EXPECT_EQ(order("52W High", true), (strings{"b", "9", "Z", "\xc3\x89"}));
}

TEST_F(my_stocks_test, wheel_scrolls_one_row_per_notch) {
    const std::string content = R"(["A","B","C","D","E","F","G","H","I","J"])";
    build(&content);
    show();
    QCoreApplication::processEvents();
    QScrollBar* bar = monitor->view()->verticalScrollBar();
    // The bar counts rows, not pixels. With ten rows and five visible, the last possible top row
    // is 5.
    ASSERT_EQ(bar->maximum(), 5);  // ten rows, five visible
    const auto turn = [&](int delta) { return test_fixture::wheel_turn(monitor->view(), delta); };
    // A notch is 120 units, so -240 moves two rows down. The half notch of 60 moves nothing, and
    // the full notch after it goes back a single row, from 2 to 1.
    EXPECT_EQ(turn(-240), 2);
    EXPECT_EQ(turn(60), 2);
    EXPECT_EQ(turn(120), 1);
}

TEST_F(my_stocks_test, double_click_on_the_main_table_adds_its_selected_symbol) {
    build();
    auto* frame = new QWidget;
    auto* search = new QLineEdit;
    auto* filter = new QComboBox;
    // The layout makes the window the parent of these three widgets. The table object built on
    // them is local and goes away before the window does.
    window.layout()->addWidget(frame);
    window.layout()->addWidget(search);
    window.layout()->addWidget(filter);
    market_table table(frame, search, filter, last_scan);
    monitor->connect_main_table(table);
    scan(20);
    table.display_rows();
    show();

    // Without a selection nothing happens.
    emit table.row_double_clicked();
    EXPECT_TRUE(monitor->list().empty());

    const QRect third = table.view()->visualRect(table.model()->index(2, 0));
    QTest::mouseDClick(table.view()->viewport(), Qt::LeftButton, {}, third.center());
    EXPECT_EQ(monitor->list(), (strings{"S003"}));
    expect_status("S003 added to My Stocks.", "green");
    // The rank is there without another update call, so adding a symbol refreshes the rows from
    // the current scan by itself.
    EXPECT_EQ(column("Rank"), (strings{"3"}));
    EXPECT_EQ(file(), file_bytes({"S003"}));

    // Highest rank first; each add rewrites the status line beside the table, and each
    // double-click still adds the row it was made on.
    table.sort_table_by("Rank");
    // With twenty symbols sorted from rank 20 down, row r holds S(20 - r): rows 5, 7 and 0 are
    // S015, S013 and S020. The rows are taken out of order so that a stale selection would add the
    // wrong symbol.
    for (int row : {5, 7, 0}) {
        // Lets a layout change caused by the previous add happen first, so the cell's place is
        // measured where the click will land.
        QCoreApplication::processEvents();
        const QRect cell = table.view()->visualRect(table.model()->index(row, 0));
        QTest::mouseDClick(table.view()->viewport(), Qt::LeftButton, {}, cell.center());
    }
    EXPECT_EQ(monitor->list(), (strings{"S003", "S015", "S013", "S020"}));
    expect_status("S020 added to My Stocks.", "green");
}

TEST_F(my_stocks_test, failed_save_says_so_in_red_prints_its_line_and_keeps_the_change) {
    // A file where the config folder belongs makes every save fail.
    fs::create_directories(app_paths::user_data_root());
    test::write_file(app_paths::config_folder(), "not a folder");
    build();
    // Capturing starts after build(), so the lines counted below come from the saves and not from
    // start-up.
    test_fixture::console_capture console;
    type_and_enter(QStringLiteral("pael"));
    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "My Stocks save error: ";
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    EXPECT_EQ(monitor->list(), (strings{"PAEL"}));
    expect_status("PAEL: My Stocks not saved.", "red");
    // The tool tip carries the reason alone, which is the printed line without its prefix. The
    // assertion on the prefix above keeps substr within the line.
    EXPECT_EQ(monitor->status()->toolTip().toStdString(), lines[0].substr(prefix.size()));
    EXPECT_EQ(shown_symbols(), (strings{"PAEL"}));

    // Removing fails the same way and is not reported as done either.
    monitor->remove_my_stock(QStringLiteral("PAEL"));
    // The capture keeps the earlier line, so two lines mean that the removal printed exactly one
    // more.
    ASSERT_EQ(console.lines().size(), 2u);
    expect_status("PAEL: My Stocks not saved.", "red");
}

}  // namespace
}  // namespace tickmere::dashboard

// The main window: its named areas, the application-wide keys, the exit question, the layout
// reset and the header logo.
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSplitter>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/user_settings.h"
#include "dashboard/panels/notification_log.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/market_table.h"
#include "dashboard/table/my_stocks.h"
#include "dashboard/window/main_window.h"
#include "dashboard/window/resources.h"
#include "dashboard/window/ui_style.h"
#include "dashboard_fixture.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

// Builds a real main window on the test's clock, works it with keys, clicks, menu actions and
// scans, then reads its widgets back by object name. Tests that need live rows call build(), then
// start(), then wait_for_scans(), because the table has to be filled before cells can be clicked
// or compared. Layout tests also leave the maximized state and run pending events before
// measuring. The plain TEST cases further down check free functions for positions, pane widths,
// logo scaling and file lookup, mostly without a window.
class main_window_test : public ::testing::Test, public dashboard_test {
  protected:
    // Returns void because ASSERT_TRUE may only be used in a void function. It can be called again
    // within a test once the previous window has been deleted, which is how a restart is acted
    // out.
    void build() {
        root = new main_window;
        root->build(clk);
        root->activateWindow();
        // Waits until the window is active, since focus and key events sent to an inactive window
        // may not reach their widgets.
        ASSERT_TRUE(QTest::qWaitForWindowActive(root));
    }
    // Deleting is harmless when a test has already closed the window: the QPointer is null by
    // then, and deleting a null pointer does nothing.
    void TearDown() override { delete root.data(); }
    // Has to run before the window under test is built. Writing the same name again replaces the
    // earlier picture, so one test can go through several logos.
    void put_logo(const QImage& img, const char* name = "Vantrell Logo.png") {
        std::filesystem::create_directories(resources_dir / "assets");
        ASSERT_TRUE(
            img.save(QString::fromStdString((resources_dir / "assets" / name).string()), "PNG"));
    }
    // Turns null by itself when the window is destroyed, whoever destroys it. The exit test relies
    // on this to see that the window has gone.
    QPointer<main_window> root;
};

TEST_F(main_window_test, areas_carry_their_names_and_first_texts) {
    build();
    EXPECT_EQ(root->windowTitle(), QStringLiteral("Vantrell Tickmere v1.0"));
    EXPECT_TRUE(root->windowState() & Qt::WindowMaximized);
    for (const char* name : {"top_header",
                             "my_stocks_top_holder",
                             "header_right",
                             "header_logo",
                             "subtitle",
                             "status_label",
                             "button_frame",
                             "filter_frame",
                             "search_entry",
                             "filter_box",
                             "sector_box",
                             "rvol_box",
                             "main_frame",
                             "paned",
                             "left_frame",
                             "right_frame",
                             "top_info_frame",
                             "watchlist_label",
                             "alert_label",
                             "intelligence_bar",
                             "table_frame",
                             "table",
                             "momentum_header",
                             "weekly_title",
                             "momentum_period_box",
                             "weekly_box",
                             "notification_title",
                             "notification_box_frame",
                             "notification_box",
                             "hidden_title",
                             "hidden_summary",
                             "hidden_list",
                             "best_title",
                             "best_box"}) {
        EXPECT_NE(root->findChild<QWidget*>(QString::fromUtf8(name)), nullptr) << name;
    }
    // Titles of the side pane: font size, weight and colour.
    struct title_look {
        const char* name;
        int point_size;
        const char* colour;
    };
    for (const auto& t : {title_look{"weekly_title", 12, "#0D47A1"},
                          title_look{"notification_title", 12, "#4A148C"}}) {
        auto* label = child<QLabel>(root, t.name);
        EXPECT_EQ(label->font().pointSize(), t.point_size) << t.name;
        EXPECT_TRUE(label->font().bold()) << t.name;
        // Both sides are colours obtained through ui_style, so the check compares colours and not
        // the way they were written.
        EXPECT_EQ(ui_style::text_colour(label), ui_style::colour(QString::fromUtf8(t.colour)))
            << t.name;
    }
    auto* status = child<QLabel>(root, "status_label");
    EXPECT_EQ(status->text(), QStringLiteral("Connection: Waiting..."));
    EXPECT_EQ(ui_style::text_colour(status), ui_style::colour(QStringLiteral("gray")));
    EXPECT_EQ(child<QComboBox>(root, "filter_box")->currentText(), QStringLiteral("All"));
    EXPECT_EQ(child<QComboBox>(root, "sector_box")->currentText(), QStringLiteral("All Sectors"));

    QStringList buttons;
    for (auto* b : child<QWidget>(root, "button_frame")->findChildren<QPushButton*>()) {
        buttons << b->text();
    }
    // Compares order as well as wording: findChildren() gives the buttons in the order of the
    // frame's child list, so adding or rearranging buttons needs a change here too.
    EXPECT_EQ(
        buttons,
        (QStringList{QStringLiteral("Refresh Now"), QStringLiteral("Pause Auto Refresh"),
                     QStringLiteral("Clear Watchlist"), QStringLiteral("Update 52W Data"),
                     QStringLiteral("Manual 52W Entry"), QStringLiteral("Reload Saved 52W")}));
    QStringList menus;
    for (QAction* a : root->menuBar()->actions()) {
        menus << a->text();
    }
    EXPECT_EQ(menus,
              (QStringList{QStringLiteral("File"), QStringLiteral("Edit"), QStringLiteral("Tools"),
                           QStringLiteral("View"), QStringLiteral("Help")}));
}

// Qt shows whatever follows a tab in an entry's text in the menu's key column. So "Refresh
// Now\tF5" displays F5 without binding it, and the shortcut itself must stay empty. The same
// sequence bound twice in one window would be ambiguous to Qt, and neither binding would fire
// normally.
TEST_F(main_window_test, menus_list_their_entries_with_display_only_key_texts) {
    build();
    // Marks a separator in the expected lists, so that its place among the entries is compared
    // too.
    const QString separator = QStringLiteral("---");
    const std::vector<std::pair<const char*, QStringList>> menus = {
        {"file_menu",
         {QStringLiteral("Refresh Now\tF5"), QStringLiteral("Pause / Resume Live Scanner\tCtrl+P"),
          separator, QStringLiteral("Exit\tAlt+F4")}},
        {"edit_menu", {QStringLiteral("Preferences...\tCtrl+,")}},
        {"tools_menu",
         {QStringLiteral("Update 52W Database"), QStringLiteral("Reload Saved 52W Data"),
          QStringLiteral("Manual 52W Entry"), separator, QStringLiteral("Rebuild volume profile")}},
        {"view_menu",
         {QStringLiteral("Reset Default Layout"), QStringLiteral("Breakout Pop-ups"),
          QStringLiteral("Alerts"), QStringLiteral("Signal Scorecard"),
          QStringLiteral("Sector Map")}},
        {"help_menu",
         {QStringLiteral("About Tickmere"), QStringLiteral("Version Information"), separator,
          QStringLiteral("Visit Vantrell Website"), QStringLiteral("Contact Support by Email"),
          separator, QStringLiteral("Check for Updates"), QStringLiteral("Support Information")}},
    };
    for (const auto& [name, expected] : menus) {
        auto* menu = child<QMenu>(root, name);
        ASSERT_NE(menu, nullptr);
        EXPECT_FALSE(menu->isTearOffEnabled()) << name;
        QStringList entries;
        for (QAction* a : menu->actions()) {
            entries << (a->isSeparator() ? separator : a->text());
            EXPECT_EQ(a->shortcut(), QKeySequence()) << a->text().toStdString();
        }
        EXPECT_EQ(entries, expected) << name;
    }
}

TEST_F(main_window_test, fallback_size_holds_the_whole_button_row) {
    build();
    // The window starts maximized, so it goes back to its normal state before the resize. The
    // events run afterwards let the layout settle at the new size.
    root->showNormal();
    root->resize(FALLBACK_WIDTH, FALLBACK_HEIGHT);
    QApplication::processEvents();
    EXPECT_EQ(root->size(), QSize(FALLBACK_WIDTH, FALLBACK_HEIGHT));
    auto* button_frame = child<QWidget>(root, "button_frame");
    for (auto* b : button_frame->findChildren<QPushButton*>()) {
        // A button narrower than its size hint would cut off its text.
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
    // The frame's own position is relative to its parent, so it is mapped to the window before
    // asking whether the window's rectangle holds it.
    const QRect row(button_frame->mapTo(root.data(), QPoint(0, 0)), button_frame->size());
    EXPECT_TRUE(root->rect().contains(row));
    EXPECT_GE(child<QWidget>(root, "left_frame")->width(), LEFT_PANE_MIN_WIDTH);
    // The tickers stand 5 px in from the pane's edges and 10 px apart, so a long text of one
    // never runs into the other.
    auto* watchlist = child<QWidget>(root, "watchlist_label");
    auto* alerts = child<QWidget>(root, "alert_label");
    EXPECT_EQ(watchlist->x(), 5);
    // The gap is the second ticker's left edge less the first one's x plus width. QRect::right()
    // would be off by one here, as it gives x + width - 1.
    EXPECT_EQ(alerts->x() - (watchlist->x() + watchlist->width()), 10);
    EXPECT_EQ(alerts->parentWidget()->width() - (alerts->x() + alerts->width()), 5);
}

// The darkest pixel of a widget's picture: near black for a black text, lighter for a greyed one.
int darkest(QWidget* w) {
    // grab() paints the widget into a picture in its present state, so a disabled button comes out
    // with its greyed text.
    const QImage image = w->grab().toImage();
    // Starts at the brightest grey, so the first darker pixel replaces it.
    int least = 255;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            least = std::min(least, qGray(image.pixel(x, y)));
        }
    }
    return least;
}

TEST_F(main_window_test, changing_buttons_keep_their_width_and_a_disabled_one_looks_it) {
    build();
    root->start();
    QApplication::processEvents();  // the buttons' rows for the window's width
    struct toggling {
        const char* name;
        const char* other_text;
    };
    // Each button is paired with the text it takes on in its other state. The text is set
    // directly, so no pause or 52-week update has to run for this test.
    for (const toggling& t : {toggling{"refresh_toggle_button", "Resume Auto Refresh"},
                              toggling{"update_52week_button", "Updating 52W..."}}) {
        auto* b = child<QPushButton>(root, t.name);
        const int width = b->width();
        const int row_x = b->x();
        const QString first = b->text();
        const QString other = QString::fromUtf8(t.other_text);
        b->setText(other);
        QApplication::processEvents();
        EXPECT_EQ(b->width(), width) << t.name;
        // An unchanged x shows that the buttons before it in the row did not push it aside either.
        EXPECT_EQ(b->x(), row_x) << t.name;
        // The width must hold both texts, not just the one shown at the start. The size hint
        // follows the current text, so it is asked for again after each setText().
        for (const QString& text : {first, other}) {
            b->setText(text);
            EXPECT_GE(b->width(), b->sizeHint().width()) << text.toStdString();
        }
        // Puts the first text back so that the next button is measured in the row as it was.
        b->setText(first);
    }
    auto* update = child<QPushButton>(root, "update_52week_button");
    EXPECT_LT(darkest(update), 60);
    update->setEnabled(false);
    update->setText(QStringLiteral("Updating 52W..."));
    // The update button's darkest pixel was below 60 while enabled and must now be above 110, so a
    // style that greys it only faintly fails.
    EXPECT_GT(darkest(update), 110);
}

// Writes width, height, x and y in that order: a part 100 wide and 20 high at (5, 7) gives
// "100x20+5+7". It serves the failure messages of the layout comparison.
std::string rect_text(const QRect& r) {
    return std::to_string(r.width()) + "x" + std::to_string(r.height()) + "+" +
           std::to_string(r.x()) + "+" + std::to_string(r.y());
}

// Where every named part of the window lies, in the window's coordinates.
std::map<QString, QRect> part_places(QWidget* root) {
    std::map<QString, QRect> places;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        // Leaves out unnamed widgets, Qt's internal ones, whose names begin with "qt_", and hidden
        // ones. A part that is visible at first and hidden later is therefore missing from the
        // second map, which the comparison reports.
        if (name.isEmpty() || name.startsWith(QStringLiteral("qt_")) || !w->isVisible()) {
            continue;
        }
        // Positions are mapped to the window so that a part moved along with its parent also
        // counts as moved. The map is keyed by name, so of two visible widgets sharing a name the
        // later one would stay.
        places[name] = QRect(w->mapTo(root, QPoint(0, 0)), w->size());
    }
    return places;
}

TEST_F(main_window_test, first_results_leave_every_part_where_it_was) {
    // A part that grows when the first results come (a second line, a glyph from a taller
    // font) lays the whole window out and paints it again in one go. At the smallest desk's
    // size: the offscreen screen (800 x 600) is smaller than any the window is made for.
    build();
    root->showNormal();
    root->resize(1366, 728);
    QApplication::processEvents();
    // Taken before start(), while the labels still hold their first texts. This is the layout that
    // the results must not disturb.
    const std::map<QString, QRect> before = part_places(root);
    root->start();
    ASSERT_TRUE(wait_for_scans(*root));
    // Watch symbols and hidden gems take a few scans to show up.
    auto* watchlist = child<QLabel>(root, "watchlist_label");
    auto* gems = child<QLabel>(root, "hidden_summary");
    const QString separator = ui_style::q(notifications::WATCHLIST_SEPARATOR);
    const auto all_showing = [&] {
        // A separator means the watchlist names more than one symbol, and a line break means the
        // gems summary has its second line.
        return watchlist->text().contains(separator) && gems->text().contains(QLatin1Char('\n'));
    };
    // Runs up to eight further scans and stops as soon as both texts are there. The asserts after
    // the loop fail the test if they never came, since comparing places without the long texts
    // would prove nothing.
    for (int scan = 0; scan < 8 && !all_showing(); ++scan) {
        root->cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(*root));
        // Two ticker periods give the tickers time to take up what the scan found.
        QTest::qWait(2 * notifications::TICKER_PERIOD_MS);
    }
    // The texts that used to grow their labels are all showing.
    ASSERT_TRUE(watchlist->text().contains(separator)) << watchlist->text().toStdString();
    ASSERT_TRUE(gems->text().contains(QLatin1Char('\n'))) << gems->text().toStdString();
    const std::map<QString, QRect> after = part_places(root);
    // The status line and the momentum title are laid out anew for each of their texts, within
    // their own rows.
    const auto within_own_row = [&](const QString& name) {
        const QWidget* w = child<QWidget>(root, name.toStdString().c_str());
        const QString row = w->parentWidget()->objectName();
        // Exempts the status row itself and its children, but of the momentum header only the
        // children. The header's own rectangle is still compared, so its title may shift inside it
        // but may not make it grow.
        return name == QStringLiteral("status_row") || row == QStringLiteral("status_row") ||
               row == QStringLiteral("momentum_header");
    };
    // Goes through the parts seen at first, so a part that appears later is no failure by itself,
    // though it must not displace the others.
    for (const auto& [name, place] : before) {
        if (within_own_row(name)) {
            continue;
        }
        const auto it = after.find(name);
        ASSERT_NE(it, after.end()) << name.toStdString();
        EXPECT_TRUE(it->second == place) << name.toStdString() << " moved from " << rect_text(place)
                                         << " to " << rect_text(it->second);
    }
}

// A trader's pointer stays where the rows were: double-clicks at the same places add the
// symbols shown there, while My Stocks' status line changes between short and long messages
// (a long one used to take a second line and push the market table down by a row's height).
TEST_F(main_window_test, double_clicks_add_the_rows_clicked_while_my_stocks_says_more) {
    build();
    root->showNormal();
    root->resize(1920, 1080);
    root->start();
    ASSERT_TRUE(wait_for_scans(*root));
    QApplication::processEvents();
    auto* view = root->table().view();
    // Both the table's top and the header's height are kept, to be checked before each
    // double-click.
    const int table_top = view->mapTo(root, QPoint(0, 0)).y();
    const int header_height = root->findChild<QWidget*>(QStringLiteral("top_header"))->height();
    struct click {
        int row;
        QString message;  // put on My Stocks' status line just before the click
    };
    // As long as a pasted line of text: its message needs a second line even at 1920 pixels.
    const QString long_symbol = QStringLiteral("A_SYMBOL_WITH_A_VERY_LONG_NAME_INDEED").repeated(3);
    const QString short_symbol = QStringLiteral("ZZ");
    // Alternates short and long messages so that the status line has to change in both directions
    // between clicks. The rows are distinct, so four different places are clicked.
    const click clicks[] = {
        {2, short_symbol}, {5, long_symbol}, {8, short_symbol}, {4, long_symbol}};
    std::vector<std::string> expected;
    std::vector<QPoint> places;
    // Records places and symbols for all clicks up front, before any message is shown. Were the
    // table to move down by a row, a click at a recorded place would add a neighbouring symbol and
    // the final list would differ. Column 3 is the cell clicked, column 1 holds the symbol.
    for (const click& c : clicks) {
        const QRect cell = view->visualRect(view->model()->index(c.row, 3));
        places.push_back(cell.center());
        expected.push_back(view->model()->index(c.row, 1).data().toString().toStdString());
    }
    my_stocks_monitor& monitor = root->my_stocks();
    for (std::size_t i = 0; i < std::size(clicks); ++i) {
        if (!clicks[i].message.isEmpty()) {
            // Added and removed: "… added to My Stocks.", then "… removed from My Stocks.".
            monitor.add_my_stock(clicks[i].message);
            // Lets the window lay itself out for the "added" message before the "removed" one
            // replaces it.
            QApplication::processEvents();
            // Removing the symbol again keeps it out of My Stocks, so the final list holds just
            // the double-clicked symbols.
            monitor.remove_my_stock(clicks[i].message);
        }
        QApplication::processEvents();
        EXPECT_EQ(view->mapTo(root, QPoint(0, 0)).y(), table_top) << i;
        EXPECT_EQ(root->findChild<QWidget*>(QStringLiteral("top_header"))->height(), header_height)
            << i;
        // Sent to the viewport because visualRect() gives cells in the viewport's coordinates, not
        // in those of the whole view with its headers.
        QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, places[i]);
        QApplication::processEvents();
    }
    // The order counts too: the symbols must stand in the order of the clicks, that is from rows
    // 2, 5, 8 and 4.
    EXPECT_EQ(monitor.list(), expected);
}

// A symbol a trader clicked stays selected while the scans move it about the table.
TEST_F(main_window_test, a_clicked_symbol_stays_selected_through_scans_that_reorder_the_table) {
    build();
    root->showNormal();
    root->resize(1366, 728);
    root->start();
    ASSERT_TRUE(wait_for_scans(*root));
    // Sorted by the scan's volume change, which each scan of the simulated market reshuffles.
    root->table().sort_table_by("Vol Change");
    QApplication::processEvents();
    auto* view = root->table().view();
    const QRect cell = view->visualRect(view->model()->index(6, 2));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, cell.center());
    const QString symbol = root->table().selected_symbol();
    ASSERT_FALSE(symbol.isEmpty());
    // Finds the symbol's present row by its text in column 1, or gives -1 when the table does not
    // list it.
    const auto row_of = [&] {
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            if (view->model()->index(r, 1).data().toString() == symbol) {
                return r;
            }
        }
        return -1;
    };
    // Starts with the row that was clicked, so a second entry in the set means that the symbol has
    // moved since.
    std::set<int> rows_seen{row_of()};
    for (int scan = 0; scan < 3; ++scan) {
        // Moves the test's clock on by 30 seconds without waiting that long, so each scan runs at
        // a later time than the one before.
        clk.advance(std::chrono::seconds(30));
        root->cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(*root));
        QApplication::processEvents();
        EXPECT_EQ(root->table().selected_symbol(), symbol) << scan;
        // Asks the view as well as the table: the symbol the table reports and the row the view
        // marks as current have to agree.
        EXPECT_EQ(view->model()->index(view->currentIndex().row(), 1).data().toString(), symbol)
            << scan;
        rows_seen.insert(row_of());
    }
    // The scans did move it: the selection followed the symbol, not the row.
    EXPECT_GT(rows_seen.size(), 1u);
}

TEST_F(main_window_test, breakout_popups_choice_is_kept_across_restarts) {
    build();
    auto* popups = child<QAction>(root, "action_breakout_popups");
    EXPECT_TRUE(popups->isCheckable());
    EXPECT_TRUE(popups->isChecked());
    EXPECT_TRUE(root->log().popups_enabled());

    popups->trigger();
    EXPECT_FALSE(root->log().popups_enabled());
    // Reads the file back while the window is still open, so the choice must have been written at
    // the click and not on closing.
    EXPECT_FALSE(user_settings::load(app_paths::settings_file()).breakout_popups);
    // Deleting clears the QPointer, and the next build() makes a new window, which can know the
    // choice only from the settings file.
    delete root.data();

    build();
    EXPECT_FALSE(child<QAction>(root, "action_breakout_popups")->isChecked());
    EXPECT_FALSE(root->log().popups_enabled());
    // Switches the pop-ups on again, to show that the saved value follows the choice both ways.
    child<QAction>(root, "action_breakout_popups")->trigger();
    EXPECT_TRUE(user_settings::load(app_paths::settings_file()).breakout_popups);
}

TEST_F(main_window_test, failed_settings_save_says_so_and_keeps_the_choice_for_the_session) {
    build();
    // A folder where the file should be: it cannot be replaced.
    std::filesystem::remove(app_paths::settings_file());
    // The folder also has something in it, since an empty one could still be removed or replaced
    // on some systems.
    std::filesystem::create_directories(app_paths::settings_file() / "taken");
    // Set up after build(), so that it gathers what is printed from the toggle on.
    console_capture console;
    child<QAction>(root, "action_breakout_popups")->trigger();
    EXPECT_EQ(console.texts(console_log::topic::settings_save_error).size(), 1u);
    EXPECT_FALSE(root->log().popups_enabled());
    EXPECT_FALSE(child<QAction>(root, "action_breakout_popups")->isChecked());
}

// The offset is half the free space on each axis, added to the area's corner. The expected values
// fit a window of 1400 x 850: for the area at (0, 40) of 1920 x 1040, x is 520 / 2 = 260 and y is
// 40 + 190 / 2 = 135. The area at x 1920 stands for a second screen. At 1366 x 768 both
// differences are negative, and the window stays at the corner.
TEST(fallback_position, centres_the_window_on_the_free_area_or_keeps_it_at_its_edge) {
    struct position_case {
        QRect area;
        QPoint expected;
    };
    for (const auto& c : {position_case{QRect(0, 0, 1920, 1080), QPoint(260, 115)},
                          position_case{QRect(0, 40, 1920, 1040), QPoint(260, 135)},
                          position_case{QRect(1920, 0, 1600, 900), QPoint(2020, 25)},
                          position_case{QRect(0, 0, 1366, 768), QPoint(0, 0)}}) {
        EXPECT_EQ(fallback_position(c.area), c.expected) << c.area.x() << "," << c.area.y();
    }
}

TEST_F(main_window_test, keys_work_from_any_field_and_only_plain_ctrl_p_toggles) {
    build();
    root->start();
    ASSERT_TRUE(wait_for_scans(*root));
    auto* search = child<QLineEdit>(root, "search_entry");
    // Focus sits in a text field, which handles many keys itself, so this shows that the window's
    // keys still get through.
    search->setFocus();
    QTest::keyClick(search, Qt::Key_F5);
    // start() accounts for the first scan and F5 for the second.
    EXPECT_EQ(root->cycle().scans_started(), 2);
    ASSERT_TRUE(wait_for_scans(*root));

    // With Shift held as well nothing may change; auto refresh is on after start() and stays on.
    QTest::keyClick(search, Qt::Key_P, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(root->cycle().auto_refresh());
    QTest::keyClick(search, Qt::Key_P, Qt::ControlModifier);
    EXPECT_FALSE(root->cycle().auto_refresh());
    EXPECT_EQ(child<QPushButton>(root, "refresh_toggle_button")->text(),
              QStringLiteral("Resume Auto Refresh"));
    // The menu entries only show the keys; they do not bind them a second time.
    EXPECT_EQ(child<QAction>(root, "action_refresh_now")->shortcut(), QKeySequence());
}

TEST_F(main_window_test, close_request_asks_and_no_keeps_the_scanner_running) {
    build();
    root->start();
    ASSERT_TRUE(wait_for_scans(*root));
    // The answer is queued before close(), because the question comes up while the close request
    // is being handled.
    message_boxes::push_answer(false);
    root->close();
    auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, message_boxes::box_kind::question);
    EXPECT_EQ(shown[0].title, QStringLiteral("Exit Scanner"));
    EXPECT_EQ(shown[0].text, QStringLiteral("Are you sure you want to close Tickmere?"));
    QApplication::processEvents();
    ASSERT_FALSE(root.isNull());
    EXPECT_TRUE(root->isVisible());
    // Answering no must leave the next scan scheduled as well as the window open.
    EXPECT_TRUE(root->cycle().scan_pending());

    message_boxes::push_answer(true);
    child<QAction>(root, "action_exit")->trigger();
    // The window destroys itself after the yes, so the test waits up to five seconds for the
    // QPointer to turn null instead of deleting it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.isNull(); }, 5000));
}

// The side pane gives way first, down to its minimum; then the left pane.
TEST(pane_widths, the_side_pane_gives_way_before_the_left_one) {
    struct pane_case {
        int panes;
        int chosen;
        std::pair<int, int> widths;
    };
    for (const pane_case& c :
         {pane_case{1400, 280, {1120, 280}}, pane_case{1120, 280, {850, 270}},
          pane_case{1000, 280, {736, 264}}, pane_case{2000, 500, {1500, 500}}}) {
        // The last argument is the side pane's minimum. At 1400 it gets its chosen 280 and the
        // left 1120. At 1120 the left is held at 850 and the side shrinks to 270. At 1000 the side
        // stops at 264 and the left drops to 736. At 2000 a chosen width of 500 is kept in full.
        EXPECT_EQ(pane_widths(c.panes, c.chosen, 264), c.widths) << c.panes;
    }
}

// The position is the total less 300, but not below 850. 1150 is where the two rules meet; at 1000
// the minimum wins and leaves the right pane 150.
TEST(default_divider_position, leaves_the_right_pane_300_and_the_left_at_least_850) {
    EXPECT_EQ(default_divider_position(1200), 900);
    EXPECT_EQ(default_divider_position(1150), 850);
    EXPECT_EQ(default_divider_position(1000), 850);
}

TEST_F(main_window_test, reset_layout_moves_the_divider_back) {
    build();
    auto* paned = root->paned();
    root->showNormal();
    root->resize(1600, 900);
    QApplication::processEvents();
    // Puts the divider at a place other than the default, so that the reset has something to undo.
    paned->setSizes({1000, paned->width() - 1000});
    root->reset_default_layout();
    // The expected position depends on the splitter's width, so it is worked out from the width at
    // that moment.
    const int w = paned->width();
    ASSERT_GT(w, 0);
    EXPECT_EQ(paned->sizes().front(), default_divider_position(w));
}

TEST_F(main_window_test, header_logo_is_halved_while_wider_than_175) {
    struct logo_case {
        int width;
        int shown;
    };
    // Halving repeats until the width is 175 or less: 800 goes to 400, 200 and 100, while 175 is
    // left alone. 351 becomes 176, as odd sizes round up, and is halved once more to 88; rounding
    // down would have stopped at 175.
    for (const logo_case c : {logo_case{800, 100}, logo_case{175, 175}, logo_case{351, 88}}) {
        QImage img(c.width, 21, QImage::Format_ARGB32);
        img.fill(Qt::darkBlue);
        put_logo(img);
        // A new window for each picture, built after the file is written.
        main_window w;
        w.build(clk);
        auto* logo = child<QLabel>(&w, "header_logo");
        EXPECT_EQ(logo->pixmap().width(), c.shown) << c.width;
        EXPECT_EQ(logo->cursor().shape(), Qt::PointingHandCursor);
    }
}

TEST_F(main_window_test, without_a_usable_logo_the_name_shows_and_opens_about) {
    {
        console_capture console;
        // The file exists but holds no picture, so the lookup succeeds and the loading fails. The
        // second half of the test removes the file, which covers the case of no logo being found.
        tickmere::test::write_file(resources_dir / "assets" / "Vantrell Logo.png", "not a png");
        main_window w;
        w.build(clk);
        EXPECT_EQ(child<QLabel>(&w, "header_logo")->text(), QStringLiteral("Vantrell"));
        const auto lines = console.texts(console_log::topic::image_error);
        ASSERT_EQ(lines.size(), 1u);
        // Being longer than the prefix means that the line also gives a reason.
        EXPECT_GT(lines[0].size(), std::string("Dashboard header logo loading error: ").size());
        // rfind() with position 0 can match only at the very start, so this checks how the line
        // begins.
        EXPECT_EQ(lines[0].rfind("Dashboard header logo loading error: ", 0), 0u);
    }
    std::filesystem::remove(resources_dir / "assets" / "Vantrell Logo.png");
    build();
    auto* logo = child<QLabel>(root, "header_logo");
    EXPECT_EQ(logo->text(), QStringLiteral("Vantrell"));
    QTest::mouseClick(logo, Qt::LeftButton);
    auto* about = root->findChild<QDialog*>(QStringLiteral("about_window"));
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(about->isVisible());
}

// Pixel (x, y) of the result is pixel (2x, 2y) of the source, taken as it is and not averaged. A 5
// x 3 picture gives 3 x 2, and result pixel (2, 1) is source pixel (4, 2), coloured (40, 20, 0).
TEST(halve, keeps_every_second_pixel_and_rounds_sizes_up) {
    QImage img(5, 3, QImage::Format_ARGB32);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            img.setPixel(x, y, qRgb(x * 10, y * 10, 0));
        }
    }
    const QImage half = halve(img);
    ASSERT_EQ(half.size(), QSize(3, 2));
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(half.pixel(x, y), qRgb(2 * x * 10, 2 * y * 10, 0)) << x << "," << y;
        }
    }
}

// Files are added from the last place searched to the first and none is removed, so each new one
// must win over those already there. The order found, best first, is assets under the resource
// folder, that folder itself, assets under the working folder, then the working folder.
TEST(find_logo_path, resource_folder_comes_before_the_working_folder) {
    tickmere::test::temp_folder folder;
    const auto res = folder.path() / "res";
    const auto cwd_dir = folder.path() / "cwd";
    std::filesystem::create_directories(res);
    std::filesystem::create_directories(cwd_dir / "assets");
    scoped_env env("TICKMERE_RESOURCE_ROOT", res.string());
    scoped_cwd cwd(cwd_dir);

    EXPECT_FALSE(find_logo_path().has_value());
    EXPECT_FALSE(find_icon_path().has_value());
    tickmere::test::write_file(cwd_dir / "Vantrell_Logo.png", "x");
    // A file in the working folder comes back as a relative path, so it stays valid only while
    // that folder is current.
    EXPECT_EQ(find_logo_path(), std::filesystem::path("Vantrell_Logo.png"));
    tickmere::test::write_file(cwd_dir / "assets" / "Vantrell_Logo.png", "x");
    EXPECT_EQ(find_logo_path(), std::filesystem::path("assets") / "Vantrell_Logo.png");
    tickmere::test::write_file(res / "Vantrell_Logo.png", "x");
    EXPECT_EQ(find_logo_path(), res / "Vantrell_Logo.png");
    tickmere::test::write_file(res / "assets" / "Vantrell_Logo.png", "x");
    EXPECT_EQ(find_logo_path(), res / "assets" / "Vantrell_Logo.png");
    // The spaced name wins over the underscored one in the same folder.
    tickmere::test::write_file(res / "assets" / "Vantrell Logo.png", "x");
    EXPECT_EQ(find_logo_path(), res / "assets" / "Vantrell Logo.png");

    tickmere::test::write_file(cwd_dir / "Vantrell_Tickmere.ico", "x");
    EXPECT_EQ(find_icon_path(), std::filesystem::path("Vantrell_Tickmere.ico"));
    tickmere::test::write_file(res / "assets" / "Vantrell_Tickmere.ico", "x");
    EXPECT_EQ(find_icon_path(), res / "assets" / "Vantrell_Tickmere.ico");
}

TEST(apply_application_icon, shipped_icon_is_used_and_a_broken_one_is_reported) {
    tickmere::test::temp_folder folder;
    scoped_env env("TICKMERE_RESOURCE_ROOT", folder.path().string());
    // The working folder is moved to the temporary one too, so no icon lying in the folder the
    // tests run from can be picked up.
    scoped_cwd cwd(folder.path());
    const auto ico = folder.path() / "assets" / "Vantrell_Tickmere.ico";

    std::filesystem::create_directories(ico.parent_path());
    std::filesystem::copy_file(
        std::filesystem::path(TICKMERE_SOURCE_ASSETS) / "Vantrell_Tickmere.ico", ico);
    QWidget good;
    apply_application_icon(&good);
    EXPECT_FALSE(good.windowIcon().isNull());

    // Overwrites the same file, so the lookup still finds it and the failure comes from its
    // contents.
    tickmere::test::write_file(ico, "broken");
    console_capture console;
    QWidget bad;
    apply_application_icon(&bad);
    EXPECT_EQ(console.texts(console_log::topic::image_error).size(), 1u);
}

}  // namespace
}  // namespace tickmere::dashboard

// Every window and dialog, shown as a user meets it, walked for cut labels, overlapping siblings
// and fixed-width texts that do not fit. With TICKMERE_SCREENS_DIR set (scripts/screenshots) each
// one is also saved as a picture.
#include <QAction>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "dashboard/dialogs/about_dialogs.h"
#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/dialogs/welcome_screen.h"
#include "dashboard/panels/notification_log.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/scan/week52_tools.h"
#include "dashboard/table/my_stocks.h"
#include "dashboard/window/main_window.h"
#include "dashboard_fixture.h"
#include "layout_check.h"
#include "scanner/breakout_52week_store.h"
#include "scanner/update_52week_database.h"

#include <map>
#include <thread>

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

void expect_looks_right(QWidget* window, const QString& name) {
    QApplication::processEvents();
    layout_check::save_screen(window, name);
    const QStringList found = layout_check::faults(window);
    EXPECT_TRUE(found.isEmpty()) << name.toStdString() << ":\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

class layout_test : public ::testing::Test, public dashboard_test {
  protected:
    // The logo as the application ships it, as a user has it.
    layout_test() : dashboard_test(300) {
        std::filesystem::copy(TICKMERE_SOURCE_ASSETS, resources_dir / "assets");
    }
    void TearDown() override { delete root.data(); }

    // The main window at a size, after scans, with My Stocks filled (one symbol the portal does
    // not list) and the tickers showing the scans' texts.
    void build_running(int width, int height) {
        const portal_sim::market_model market(portal_options(300).seed, 300,
                                              portal_options(300).shape);
        std::string list = "[\"NOTLISTED\"";
        for (std::size_t i = 0; i < 4; ++i) {
            list += ", \"" + market.quotes()[i * 7].symbol + "\"";
        }
        tickmere::test::write_file(app_paths::my_stocks_file(), list + "]");
        root = new main_window;
        root->build(clk);
        root->showNormal();
        root->resize(width, height);
        root->start();
        ASSERT_TRUE(wait_for_scans(*root, 10000));
        root->cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(*root, 10000));
        QTest::qWait(2 * notifications::TICKER_PERIOD_MS);
    }

    QPointer<main_window> root;
};

TEST_F(layout_test, welcome_screen_in_each_state) {
    save_numbered_store(1234);
    root = new main_window;
    welcome_screen screen(root);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(root));
    expect_looks_right(root, QStringLiteral("welcome_loading"));
    screen.mark_ready(child<QLabel>(root, "welcome_database_step"),
                      QString::fromUtf8("Databases loaded \u2014 1234 52W records"), 70);
    expect_looks_right(root, QStringLiteral("welcome_database_ready"));
    screen.finish_loading();
    expect_looks_right(root, QStringLiteral("welcome_ready"));
    screen.start_scanner();
    expect_looks_right(root, QStringLiteral("welcome_opening"));
}

// The desks the window must fit, as their free area: a 1366 x 768 laptop less its taskbar, the
// other screens and the fallback window whole. QT_SCALE_FACTOR (100 %, 125 % and 150 %, one run
// each, see tests/CMakeLists.txt) leaves each screen fewer logical pixels; a size is tried where
// Windows offers that scale, which it does while the desktop keeps at least 1024 x 600.
TEST_F(layout_test, main_window_at_every_desk_size) {
    struct desk {
        int width;
        int height;
        int taskbar;
    };
    const double scale = qApp->devicePixelRatio();
    const QString percent = QString::number(qRound(scale * 100));
    int tried = 0;
    for (const desk d : {desk{1366, 768, 40}, desk{1280, 800, 0}, desk{1400, 850, 0},
                         desk{1920, 1080, 0}, desk{2560, 1440, 0}}) {
        const int width = static_cast<int>(d.width / scale);
        const int screen_height = static_cast<int>(d.height / scale);
        if (width < 1024 || screen_height < 600) {
            continue;
        }
        const int height = screen_height - d.taskbar;
        build_running(width, height);
        if (HasFatalFailure()) {
            return;
        }
        const QString name = QStringLiteral("main_window_%1x%2").arg(d.width).arg(d.height) +
                             (scale == 1.0 ? QString() : QLatin1Char('_') + percent);
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(root->width(), width);
        EXPECT_EQ(root->height(), height);
        EXPECT_FALSE(child<QLabel>(root, "header_logo")->pixmap().isNull());
        expect_looks_right(root, name);
        delete root.data();
        ++tried;
    }
    EXPECT_GE(tried, 2);
}

// The full update's progress bar and Cancel come and go in the status line's row: no table or
// panel changes its place or size, at the smallest desk.
TEST_F(layout_test, the_update_progress_squeezes_nothing) {
    build_running(1366, 728);
    ASSERT_FALSE(HasFatalFailure());
    update_52week_database::update_options options;
    options.sleep = [](std::chrono::milliseconds) { std::this_thread::sleep_for(20ms); };
    root->week52().set_update_options(options);
    const auto places = [this] {
        std::map<QString, QRect> out;
        for (const char* name : {"my_table", "table", "my_panel", "header_right", "paned"}) {
            const QWidget* w = child<QWidget>(root, name);
            out[QString::fromUtf8(name)] = QRect(w->mapTo(root, QPoint(0, 0)), w->size());
        }
        return out;
    };
    const auto before = places();
    message_boxes::push_answer(true);
    root->week52().update_52week_database_from_dashboard();
    auto* progress = child<QWidget>(root, "update_progress_frame");
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->isVisible(); }, 10000));
    QApplication::processEvents();
    expect_looks_right(root, QStringLiteral("main_window_1366x768_updating"));
    EXPECT_EQ(places(), before);
    QTest::mouseClick(child<QPushButton>(root, "update_cancel_button"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress->isVisible(); }, 10000));
    ASSERT_TRUE(wait_for_scans(*root, 10000));
    QApplication::processEvents();
    EXPECT_EQ(places(), before);
    message_boxes::take_shown();
}

TEST_F(layout_test, about_window_and_manual_entry) {
    save_numbered_store(37);
    build_running(1400, 850);
    QDialog* about = show_about_window(root);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(about));
    expect_looks_right(about, QStringLiteral("about_window"));
    about->close();

    QWidget* entry = root->week52().open_manual_52week_entry();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(entry));
    expect_looks_right(entry, QStringLiteral("manual_52week_entry"));
    entry->close();
}

// Every box the window shows, with the texts it shows them with: the actions are run through
// the seam, and each recorded box is then opened for real.
TEST_F(layout_test, every_message_box_and_the_breakout_popup) {
    build_running(1400, 850);
    message_boxes::take_shown();
    show_version_information(root);
    check_for_updates(root);
    show_contact_support(root);
    message_boxes::push_answer(false);
    root->exit_application();
    message_boxes::push_answer(false);
    root->week52().update_52week_database_from_dashboard();
    for (std::size_t i = 0; i < tickmere::my_stocks::MAX_MY_STOCKS; ++i) {
        root->my_stocks().add_my_stock(QStringLiteral("X%1").arg(i));
    }
    QWidget* entry = root->week52().open_manual_52week_entry();
    auto* save = child<QPushButton>(entry, "manual_save_button");
    auto* symbol = child<QLineEdit>(entry, "manual_symbol_entry");
    auto* low = child<QLineEdit>(entry, "manual_low_entry");
    auto* high = child<QLineEdit>(entry, "manual_high_entry");
    QTest::mouseClick(save, Qt::LeftButton);  // nothing typed: "Invalid Data"
    low->setText(QStringLiteral("10"));
    high->setText(QStringLiteral("5"));
    QTest::mouseClick(save, Qt::LeftButton);  // no symbol: "Missing Symbol"
    symbol->setText(QStringLiteral("ABC"));
    QTest::mouseClick(save, Qt::LeftButton);  // "Invalid Range"
    high->setText(QStringLiteral("1,250.50"));
    QTest::mouseClick(save, Qt::LeftButton);  // "Saved"
    std::vector<breakout_event> breakouts;
    for (int i = 0; i < 9; ++i) {
        breakouts.push_back({"SYMBOL" + std::to_string(i), 1234.5, "1,200.00", "+2.88%"});
    }
    root->log().show_breakout_popup(breakouts);

    const auto shown = message_boxes::take_shown();
    QStringList titles;
    for (const auto& b : shown) {
        titles << b.title;
    }
    for (const char* title :
         {"Version Information", "Check for Updates", "Contact Support", "Exit Scanner",
          "Update 52W Database", "My Stocks Full", "Invalid Data", "Missing Symbol",
          "Invalid Range", "Saved", "52-Week Breakout Alert"}) {
        EXPECT_TRUE(titles.contains(QString::fromUtf8(title))) << title;
    }
    int n = 0;
    QStringList opened;
    for (const auto& b : shown) {
        if (opened.contains(b.title)) {
            continue;
        }
        opened << b.title;
        auto box = message_boxes::make_box(root, b.kind, b.title, b.text);
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        QApplication::processEvents();
        // Over the main window's middle, as far as its screen allows (the offscreen screen is
        // smaller than the window).
        const QRect screen = box->screen()->availableGeometry();
        EXPECT_TRUE(QTest::qWaitFor([&] {
            const QRect placed = box->frameGeometry();
            const QPoint off = placed.center() - root->frameGeometry().center();
            const bool x_free = placed.left() > screen.left() && placed.right() < screen.right();
            const bool y_free = placed.top() > screen.top() && placed.bottom() < screen.bottom();
            return screen.contains(placed) && (!x_free || std::abs(off.x()) <= 1) &&
                   (!y_free || std::abs(off.y()) <= 1);
        })) << b.title.toStdString();
        expect_looks_right(box.get(),
                           QStringLiteral("box_%1_").arg(++n, 2, 10, QLatin1Char('0')) +
                               b.title.toLower().replace(QLatin1Char(' '), QLatin1Char('_')));
    }
}

}  // namespace
}  // namespace tickmere::dashboard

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
#include "dashboard/about_dialogs.h"
#include "dashboard/main_window.h"
#include "dashboard/message_boxes.h"
#include "dashboard/my_stocks.h"
#include "dashboard/notification_log.h"
#include "dashboard/scan_cycle.h"
#include "dashboard/week52_tools.h"
#include "dashboard/welcome_screen.h"
#include "dashboard_fixture.h"
#include "layout_check.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

void expect_looks_right(QWidget* window, const QString& name) {
    QApplication::processEvents();
    layout_check::save_screen(window, name);
    const QStringList found = layout_check::faults(window);
    EXPECT_TRUE(found.isEmpty()) << name.toStdString() << ":\n"
                                 << found.join(QLatin1Char('\n')).toStdString();
}

class layout_test : public ::testing::Test, public dashboard_test {
  protected:
    layout_test() : dashboard_test(300) {}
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

TEST_F(layout_test, main_window_at_the_fallback_and_a_full_hd_size) {
    struct size_case {
        int width;
        int height;
        const char* name;
    };
    for (const size_case c : {size_case{1400, 850, "main_window_1400x850"},
                              size_case{1920, 1080, "main_window_1920x1080"}}) {
        build_running(c.width, c.height);
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(root->size(), QSize(c.width, c.height));
        expect_looks_right(root, QString::fromUtf8(c.name));
        delete root.data();
    }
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

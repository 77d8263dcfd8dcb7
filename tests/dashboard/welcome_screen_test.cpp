// The welcome screen's states as the user meets them: Enter is ignored until the screen is
// ready, starts once, and closing ends the screen from any state with false.
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

#include "dashboard/dialogs/about_dialogs.h"
#include "dashboard/dialogs/welcome_screen.h"
#include "dashboard_fixture.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using state = welcome_screen::state;

// Fixture whose helpers look the widgets up by object name on every call instead of keeping
// pointers. That matters because some tests build several screens in turn on one window, and a
// stored pointer would outlive the screen that made the widget.
class welcome_screen_test : public ::testing::Test, public dashboard_test {
  protected:
    void store(int records) { save_numbered_store(records); }
    // The key goes to the window itself, not to the button, so the tests also cover Enter while
    // the button is disabled or has no focus.
    void press_enter() { QTest::keyClick(&root, Qt::Key_Return); }
    QPushButton* button() { return child<QPushButton>(&root, "welcome_button"); }
    QProgressBar* progress() { return child<QProgressBar>(&root, "welcome_progress"); }

    // Outlives each screen shown in it, so a test can look at what a screen leaves behind once it
    // is destroyed.
    QMainWindow root;
};

TEST_F(welcome_screen_test, enter_counts_only_once_the_screen_is_ready) {
    store(2);
    // Held by pointer so that the test can destroy the screen halfway and then examine the window.
    auto screen = std::make_unique<welcome_screen>(&root);
    EXPECT_EQ(root.windowTitle(), QStringLiteral("Vantrell Technologies"));
    EXPECT_EQ(root.size(), QSize(WELCOME_WIDTH, WELCOME_HEIGHT));
    EXPECT_EQ(root.minimumSize(), root.maximumSize());
    // The window is centred: on a 1920 x 1080 screen it stands at (550, 200). The lower bound of 0
    // keeps the top left corner visible on a screen smaller than the window.
    const QSize s = root.screen()->size();
    EXPECT_EQ(root.pos(),
              QPoint(std::max(0, (s.width() - 820) / 2), std::max(0, (s.height() - 680) / 2)));
    EXPECT_EQ(child<QLabel>(child<QWidget>(&root, "welcome_database_card"), "card_value")->text(),
              QStringLiteral("2"));

    // Loading: nothing happens on Enter.
    press_enter();
    EXPECT_EQ(screen->current_state(), state::loading);
    EXPECT_FALSE(button()->isEnabled());
    EXPECT_EQ(progress()->value(), 0);

    // Loading advances through the event loop, which qWaitFor keeps running. At 70 the databases
    // are loaded but the button is still locked, so the next Enter must change nothing.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress()->value() == 70; }, 2000))
        << "progress: " << progress()->value();
    EXPECT_EQ(child<QLabel>(&root, "welcome_database_step")->text(),
              QString::fromUtf8("\u2714  Databases loaded \u2014 2 52W records"));
    press_enter();
    EXPECT_EQ(screen->current_state(), state::database_ready);

    ASSERT_TRUE(QTest::qWaitFor([&] { return button()->isEnabled(); }, 2000));
    EXPECT_EQ(progress()->value(), 100);
    EXPECT_EQ(root.focusWidget(), button());
    EXPECT_EQ(child<QLabel>(&root, "welcome_status")->text(),
              QString::fromUtf8("Initialization complete \u2014 enter the market."));

    press_enter();
    EXPECT_EQ(screen->current_state(), state::opening);
    EXPECT_EQ(button()->text(), QStringLiteral("Opening Scanner..."));
    EXPECT_FALSE(button()->isEnabled());
    press_enter();  // ignored while opening
    EXPECT_EQ(screen->current_state(), state::opening);
    // Opening is not the end of the screen; wait() below has to carry it from here to the answer
    // true.
    EXPECT_FALSE(screen->done());

    EXPECT_TRUE(screen->wait());
    // Destroyed before the checks that follow, as they are about the state of the window after the
    // screen has gone.
    screen.reset();
    // The window is handed back hidden, resizable and empty.
    EXPECT_FALSE(root.isVisible());
    EXPECT_EQ(root.findChild<QWidget*>(QStringLiteral("welcome_screen")), nullptr);
    EXPECT_EQ(root.minimumSize(), QSize(0, 0));
    EXPECT_EQ(root.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
}

// Each screen has its own block, so the first is destroyed before the second is built on the same
// window.
TEST_F(welcome_screen_test, closing_ends_with_false_in_every_state) {
    {
        welcome_screen loading(&root);
        root.close();
        EXPECT_TRUE(loading.done());
        // The screen is already done here, so wait() has to return the stored answer at once; a
        // wait for another closing would hang the test.
        EXPECT_FALSE(loading.wait());
    }
    {
        welcome_screen opening(&root);
        ASSERT_TRUE(QTest::qWaitFor([&] { return button()->isEnabled(); }, 2000));
        // A click is the other way into the opening state; the test above gets there by Enter.
        button()->click();
        EXPECT_EQ(opening.current_state(), state::opening);
        root.close();
        EXPECT_FALSE(opening.wait());
        // The opening timer of the ended screen must not turn the answer round.
        QTest::qWait(WELCOME_OPENING_MS + 100);
        EXPECT_FALSE(opening.result());
    }
}

// No store is saved and no logo file is written here. The label texts are compared as one list in
// the order findChildren returns them, so a label that is added, removed or created in another
// order fails the test.
TEST_F(welcome_screen_test, empty_store_and_missing_logo_show_zero_and_the_name) {
    welcome_screen screen(&root);
    EXPECT_EQ(screen.record_count(), 0u);
    QStringList texts;
    for (auto* l : root.findChildren<QLabel*>()) {
        texts << l->text();
    }
    EXPECT_EQ(texts, (QStringList{
                         QStringLiteral("Vantrell Technologies"), QStringLiteral("TICKMERE"),
                         QString::fromUtf8("PROFESSIONAL EDITION  \u2022  VERSION 1.0"),
                         QString::fromUtf8(SLOGAN),
                         QStringLiteral("Professional Market Intelligence for PSX Traders"),
                         QStringLiteral("MARKET COVERAGE"), QStringLiteral("FULL PSX"),
                         QStringLiteral("Live Market Watch coverage across all available symbols"),
                         QStringLiteral("52W DATABASE"), QStringLiteral("0"),
                         QStringLiteral("Company records available for breakout confirmation"),
                         QStringLiteral("SYSTEM INITIALIZATION"),
                         QString::fromUtf8("\u25CB  Loading market intelligence databases"),
                         QString::fromUtf8("\u25CB  Preparing live scanner engine"),
                         QStringLiteral("Initializing Vantrell Market Intelligence...")}));
    EXPECT_EQ(button()->text(), QString::fromUtf8("\u25B6  ENTER MARKET"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress()->value() == 70; }, 2000))
        << "progress: " << progress()->value();
    EXPECT_EQ(child<QLabel>(&root, "welcome_database_step")->text(),
              QString::fromUtf8("\u2714  Databases loaded \u2014 0 52W records"));
    screen.close_application();
}

// Widths up to 390 are shown as they are. 1000 is halved twice, 1000 to 500 to 250, because 500 is
// still too wide. 391 is the first width over the limit and gives 195.5, shown as 196.
TEST_F(welcome_screen_test, wide_logo_is_halved_until_it_fits) {
    struct logo_case {
        int width;
        int shown;
    };
    for (const logo_case c : {logo_case{1000, 250}, logo_case{390, 390}, logo_case{391, 196}}) {
        // Each turn writes over the same logo file, so the image has to be saved before the screen
        // that loads it is built.
        std::filesystem::create_directories(resources_dir / "assets");
        QImage img(c.width, 30, QImage::Format_ARGB32);
        img.fill(Qt::red);
        ASSERT_TRUE(img.save(
            QString::fromStdString((resources_dir / "assets" / "Vantrell Logo.png").string())));
        welcome_screen screen(&root);
        EXPECT_EQ(child<QLabel>(&root, "welcome_logo")->pixmap().width(), c.shown) << c.width;
        screen.close_application();
    }
}

}  // namespace
}  // namespace tickmere::dashboard

// Alerts through the real window: the breakout box left open while scans, history saves and
// daily-log rows go on; a second batch written into the open box; the trader's own alert from
// the context menu firing once per crossing; the Preferences window and the View toggle showing
// one setting.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/user_settings.h"
#include "dashboard/alert_center.h"
#include "dashboard/alerts_window.h"
#include "dashboard/chart_windows.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/notification_log.h"
#include "dashboard/preferences_window.h"
#include "dashboard_fixture.h"
#include "engine/user_alerts.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

class alert_flow_test : public ::testing::Test, public live_window_test {
  protected:
    // Sets the stored highs from the latest scan: 0.5 puts them low enough for prices to stand
    // above them, 1000.0 out of reach. A scan must have finished first, or there is nothing to go
    // by.
    void store_highs_at(double factor) { save_highs_at(root->last_scan(), factor); }
    // Counts the lines of one day's file, a heading too if there is one, so callers compare two
    // counts. A missing file gives 0, because the first getline fails.
    std::size_t daily_log_lines() {
        std::ifstream in(app_paths::log_folder() / "2025-03-10.csv");
        std::size_t n = 0;
        for (std::string line; std::getline(in, line);) {
            ++n;
        }
        return n;
    }
};

TEST_F(alert_flow_test, scans_history_and_the_daily_log_go_on_while_the_breakout_box_stays_open) {
    // Makes the box list the symbols themselves; without this call the same steps give the single
    // summary line that the next test expects.
    announce_every_breakout();
    open_window();

    store_highs_at(0.5);
    reload();
    const std::size_t crossed = root->last_scan().new_breakouts.size();
    // The box names eight symbols and counts the rest, so 20 crossings end in "And 12 more
    // breakout(s)." With fewer than eight the unsigned crossed - 8 below would wrap, hence the
    // ASSERT.
    ASSERT_GT(crossed, 8u);
    std::set<std::string> in_box;
    for (const auto& e : root->last_scan().new_breakouts) {
        in_box.insert(e.symbol);
    }
    // The QPointer turns null when the box is deleted, which the end of this test waits for; until
    // then comparing it with popup() shows that it is still the same box.
    QPointer<QMessageBox> box = root->log().popup();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    EXPECT_EQ(box->windowTitle(), QStringLiteral("52-Week Breakout Alert"));
    EXPECT_TRUE(box->text().endsWith(QStringLiteral("And %1 more breakout(s).").arg(crossed - 8)));

    // A shortened interval stands in for the 30 s; each scan moves the clock on 3 minutes, so
    // the five-minute history falls due every other scan.
    root->cycle().set_refresh_interval(150ms);
    QObject::connect(&root->cycle(), &scan_cycle::scan_finished, root,
                     [this] { clk.advance(3min); });
    const int scans_before = root->cycle().scans_started();
    const std::size_t log_before = daily_log_lines();
    console_capture console;
    root->cycle().refresh_table();  // the timed scans were scheduled with the old interval
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return root->cycle().scans_started() >= scans_before + 6; }, 20000));
    // The wait above counts scans started, and the last may still be running; its rows must be in
    // the log before they are counted.
    ASSERT_TRUE(wait_for_scans(*root));
    EXPECT_EQ(box, root->log().popup());
    EXPECT_TRUE(box->isVisible());
    // May be more than six, so the limits below are worked out from the real number. Each scan has
    // to log at least top rows: six scans with a top of 10 need 60 new lines.
    const int scans = root->cycle().scans_started() - scans_before;
    const auto top = static_cast<std::size_t>(root->last_scan().top);
    EXPECT_GE(daily_log_lines() - log_before, static_cast<std::size_t>(scans) * top);
    int history_saves = 0;
    for (const auto& line : console.lines()) {
        history_saves += line.rfind("History saved: ", 0) == 0 ? 1 : 0;
    }
    // Every other scan saves, less one for where the first falls in the five minutes: six scans
    // give 6 / 2 - 1 = 2.
    EXPECT_GE(history_saves, scans / 2 - 1);
    EXPECT_GE(history_saves, 2);
    // The chain of timed scans has not stopped: the next one is already scheduled.
    EXPECT_TRUE(root->cycle().scan_pending());

    // The highs go up out of reach, then down again: every symbol crosses a second time. The
    // open box takes the new batch in place, each symbol once.
    root->cycle().set_refresh_interval(30s);
    store_highs_at(1000.0);
    // This scan has to see the high values; storing 0.5 again without it would leave the symbols
    // above their highs all along, with no new crossing.
    reload();
    store_highs_at(0.5);
    reload();
    EXPECT_EQ(box, root->log().popup());
    EXPECT_EQ(root->findChildren<QMessageBox*>(QStringLiteral("breakout_popup")).size(), 1);
    ASSERT_GT(root->last_scan().new_breakouts.size(), 8u);
    // The set joins both batches: if the same 20 symbols cross twice it still holds 20, and the
    // box must say 12 more, not 32.
    for (const auto& e : root->last_scan().new_breakouts) {
        in_box.insert(e.symbol);
    }
    // Each symbol of either batch once: no line twice.
    EXPECT_TRUE(
        box->text().endsWith(QStringLiteral("And %1 more breakout(s).").arg(in_box.size() - 8)))
        << box->text().toStdString();
    const QString first_symbol =
        QString::fromStdString(root->last_scan().new_breakouts.at(0).symbol);
    // The line break and the bar around the symbol keep a longer symbol that contains it from
    // being counted.
    EXPECT_EQ(box->text().count(QStringLiteral("\n") + first_symbol + QStringLiteral(" | ")), 1);

    // Dismissed, it is gone, and the scanner never waited for it.
    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }));
}

TEST_F(alert_flow_test, a_changed_store_is_announced_as_one_summary_line_with_its_list_in_the_log) {
    open_window();
    store_highs_at(0.5);
    reload();
    const std::size_t made = root->last_scan().new_breakouts.size();
    ASSERT_GE(made, 2u);
    ASSERT_NE(root->log().popup(), nullptr);
    // Box and log differ: under its heading the box shows this sentence alone, while the log entry
    // goes on with a colon and the symbols.
    const std::string summary =
        std::to_string(made) + " symbols are above their stored 52-week high after the update";
    EXPECT_EQ(root->log().popup()->text().toStdString(),
              "🔥 NEW 52-WEEK BREAKOUT DETECTED\n\n" + summary);
    const std::string& logged = root->log().history().entries().front().message;
    EXPECT_EQ(logged.rfind(summary + ": " + root->last_scan().new_breakouts[0].symbol, 0), 0u);
}

TEST_F(alert_flow_test, own_alert_from_the_context_menu_fires_once_per_crossing) {
    user_settings::settings sound_on;
    sound_on.alert_sound = true;
    // Saved before the window opens, so that the window starts with the sound on.
    user_settings::save(app_paths::settings_file(), sound_on);
    open_window();
    const int sounds_before = root->alerts().sounds_played();
    QTableView* view = root->table().view();
    const QString symbol = symbol_in_row(view, 0);
    const double price = root->last_scan().all_market_rows.find(symbol.toStdString())->current;
    // Stands in for a right click on the first row; the position is the middle of its first cell.
    emit view->customContextMenuRequested(view->visualRect(view->model()->index(0, 0)).center());
    auto* menu = view->findChild<QMenu*>(QStringLiteral("chart_context_menu"));
    ASSERT_NE(menu, nullptr);
    QAction* alert_me = menu->findChild<QAction*>(QStringLiteral("alert_me_action"));
    ASSERT_NE(alert_me, nullptr);
    EXPECT_EQ(alert_me->text(), QStringLiteral("Alert me when ") + symbol + QStringLiteral("..."));
    alert_me->trigger();
    delete menu;
    auto* editor = root->findChild<alert_editor*>(QStringLiteral("alert_editor"));
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(editor->isModal());
    auto* condition = child<QComboBox>(editor, "alert_condition");
    auto* level = child<QDoubleSpinBox>(editor, "alert_level");
    EXPECT_DOUBLE_EQ(level->value(), price);  // a price alert starts at the price now
    condition->setCurrentIndex(1);            // falls below
    level->setValue(price * 2);               // already below: fires on the next scan
    QTest::mouseClick(
        child<QDialogButtonBox>(editor, "alert_buttons")->button(QDialogButtonBox::Ok),
        Qt::LeftButton);
    ASSERT_EQ(root->alerts().alerts().size(), 1u);
    // Compared with the file at once: pressing OK must have written the alert already.
    EXPECT_EQ(user_alerts::load(app_paths::alerts_file()), root->alerts().alerts());

    const auto entries_with_bell = [&] {
        int n = 0;
        for (const auto& e : root->log().history().entries()) {
            n += e.message.rfind("🔔 " + symbol.toStdString() + " crossed below ", 0) == 0 ? 1 : 0;
        }
        return n;
    };
    root->cycle().refresh_table();
    ASSERT_TRUE(wait_for_scans(*root));
    EXPECT_EQ(entries_with_bell(), 1);
    EXPECT_EQ(root->alerts().sounds_played(), sounds_before + 1);
    // Fired means disarmed, in memory and in the file alike, so reading the file again would not
    // arm it.
    EXPECT_FALSE(root->alerts().alerts()[0].armed);
    EXPECT_FALSE(user_alerts::load(app_paths::alerts_file())[0].armed);
    // Two more scans find the alert disarmed; it waits for the price to cross back first, so the
    // count stays at 1.
    for (int i = 0; i < 2; ++i) {
        root->cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(*root));
    }
    EXPECT_EQ(entries_with_bell(), 1);

    // The Alerts window lists it as fired; an edit arms it afresh; Remove empties the file.
    alerts_window* list = root->open_alerts();
    ASSERT_EQ(list->table()->rowCount(), 1);
    EXPECT_EQ(list->table()->item(0, 0)->text(), symbol);
    EXPECT_EQ(list->table()->item(0, 3)->text(), QStringLiteral("Fired, waits to re-cross"));
    EXPECT_EQ(root->open_alerts(), list);
    // Remove works on the selected row, so the selection comes first.
    list->table()->selectRow(0);
    QTest::mouseClick(child<QPushButton>(list, "alerts_remove"), Qt::LeftButton);
    EXPECT_EQ(list->table()->rowCount(), 0);
    EXPECT_TRUE(user_alerts::load(app_paths::alerts_file()).empty());
}

TEST_F(alert_flow_test, preferences_hold_every_choice_and_keep_the_files_other_members) {
    test::write_file(app_paths::settings_file(),
                     "{\"layout\": \"wide\", \"recording_days\": 0, \"breakout_popups\": true}");
    // Set up before the window opens, since the refused value is reported during the opening.
    console_capture console;
    open_window();
    EXPECT_EQ(console.lines().front(),
              "Settings: recording_days value 0 refused, using the default 20");
    // Ctrl+comma goes to the search field, so the shortcut has to work while a text field has the
    // keyboard.
    QTest::keyClick(root->findChild<QWidget*>(QStringLiteral("search_entry")), Qt::Key_Comma,
                    Qt::ControlModifier);
    auto* prefs = root->findChild<preferences_window*>(QStringLiteral("preferences_window"));
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->isVisible());
    EXPECT_FALSE(prefs->isModal());
    EXPECT_EQ(root->open_preferences(), prefs);
    EXPECT_EQ(child<QSpinBox>(prefs, "pref_recording_days")->value(), 20);
    EXPECT_EQ(child<QSpinBox>(prefs, "pref_cooldown")->value(), 30);
    child<QCheckBox>(prefs, "pref_breakout_popups")->setChecked(false);
    child<QSpinBox>(prefs, "pref_cooldown")->setValue(10);
    child<QDoubleSpinBox>(prefs, "pref_min_value")->setValue(2500000);
    child<QCheckBox>(prefs, "pref_sound")->setChecked(true);
    auto* ok = child<QDialogButtonBox>(prefs, "pref_buttons")->button(QDialogButtonBox::Ok);
    auto* hours = child<QLineEdit>(prefs, "pref_chart_hours");
    EXPECT_EQ(hours->text().toStdString(), user_settings::DEFAULT_CHART_SESSION_HOURS);
    // Bad hours block OK for the whole window, and good ones free it again, so unreadable hours
    // cannot be saved with that button.
    hours->setText(QStringLiteral("Mon-Fri 25:00"));  // hours the charts cannot read
    EXPECT_FALSE(ok->isEnabled());
    hours->setText(QStringLiteral("Mon-Fri 10:00-14:00"));
    EXPECT_TRUE(ok->isEnabled());
    child<QSpinBox>(prefs, "pref_chart_average")->setValue(50);
    QTest::mouseClick(child<QDialogButtonBox>(prefs, "pref_buttons")->button(QDialogButtonBox::Ok),
                      Qt::LeftButton);

    // One OK has to reach four places: the View entry, the alert log, the settings file and the
    // settings the main window holds.
    auto* toggle = child<QAction>(root, "action_breakout_popups");
    EXPECT_FALSE(toggle->isChecked());
    EXPECT_FALSE(root->log().popups_enabled());
    auto saved = user_settings::load(app_paths::settings_file());
    EXPECT_FALSE(saved.breakout_popups);
    EXPECT_EQ(saved.breakout_cooldown_minutes, 10);
    EXPECT_EQ(saved.min_value_traded, 2500000.0);
    EXPECT_TRUE(saved.alert_sound);
    EXPECT_EQ(saved.chart_session_hours, "Mon-Fri 10:00-14:00");
    EXPECT_EQ(saved.chart_average_bars, 50);
    EXPECT_EQ(saved, root->settings());
    const std::string text = test::read_file(app_paths::settings_file());
    // Both searches give the position of a quote: they agree only if layout is the first quoted
    // text in the file.
    EXPECT_EQ(text.find("\"layout\": \"wide\""), text.find('"'));  // still the first member

    // The View toggle is the same setting: the next Preferences window shows it on.
    toggle->trigger();
    // The toggle saves at once, without any OK.
    EXPECT_TRUE(user_settings::load(app_paths::settings_file()).breakout_popups);
    auto* again = root->open_preferences();
    EXPECT_TRUE(child<QCheckBox>(again, "pref_breakout_popups")->isChecked());
}

TEST_F(alert_flow_test, exit_ends_the_window_while_the_breakout_box_is_open) {
    open_window();
    save_highs_at(root->last_scan(), 0.5);
    child<QAction>(root, "action_reload_52week")->trigger();
    ASSERT_TRUE(wait_for_scans(*root));
    QPointer<QMessageBox> box = root->log().popup();
    ASSERT_NE(box, nullptr);
    // The exit asks first, so the Yes is queued before the call.
    message_boxes::push_answer(true);
    root->exit_application();
    // Window and box must both be deleted within two seconds; the open box may not hold the exit
    // up.
    EXPECT_TRUE(QTest::qWaitFor([&] { return root.isNull() && box.isNull(); }, 2000));
}

}  // namespace
}  // namespace tickmere::dashboard

// Pictures of the alert windows for docs/screens (scripts/screenshot-alerts runs this on an Xvfb
// screen with a window manager and a tray): the breakout box before and after a second batch
// was written into it, the Preferences and Alerts windows, and a tray notification. Skipped
// unless TICKMERE_ALERT_SCREENS_DIR names the folder to write to.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/text_format.h"
#include "dashboard/alert_center.h"
#include "dashboard/alerts_window.h"
#include "dashboard/main_window.h"
#include "dashboard/notification_log.h"
#include "dashboard/preferences_window.h"
#include "dashboard_fixture.h"
#include "engine/user_alerts.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

class alert_screens_test : public ::testing::Test, public live_window_test {
  protected:
    void SetUp() override {
        const char* dir = std::getenv("TICKMERE_ALERT_SCREENS_DIR");
        if (dir == nullptr) {
            GTEST_SKIP() << "TICKMERE_ALERT_SCREENS_DIR not set";
        }
        out = QString::fromLocal8Bit(dir);
        const QSize screen = QGuiApplication::primaryScreen()->size();
        suffix = QStringLiteral("-%1x%2.png").arg(screen.width()).arg(screen.height());
    }
    void shoot(const QString& name) {
        QTest::qWait(400);
        QApplication::processEvents();
        QGuiApplication::primaryScreen()->grabWindow(0).save(out + QStringLiteral("/") + name +
                                                             suffix);
    }
    void store_highs_at(double factor, int every = 1) {
        save_highs_at(root->last_scan(), factor, every);
    }
    QString out;
    QString suffix;
};

TEST_F(alert_screens_test, the_alert_windows) {
    announce_every_breakout();
    open_window();

    // A first batch of five, then a second batch of three more and two of the first again.
    store_highs_at(0.5, 30);
    reload();
    ASSERT_NE(root->log().popup(), nullptr);
    shoot(QStringLiteral("breakout-box-first"));
    store_highs_at(1000.0);
    reload();
    store_highs_at(0.5, 12);
    reload();
    shoot(QStringLiteral("breakout-box-updated"));
    root->log().popup()->close();

    root->open_preferences();
    shoot(QStringLiteral("preferences"));
    root->open_preferences()->close();

    const auto& rows = root->last_scan().latest_rows;
    root->alerts().add_alert({text_format::upper(rows.at(0).symbol),
                              user_alerts::condition::price_above, rows.at(0).current * 1.02});
    root->alerts().add_alert({text_format::upper(rows.at(1).symbol),
                              user_alerts::condition::price_below, rows.at(1).current * 2});
    root->alerts().add_alert(
        {text_format::upper(rows.at(2).symbol), user_alerts::condition::change_beyond, 3.0});
    root->alerts().add_alert(
        {text_format::upper(rows.at(3).symbol), user_alerts::condition::value_above, 25e6});
    root->cycle().refresh_table();
    ASSERT_TRUE(wait_for_scans(*root));
    root->open_alerts();
    shoot(QStringLiteral("alerts"));
    root->open_alerts()->close();

    if (root->alerts().tray() == nullptr) {
        std::cout << "no system tray on this screen\n";
        return;
    }
    // The trader looks away: the window is minimised, then breakouts arrive.
    root->showMinimized();
    QTest::qWait(300);
    store_highs_at(1000.0);
    reload();
    store_highs_at(0.5, 20);
    reload();
    EXPECT_GT(root->alerts().notifications_sent(), 0);
    shoot(QStringLiteral("tray-notification"));
}

}  // namespace
}  // namespace tickmere::dashboard

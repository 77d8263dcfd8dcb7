// The volume profile made again from the recordings equals the one the window kept while it
// scanned the same pages, through a restart mid-day and a new day; it replaces the stored days
// only when it finished, and a cancelled rebuild leaves them as they were.
#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "dashboard/dialogs/volume_profile_dialog.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/scan/volume_profile_keeper.h"
#include "dashboard/window/main_window.h"
#include "dashboard_fixture.h"
#include "database/volume_profile_db.h"
#include "recording/recording_file.h"
#include "scorecard/volume_profile_rebuild.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

constexpr int FIRST_DAY = 20250310;
constexpr int SECOND_DAY = 20250311;

using sessions = std::vector<std::pair<int, volume_profile_db::session_rows>>;

sessions rows_of(const volume_profile::profile& p) {
    sessions out;
    for (int day : p.sessions()) {
        out.emplace_back(day, p.session_rows(day));
    }
    return out;
}

class volume_profile_rebuild_test : public ::testing::Test, public dashboard_test {
  protected:
    // The real page's markup: status tags, ETF and futures rows, symbols coming and going.
    volume_profile_rebuild_test() : dashboard_test(300, portal_sim::markup::real) {}

    std::unique_ptr<main_window> open_window() {
        auto root = std::make_unique<main_window>();
        root->build(clk);
        root->cycle().toggle_refresh();  // scans only when asked
        root->start();
        EXPECT_TRUE(wait_for_scans(*root));
        return root;
    }

    // Scans again after each step of the clock; the first scan was the window's own.
    static void scan_after(main_window& root, clock& clk,
                           const std::vector<std::chrono::seconds>& steps) {
        for (const auto step : steps) {
            message_boxes::take_shown();
            clk.advance(step);
            root.cycle().refresh_table();
            ASSERT_TRUE(wait_for_scans(root));
        }
        message_boxes::take_shown();
    }

    static volume_profile_dialog* rebuild(main_window& root) {
        auto* action = child<QAction>(&root, "action_rebuild_volume_profile");
        action->trigger();
        return root.findChild<volume_profile_dialog*>(QStringLiteral("volume_profile_dialog"));
    }
};

TEST_F(volume_profile_rebuild_test, rebuilt_from_the_recordings_it_equals_the_profile_kept_live) {
    const time_point start = clk.now();  // 10:00 on the first day
    {
        // The first run: four scans over three slots.
        auto root = open_window();
        scan_after(*root, clk, {120s, 210s, 330s});
    }
    {
        // Started again at 10:20 the same day.
        clk.set(start + 20min);
        auto root = open_window();
        scan_after(*root, clk, {360s});
    }
    clk.set(start + 24h);
    auto root = open_window();
    scan_after(*root, clk, {180s, 240s});
    const volume_profile_keeper& keeper = root->volume_profile();
    const sessions live = rows_of(keeper.profile());
    ASSERT_EQ(keeper.profile().sessions(), (std::vector<int>{FIRST_DAY, SECOND_DAY}));
    ASSERT_GT(live[0].second.size(), 250U);

    const auto rebuilt =
        volume_profile::rebuild_from_recordings(app_paths::recordings_folder(), 40, {}, 1);
    ASSERT_TRUE(rebuilt.has_value());
    EXPECT_EQ(rebuilt->files, 2);
    EXPECT_EQ(rebuilt->pages, 9);
    EXPECT_TRUE(rebuilt->notes.empty());
    EXPECT_EQ(rows_of(rebuilt->held), live);

    // Storage gone wrong for the first day, and a day older than any recording.
    const auto db = app_paths::history_db_file();
    const std::string first_symbol = live[0].second.front().first;
    volume_profile_db::save_session(db, FIRST_DAY, {{"NOTLISTED", {1, 2}}, {first_symbol, {7}}});
    volume_profile_db::save_session(db, 20250307, {{"KEPT", {5}}});

    volume_profile_dialog* dialog = rebuild(*root);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keeper.rebuilding(); }, 20000));
    EXPECT_EQ(dialog->message()->text().toStdString(),
              "Volume profile rebuilt from 2 recorded days (9 pages).");
    EXPECT_EQ(dialog->progress()->value(), dialog->progress()->maximum());
    EXPECT_EQ(dialog->button()->text(), QStringLiteral("Close"));

    // In use and stored: the recorded days as they were kept live, the older day as stored.
    sessions expected = live;
    expected.insert(expected.begin(), {20250307, {{"KEPT", {5}}}});
    EXPECT_EQ(rows_of(keeper.profile()), expected);
    EXPECT_EQ(rows_of(volume_profile_db::load(db)), expected);
}

TEST_F(volume_profile_rebuild_test, a_cancelled_rebuild_leaves_the_profile_as_it_was) {
    auto root = open_window();
    scan_after(*root, clk, {300s});
    volume_profile_keeper& keeper = root->volume_profile();
    const auto db = app_paths::history_db_file();
    volume_profile_db::save_session(db, FIRST_DAY, {{"NOTLISTED", {1, 2}}});
    const sessions stored = rows_of(volume_profile_db::load(db));
    const sessions in_use = rows_of(keeper.profile());

    volume_profile_dialog* dialog = rebuild(*root);
    ASSERT_NE(dialog, nullptr);
    QString said;
    bool replaced = true;
    QObject::connect(&keeper, &volume_profile_keeper::rebuild_finished,
                     [&](bool done, const QString& text) {
                         replaced = done;
                         said = text;
                     });
    dialog->button()->click();  // Cancel
    EXPECT_FALSE(replaced);
    EXPECT_EQ(said.toStdString(), "Rebuild cancelled: the volume profile is as it was.");
    EXPECT_FALSE(keeper.rebuilding());
    // The reading ends on its own thread; nothing of it is applied.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keeper.rebuild_reading(); }, 20000));
    QApplication::processEvents();
    EXPECT_EQ(rows_of(keeper.profile()), in_use);
    ASSERT_TRUE(wait_for_scans(*root));
    EXPECT_EQ(rows_of(volume_profile_db::load(db)), stored);

    // Asked again at once, the rebuild runs to its end.
    dialog = rebuild(*root);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(keeper.rebuilding());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keeper.rebuilding(); }, 20000));
    EXPECT_TRUE(replaced);
    EXPECT_TRUE(said.startsWith(QStringLiteral("Volume profile rebuilt from 1 recorded day (2 ")))
        << said.toStdString();
}

// Two earlier days recorded as the scans record them, long enough for the progress to show on
// the way. With TICKMERE_PROFILE_SCREENS set, the screen is saved there mid-way and at the end.
TEST_F(volume_profile_rebuild_test, the_progress_rises_to_the_end_while_the_window_scans_on) {
    const char* screens = std::getenv("TICKMERE_PROFILE_SCREENS");
    auto root = open_window();
    if (screens != nullptr) {
        root->showNormal();
        root->resize(QGuiApplication::primaryScreen()->availableSize());
        QApplication::processEvents();
    }
    {
        recording::recorder rec(app_paths::recordings_folder(), 30);
        portal_sim::market_model model(7, 300, portal_sim::markup::real);
        for (const int day : {6, 7}) {
            local_fields f;
            f.year = 2025;
            f.month = 3;
            f.day = day;
            f.hour = 9;
            f.minute = 30;
            time_point t = from_local(f);
            for (int page = 0; page < 200; ++page) {
                rec.append(model.market_watch_page(), t);
                t += 30s;
            }
        }
    }
    const auto save = [&](const char* name) {
        if (screens != nullptr) {
            QGuiApplication::primaryScreen()->grabWindow(0).save(
                QString::fromLocal8Bit(screens) + QLatin1Char('/') + QLatin1String(name) +
                QStringLiteral(".png"));
        }
    };
    volume_profile_keeper& keeper = root->volume_profile();
    std::vector<int> seen;
    QObject::connect(&keeper, &volume_profile_keeper::rebuild_progress, [&](int permille) {
        seen.push_back(permille);
        if (permille >= 400 && (seen.size() == 1 || seen[seen.size() - 2] < 400)) {
            QApplication::processEvents();
            save("volume_profile_rebuild_reading");
        }
    });
    volume_profile_dialog* dialog = rebuild(*root);
    ASSERT_NE(dialog, nullptr);
    // A scan meanwhile is not held up by the rebuild.
    clk.advance(30s);
    root->cycle().refresh_table();
    ASSERT_TRUE(wait_for_scans(*root));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !keeper.rebuilding(); }, 60000));
    QTest::qWait(200);  // the end painted
    save("volume_profile_rebuild_done");

    EXPECT_EQ(dialog->message()->text().toStdString(),
              "Volume profile rebuilt from 3 recorded days (402 pages).");
    ASSERT_GE(seen.size(), 10U);
    EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
    EXPECT_LT(seen.front(), 100);
    EXPECT_EQ(seen.back(), 1000);
    EXPECT_EQ(keeper.profile().sessions(), (std::vector<int>{20250306, 20250307, FIRST_DAY}));
}

}  // namespace
}  // namespace tickmere::dashboard

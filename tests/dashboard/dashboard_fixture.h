#pragma once
// What the window tests share: a fresh data folder, the simulated portal on loopback with the
// application pointed at it, the message-box seam in test mode, a fixed clock and a captured
// console.
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QString>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/user_settings.h"
#include "dashboard/main_window.h"
#include "dashboard/message_boxes.h"
#include "dashboard/momentum_panel.h"
#include "dashboard/scan_cycle.h"
#include "dashboard/volume_profile_keeper.h"
#include "dashboard/week52_tools.h"
#include "portal_sim/portal_sim.h"
#include "scanner/breakout_52week_store.h"
#include "support/test_support.h"

namespace tickmere::dashboard::test_fixture {

using tickmere::test::scoped_env;

// Runs with another working folder, so the logo and icon lookup sees only what a test puts there.
class scoped_cwd {
  public:
    explicit scoped_cwd(const std::filesystem::path& to) : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(to);
    }
    ~scoped_cwd() { std::filesystem::current_path(old_); }
    scoped_cwd(const scoped_cwd&) = delete;
    scoped_cwd& operator=(const scoped_cwd&) = delete;

  private:
    std::filesystem::path old_;
};

using tickmere::test::console_capture;

// The window tests were built on the plain markup; the logs, recordings and counts they check
// are those of its pages.
inline portal_sim::options portal_options(int symbols,
                                          portal_sim::markup shape = portal_sim::markup::plain) {
    portal_sim::options o;
    o.symbols = symbols;
    o.shape = shape;
    return o;
}

// The base of every window test. The resource folder is an empty folder of the test's own and
// the working folder is the data folder, so no logo or icon is found unless a test adds one.
class dashboard_test {
  public:
    explicit dashboard_test(int symbols = 150, portal_sim::markup shape = portal_sim::markup::plain)
        : portal(portal_options(symbols, shape)),
          resources_dir(start_portal_and_make_resources()),
          resource_env("TICKMERE_RESOURCE_ROOT", resources_dir.string()),
          portal_env("TICKMERE_PORTAL_URL", portal.base_url()),
          cwd(folder.path()) {
        message_boxes::set_test_mode(true);
        local_fields start;
        start.year = 2025;
        start.month = 3;
        start.day = 10;
        start.hour = 10;
        start.minute = 0;
        clk.set_local(start);
    }
    ~dashboard_test() { message_boxes::set_test_mode(false); }

    tickmere::test::temp_folder folder;
    portal_sim::server portal;
    std::filesystem::path resources_dir;
    scoped_env resource_env;
    scoped_env portal_env;
    scoped_cwd cwd;
    clock clk;

  private:
    std::filesystem::path start_portal_and_make_resources() {
        portal.start();
        auto dir = folder.path() / "resources";
        std::filesystem::create_directories(dir);
        return dir;
    }
};

// Saves a 52-week store of records members SYM0, SYM1, ... (10.00 to 20.00, status OK).
inline void save_numbered_store(int records) {
    breakout_52week::week52_map map;
    for (int i = 0; i < records; ++i) {
        map.set({"SYM" + std::to_string(i), 10.0, 20.0, "2025-03-01T10:00:00", "OK"});
    }
    breakout_52week::save_cache(map);
}

// Saves a 52-week store that gives every symbol of the scan a high of factor x its price; with
// every > 1 only each every-th symbol, the others a high far above their price.
inline void save_highs_at(const scan_outcome& scan, double factor, int every = 1) {
    breakout_52week::week52_map map;
    int i = 0;
    for (const auto& row : scan.all_market_rows) {
        const double f = i++ % every == 0 ? factor : 1000.0;
        map.set({row.symbol, row.current * f / 2, row.current * f, "2025-03-01T10:00:00", "OK"});
    }
    breakout_52week::save_cache(map);
}

// Runs the event loop until the window's scan, and any scan asked for meanwhile, has ended and
// its page is in the recording, the volume profile's save is done and the momentum panel shows
// its answer.
inline bool wait_for_scans(main_window& root, int timeout_ms = 20000) {
    // A reload of the 52-week store reads it off the window's thread and scans once it is back.
    return QTest::qWaitFor(
        [&] {
            return !root.week52().reloading() && !root.cycle().scanning() &&
                   !root.cycle().recording() && !root.volume_profile().busy() &&
                   !root.momentum().busy();
        },
        timeout_ms);
}

// Finds a named child widget or fails the test.
template <class W>
W* child(QObject* parent, const char* name) {
    W* w = parent->findChild<W*>(QString::fromUtf8(name));
    if (w == nullptr) {
        ADD_FAILURE() << "no widget named " << name;
    }
    return w;
}

// A window test that makes its window once it has written its files, and deletes it before the
// portal stops.
class live_window_test : public dashboard_test {
  public:
    ~live_window_test() { delete root.data(); }
    live_window_test(const live_window_test&) = delete;
    live_window_test& operator=(const live_window_test&) = delete;

  protected:
    live_window_test() = default;

    // Builds the window at the test's clock, makes it the active window and waits for its
    // first scan.
    void open_window() {
        root = new main_window;
        root->build(clk);
        root->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(root));
        root->start();
        ASSERT_TRUE(wait_for_scans(*root));
    }
    // Settings that announce every crossing, one line a symbol, so the breakout box is as full
    // as it gets; written before the window opens.
    static void announce_every_breakout() {
        user_settings::settings s;
        s.breakout_cooldown_minutes = 0;
        s.store_change_summary = false;
        user_settings::save(app_paths::settings_file(), s);
    }
    // Reloads the 52-week store as the menu does and waits for the scan it starts.
    void reload() {
        child<QAction>(root, "action_reload_52week")->trigger();
        ASSERT_TRUE(wait_for_scans(*root));
    }

    QPointer<main_window> root;
};

}  // namespace tickmere::dashboard::test_fixture

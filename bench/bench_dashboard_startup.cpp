// What start-up costs before the user can act: from run_application's first line to the welcome
// screen (data folders, legacy take-over, the bare main window), and after Enter the window's
// build with the 52-week store loaded and its first scan over HTTP from the simulated portal.
// The welcome screen's own pauses (its loading steps are timed for the eye) are left out, as is
// the process start, which belongs to the dynamic loader and Qt's platform plug-in.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <QApplication>
#include <QTimer>
#include "bench_quiet.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "core/app_paths.h"
#include "core/clock.h"
#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/window/application.h"
#include "dashboard/window/main_window.h"
#include "portal_sim/portal_sim.h"
#include "scanner/breakout_52week_store.h"

namespace {

using namespace tickmere;
using steady = std::chrono::steady_clock;

using bench::quiet_console;

double seconds_since(steady::time_point start) {
    return std::chrono::duration<double>(steady::now() - start).count();
}

// The resident set (Linux; 0 elsewhere), for the started application's idle figure.
double resident_mb() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident * ::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// One start-up up to the welcome screen, which the user then closes: the time to on_welcome
// (the main window exists, hidden) or to the first turn of the welcome screen's event loop
// (built and shown).
double time_to_welcome(bool until_shown) {
    double seconds = 0;
    dashboard::startup_options options;
    const auto start = steady::now();
    options.on_welcome = [&](dashboard::main_window& root) {
        if (!until_shown) {
            seconds = seconds_since(start);
        }
        QTimer::singleShot(0, &root, [&seconds, start, until_shown, window = &root] {
            if (until_shown) {
                seconds = seconds_since(start);
            }
            window->close();
        });
    };
    dashboard::run_application(options);
    return seconds;
}

void BM_startup_to_welcome_hook(benchmark::State& state) {
    quiet_console quiet;
    for (auto _ : state) {
        state.SetIterationTime(time_to_welcome(false));
    }
}
BENCHMARK(BM_startup_to_welcome_hook)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_startup_to_welcome_shown(benchmark::State& state) {
    quiet_console quiet;
    for (auto _ : state) {
        state.SetIterationTime(time_to_welcome(true));
    }
}
BENCHMARK(BM_startup_to_welcome_shown)->UseManualTime()->Unit(benchmark::kMillisecond);

// After Enter: the engine with the 52-week store of every symbol, the menus, panels and
// widgets, and the first scan (download, parse, rows, both stores, every consumer) with its
// redraw, against a portal of range(0) symbols.
void BM_build_and_first_scan(benchmark::State& state) {
    quiet_console quiet;
    portal_sim::options o;
    o.shape = portal_sim::markup::plain;
    o.symbols = static_cast<int>(state.range(0));
    portal_sim::server portal(o);
    portal.start();
    qputenv("TICKMERE_PORTAL_URL", QByteArray::fromStdString(portal.base_url()));
    app_paths::ensure_user_folders();
    breakout_52week::week52_map map;
    for (const auto& quote : portal.model().quotes()) {
        const double price = static_cast<double>(quote.current) / 100.0;
        map.set({quote.symbol, price * 0.5, price * 1.5, "2025-03-09T18:00:00", "OK"});
    }
    breakout_52week::save_cache(map);

    tickmere::clock clk;
    clk.set_local({2025, 3, 10, 10, 0, 0, 0});
    double resident = 0;
    for (auto _ : state) {
        clk.advance(std::chrono::seconds(30));
        auto root = std::make_unique<dashboard::main_window>();
        root->build(clk);
        root->cycle().set_refresh_interval(std::chrono::hours(1));
        root->start();
        QApplication::processEvents();
        state.PauseTiming();
        dashboard::message_boxes::take_shown();
        resident = resident_mb();
        root.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["resident_MB"] = resident;
    state.counters["store_records"] = static_cast<double>(map.size());
}
BENCHMARK(BM_build_and_first_scan)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // An empty working folder of its own, so no legacy files are found there.
    return tickmere::bench::run_window_benchmarks(
        argc, argv, "startup", [] { tickmere::dashboard::message_boxes::set_test_mode(true); },
        true);
}

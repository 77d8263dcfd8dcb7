// How long the window's thread goes without handling an event while the real window scans: a
// 1 ms timer on that thread notes the gap between its firings while the window scans the
// simulated portal, which holds every market-watch answer 2 s. Every scan saves history (the
// clock moves five minutes per scan), so the slowest scans are in the figures. Reported per run:
// the largest gap and the 99th percentile of the gaps, over 20 scans.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "bench_quiet.h"
#include "core/clock.h"
#include "dashboard/chart_windows.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/message_boxes.h"
#include "dashboard/scan_cycle.h"
#include "portal_sim/portal_sim.h"

namespace {

using namespace tickmere;
using namespace std::chrono_literals;
using steady = std::chrono::steady_clock;

constexpr int SCANS = 20;
constexpr auto ANSWER_DELAY = 2000ms;

void BM_window_stall_during_scans(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    const int charts = static_cast<int>(state.range(1));
    for (auto _ : state) {
        bench::quiet_console quiet;
        portal_sim::options o;
        // TICKMERE_STALL_SECTOR_MAP set: the exchange's markup (sectors and their list); at 1,
        // with the Sector Map open from the first scan on.
        const char* map_choice = std::getenv("TICKMERE_STALL_SECTOR_MAP");
        const bool sector_map = map_choice != nullptr && std::string(map_choice) == "1";
        o.shape = map_choice != nullptr ? portal_sim::markup::real : portal_sim::markup::plain;
        o.symbols = symbols;
        o.market_watch_delay = ANSWER_DELAY;
        portal_sim::server portal(o);
        portal.start();
        qputenv("TICKMERE_PORTAL_URL", QByteArray::fromStdString(portal.base_url()));

        tickmere::clock clk;
        clk.set_local({2025, 3, 10, 10, 0, 0, 0});
        std::vector<double> gaps_ms;
        gaps_ms.reserve(100'000);
        {
            dashboard::message_boxes::set_test_mode(true);
            dashboard::main_window root;
            root.build(clk);
            root.cycle().set_refresh_interval(100ms);
            // The window's first paint after the build is start-up, not a scan: let it happen.
            const auto settle_until = steady::now() + 500ms;
            while (steady::now() < settle_until) {
                QApplication::processEvents(QEventLoop::AllEvents, 50);
            }
            steady::time_point last = steady::now();
            QEventLoop loop;
            int finished = 0;
            QObject::connect(&root.cycle(), &dashboard::scan_cycle::scan_finished, &loop,
                             [&](bool) {
                                 if (finished == 0 && sector_map) {
                                     root.open_sector_map();
                                 }
                                 if (finished == 0 && (charts > 0 || sector_map)) {
                                     // Opening a chart is on request, not a scan's work: the
                                     // gaps are counted from the first scan after it.
                                     for (int i = 0; i < charts; ++i) {
                                         root.charts().open_chart(
                                             dashboard::symbol_in_row(root.table().view(), i));
                                     }
                                     // Their first paint is part of opening them, too.
                                     const auto shown_until = steady::now() + 300ms;
                                     while (steady::now() < shown_until) {
                                         QApplication::processEvents(QEventLoop::AllEvents, 50);
                                     }
                                     gaps_ms.clear();
                                     last = steady::now();
                                 }
                                 clk.advance(5min);
                                 dashboard::message_boxes::take_shown();
                                 if (++finished >= SCANS) {
                                     loop.quit();
                                 }
                             });
            QTimer probe;
            probe.setTimerType(Qt::PreciseTimer);
            probe.setInterval(1);
            QObject::connect(&probe, &QTimer::timeout, [&] {
                const auto now = steady::now();
                const double gap = std::chrono::duration<double, std::milli>(now - last).count();
                gaps_ms.push_back(gap);
                if (std::getenv("TICKMERE_STALL_TRACE") != nullptr && gap > 16.0) {
                    std::cerr << "gap " << gap << " ms during scan " << finished + 1 << std::endl;
                }
                last = now;
            });
            probe.start();
            last = steady::now();
            root.start();
            if (finished < SCANS) {
                loop.exec();
            }
            probe.stop();
            dashboard::message_boxes::set_test_mode(false);
        }
        portal.stop();
        std::sort(gaps_ms.begin(), gaps_ms.end());
        const double largest = gaps_ms.empty() ? 0.0 : gaps_ms.back();
        const double p99 =
            gaps_ms.empty() ? 0.0 : gaps_ms[static_cast<std::size_t>(0.99 * (gaps_ms.size() - 1))];
        state.counters["largest_gap_ms"] = largest;
        state.counters["p99_gap_ms"] = p99;
        state.counters["firings"] = static_cast<double>(gaps_ms.size());
    }
}
BENCHMARK(BM_window_stall_during_scans)
    ->Args({500, 0})
    ->Args({500, 3})
    ->Args({1000, 0})
    ->Args({1000, 3})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    return bench::run_window_benchmarks(argc, argv, "stall");
}

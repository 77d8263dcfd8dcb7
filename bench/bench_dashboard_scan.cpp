// What one scan costs once the page has arrived, for markets of 500 and 1000 symbols: parsing the
// market watch (on the scan worker), building the rows, the daily log and history, the market
// table's rebuild, the tickers and notification log, and the redraw that follows. The download
// itself is left out; the scan's hand-offs between threads and event-loop turns are in.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTableView>
#include "bench_quiet.h"

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include "core/clock.h"
#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/main_window.h"
#include "engine/scan_engine.h"
#include "portal_sim/portal_sim.h"
#include "scanner/market_watch.h"

namespace {

using namespace tickmere;
using namespace std::chrono_literals;

using bench::quiet_console;

constexpr int PAGES = 40;

// Consecutive session steps of a market of `symbols`, so ranks, volumes and breakouts move.
const std::vector<std::string>& pages(int symbols) {
    static std::map<int, std::vector<std::string>> all;
    auto& out = all[symbols];
    if (out.empty()) {
        portal_sim::market_model model(7, symbols, portal_sim::markup::plain);
        for (int i = 0; i < PAGES; ++i) {
            out.push_back(model.market_watch_page());
        }
    }
    return out;
}

// The same pages parsed once, for the scans that leave the parse out.
const std::vector<market_watch::market_watch_table>& tables(int symbols) {
    static std::map<int, std::vector<market_watch::market_watch_table>> all;
    auto& out = all[symbols];
    if (out.empty()) {
        for (const auto& page : pages(symbols)) {
            out.push_back(market_watch::parse_market_watch(page, DOWNLOAD_LIMIT));
        }
    }
    return out;
}

// CPU time of the calling thread, in milliseconds: what a scan costs the window's thread itself,
// whatever the other threads and the machine's other work do meanwhile.
double thread_cpu_ms() {
#if defined(__unix__)
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
#else
    return static_cast<double>(std::clock()) * 1e3 / CLOCKS_PER_SEC;
#endif
}

struct window_under_test {
    quiet_console quiet;
    tickmere::clock clk;
    dashboard::main_window root;
    std::size_t next = 0;

    // parsed: the fetch hands over a table parsed beforehand (a copy, as a download gives).
    window_under_test(int symbols, bool parsed) {
        dashboard::message_boxes::set_test_mode(true);
        clk.set_local({2025, 3, 10, 10, 0, 0, 0});
        root.build(clk);
        root.cycle().set_fetch([this, symbols, parsed] {
            const std::size_t i = next++ % PAGES;
            if (parsed) {
                return tables(symbols)[i];
            }
            return market_watch::parse_market_watch(pages(symbols)[i], DOWNLOAD_LIMIT);
        });
        root.cycle().toggle_refresh();  // paused: the benchmark starts every scan itself
        QApplication::processEvents();
    }
    void scan() {
        clk.advance(30s);
        root.cycle().refresh_table();
        while (root.cycle().scanning()) {
            QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        dashboard::message_boxes::take_shown();
    }
};

void BM_parse_market_watch(benchmark::State& state) {
    quiet_console quiet;
    const int symbols = static_cast<int>(state.range(0));
    std::size_t i = 0;
    std::size_t rows = 0;
    for (auto _ : state) {
        auto table = market_watch::parse_market_watch(pages(symbols)[i++ % PAGES], DOWNLOAD_LIMIT);
        rows = table.rows.size();
        benchmark::DoNotOptimize(table);
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_parse_market_watch)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// The whole cycle after the download, as a timed or F5 scan runs it, then the redraw.
void BM_scan_cycle(benchmark::State& state) {
    window_under_test w(static_cast<int>(state.range(0)), false);
    double window_cpu = 0;
    for (auto _ : state) {
        const double start = thread_cpu_ms();
        w.scan();
        QApplication::processEvents();
        window_cpu += thread_cpu_ms() - start;
    }
    state.counters["window_cpu_ms"] =
        benchmark::Counter(window_cpu, benchmark::Counter::kAvgIterations);
    state.counters["rows"] = static_cast<double>(w.root.last_scan().all_market_rows.size());
}
BENCHMARK(BM_scan_cycle)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// The same without the parse: the rows, both stores, every consumer and the redraw.
void BM_scan_cycle_after_parse(benchmark::State& state) {
    window_under_test w(static_cast<int>(state.range(0)), true);
    double window_cpu = 0;
    for (auto _ : state) {
        const double start = thread_cpu_ms();
        w.scan();
        QApplication::processEvents();
        window_cpu += thread_cpu_ms() - start;
    }
    state.counters["window_cpu_ms"] =
        benchmark::Counter(window_cpu, benchmark::Counter::kAvgIterations);
    state.counters["rows"] = static_cast<double>(w.root.last_scan().all_market_rows.size());
}
BENCHMARK(BM_scan_cycle_after_parse)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// The market table alone: one rebuild of the shown rows and its redraw (search and filters off).
void BM_market_table_display(benchmark::State& state) {
    window_under_test w(static_cast<int>(state.range(0)), true);
    w.scan();
    for (auto _ : state) {
        w.root.table().display_rows();
        QApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(w.root.last_scan().all_market_rows.size());
}
BENCHMARK(BM_market_table_display)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_window_benchmarks(argc, argv, "dashboard");
}

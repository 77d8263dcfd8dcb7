// What one scan costs the event-loop thread once the page has arrived: parsing a 1000-row market
// watch, building the rows, the daily log and history, the market table's rebuild, the tickers and
// notification log, and the redraw that follows. The download itself is left out.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QTableView>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/message_boxes.h"
#include "dashboard/scan_cycle.h"
#include "engine/scan_engine.h"
#include "portal_sim/portal_sim.h"
#include "scanner/market_watch.h"

namespace {

using namespace tickmere;
using namespace std::chrono_literals;

constexpr int SYMBOLS = 1000;
constexpr int PAGES = 40;

// Consecutive session steps of a 1000-symbol market, so ranks, volumes and breakouts move.
const std::vector<std::string>& pages() {
    static const std::vector<std::string> all = [] {
        portal_sim::market_model model(7, SYMBOLS);
        std::vector<std::string> out;
        for (int i = 0; i < PAGES; ++i) {
            out.push_back(model.market_watch_page());
        }
        return out;
    }();
    return all;
}

struct window_under_test {
    tickmere::clock clk;
    dashboard::main_window root;
    std::size_t next = 0;

    window_under_test() {
        dashboard::message_boxes::set_test_mode(true);
        clk.set_local({2025, 3, 10, 10, 0, 0, 0});
        root.build(clk);
        root.cycle().set_fetch([this] {
            const auto& page = pages()[next++ % pages().size()];
            return market_watch::parse_market_watch(page, DOWNLOAD_LIMIT);
        });
        root.cycle().toggle_refresh();  // paused: the benchmark starts every scan itself
        QApplication::processEvents();
    }
    void scan() {
        clk.advance(30s);
        root.cycle().refresh_table();
        dashboard::message_boxes::take_shown();
    }
};

void BM_parse_market_watch_1000(benchmark::State& state) {
    std::size_t i = 0;
    for (auto _ : state) {
        auto table =
            market_watch::parse_market_watch(pages()[i++ % pages().size()], DOWNLOAD_LIMIT);
        benchmark::DoNotOptimize(table);
    }
}
BENCHMARK(BM_parse_market_watch_1000)->Unit(benchmark::kMillisecond);

// The whole cycle after the download, as a timed or F5 scan runs it, then the redraw.
void BM_scan_cycle_1000_rows(benchmark::State& state) {
    window_under_test w;
    for (auto _ : state) {
        w.scan();
        QApplication::processEvents();
    }
    state.counters["rows"] = static_cast<double>(w.root.engine().all_market_rows.size());
}
BENCHMARK(BM_scan_cycle_1000_rows)->Unit(benchmark::kMillisecond);

// The market table alone: one rebuild of the shown rows and its redraw (search and filters off).
void BM_market_table_display(benchmark::State& state) {
    window_under_test w;
    w.scan();
    for (auto _ : state) {
        w.root.table().display_rows();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_market_table_display)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const auto data =
        std::filesystem::temp_directory_path() /
        ("tickmere-bench-dashboard-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(data);
    qputenv("LOCALAPPDATA", QByteArray::fromStdString(data.string()));
    int status = 0;
    {
        QApplication app(argc, argv);
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            status = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
    }
    std::filesystem::remove_all(data);
    return status;
}

// The open Sector Map's share of a scan on the window's thread: the scan's rows summed by
// sector, the tiles laid out and the whole map painted, at 1000 symbols over 37 sectors in a
// window of 1344 x 800 (the map's size on a 1920 x 1080 desk). Each pass changes every symbol's
// change, so no pass finds the figures it already shows.
#include <benchmark/benchmark.h>

#include <QApplication>

#include "bench_quiet.h"
#include "dashboard/sector_map_window.h"
#include "sector_page.h"

namespace {

using namespace tickmere;

void BM_sector_map_scan_and_paint(benchmark::State& state) {
    dashboard::sector_map_window window(nullptr);
    window.resize(1344, 800);
    window.show();
    QApplication::processEvents();
    scan_outcome scan;
    scan.sectors = bench::sector_list();
    const row_map rows = bench::page();
    std::vector<scan_row> changing(rows.begin(), rows.end());
    int pass = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scan.all_market_rows.clear();
        ++pass;
        for (scan_row& r : changing) {
            r.change_percent += (pass % 2 == 0 ? 0.01 : -0.01);
            scan.all_market_rows.put(r.symbol, r);
        }
        state.ResumeTiming();
        window.show_scan(scan);
        window.view()->repaint();
    }
    state.SetLabel("1000 symbols, 37 sectors, 1344 x 800");
}
BENCHMARK(BM_sector_map_scan_and_paint)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_window_benchmarks(argc, argv, "sector_map");
}

// The sector map's work per scan without the window: one scan's rows summed by sector (1000
// symbols over 37 sectors, with the page's sector list) and the tiles laid out for them.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/sector_map.h"
#include "sector_page.h"

namespace {

using namespace tickmere;
using bench::page;
using bench::sector_list;

void summarise_1000_symbols(benchmark::State& state) {
    const row_map rows = page();
    const auto names = sector_list();
    for (auto _ : state) {
        benchmark::DoNotOptimize(sector_map::summarise(rows, names));
    }
    state.SetLabel("1000 symbols, 37 sectors");
}
BENCHMARK(summarise_1000_symbols)->Unit(benchmark::kMicrosecond);

void squarify_37_sectors(benchmark::State& state) {
    const auto sectors = sector_map::summarise(page(), sector_list());
    std::vector<double> sizes;
    for (const auto& s : sectors) {
        sizes.push_back(s.value);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(sector_map::squarify(sizes, 1344, 730));
    }
    state.SetLabel("37 tiles in 1344 x 730");
}
BENCHMARK(squarify_37_sectors)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

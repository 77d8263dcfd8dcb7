// Parsing cost of the market-watch page, without HTTP: the scan cycle parses one page per scan on
// the event-loop thread, so this is time the window does not respond.
#include <benchmark/benchmark.h>

#include <string>

#include "portal_sim/portal_sim.h"
#include "scanner/html_text.h"
#include "scanner/market_watch.h"

namespace {

void parse_page(benchmark::State& state) {
    const int symbols = static_cast<int>(state.range(0));
    tickmere::portal_sim::market_model model(1, symbols);
    const std::string page = model.market_watch_page();
    std::size_t rows = 0;
    for (auto _ : state) {
        const auto table = tickmere::market_watch::parse_market_watch(page, 1000);
        rows = table.rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["rows"] = static_cast<double>(rows);
    state.counters["page_kB"] = static_cast<double>(page.size()) / 1000.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

// The HTML parse alone, to show how much of the above is gumbo's and how much the reader's.
void html_document_only(benchmark::State& state) {
    tickmere::portal_sim::market_model model(1, static_cast<int>(state.range(0)));
    const std::string page = model.market_watch_page();
    for (auto _ : state) {
        const tickmere::html_text::document doc(page);
        benchmark::DoNotOptimize(doc.root());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

BENCHMARK(parse_page)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(html_document_only)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

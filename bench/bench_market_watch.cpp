// Parsing cost of the market-watch page, without HTTP: the scan cycle parses one page per scan on
// the event-loop thread, so this is time the window does not respond.
#include <benchmark/benchmark.h>

#include <string>

#include "portal_sim/portal_sim.h"
#include "scanner/html_text.h"
#include "scanner/market_watch.h"

namespace {

// The plain markup (the figures in docs/performance.md) and the exchange's real one, which
// carries names, tags and data-order attributes and a few more rows.
void parse_page(benchmark::State& state, tickmere::portal_sim::markup shape) {
    const int symbols = static_cast<int>(state.range(0));
    tickmere::portal_sim::market_model model(1, symbols, shape);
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
    tickmere::portal_sim::market_model model(1, static_cast<int>(state.range(0)),
                                             tickmere::portal_sim::markup::plain);
    const std::string page = model.market_watch_page();
    for (auto _ : state) {
        const tickmere::html_text::document doc(page);
        benchmark::DoNotOptimize(doc.root());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

// The pass over the tags that bounds nesting and element count before gumbo runs.
void page_bounds_only(benchmark::State& state) {
    tickmere::portal_sim::market_model model(1, static_cast<int>(state.range(0)),
                                             tickmere::portal_sim::markup::plain);
    const std::string page = model.market_watch_page();
    for (auto _ : state) {
        tickmere::html_text::check_page_bounds(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(page.size()));
}

// A page that once crashed, froze or bloated the reader: the whole read, to its failure.
void hostile_page(benchmark::State& state, const std::string& name) {
    std::string page;
    for (const auto& p : tickmere::portal_sim::hostile_pages()) {
        if (p.name == name) {
            page = p.body;
        }
    }
    for (auto _ : state) {
        try {
            benchmark::DoNotOptimize(tickmere::market_watch::parse_market_watch(page, 1000));
            benchmark::DoNotOptimize(tickmere::market_watch::extract_portal_token(page));
        } catch (const tickmere::html_text::page_too_complex&) {
        }
    }
    state.counters["page_kB"] = static_cast<double>(page.size()) / 1000.0;
}

BENCHMARK_CAPTURE(parse_page, plain, tickmere::portal_sim::markup::plain)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(parse_page, real, tickmere::portal_sim::markup::real)
    ->Arg(500)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(html_document_only)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(page_bounds_only)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostile_page, nested_spans, std::string("nested_spans"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostile_page, nested_tables, std::string("nested_tables"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostile_page, unclosed_divs, std::string("unclosed_divs"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostile_page, repeated_token_marker, std::string("repeated_token_marker"))
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(hostile_page, long_symbols, std::string("long_symbols"))
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

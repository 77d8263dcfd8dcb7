// Reading the 52-week range from one company page (~75 KB, as the portal serves it), without
// HTTP: the full update does this once per symbol, up to a thousand times per run.
#include <benchmark/benchmark.h>

#include <string>

#include "portal_sim/portal_sim.h"
#include "scanner/breakout_52week_company.h"

namespace {

using tickmere::breakout_52week::extract_52_week_range;
using tickmere::breakout_52week::page_text;

std::string sample_page() {
    const tickmere::portal_sim::market_model model(1, 50, tickmere::portal_sim::markup::plain);
    return model.company_page(model.symbols().front());
}

void set_bytes(benchmark::State& state, std::size_t bytes) {
    state.counters["input_kB"] = static_cast<double>(bytes) / 1000.0;
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bytes));
}

// Parse with gumbo and gather the visible text.
void build_page_text(benchmark::State& state) {
    const std::string page = sample_page();
    for (auto _ : state) {
        std::string text = page_text(page);
        benchmark::DoNotOptimize(text);
    }
    set_bytes(state, page.size());
}

// The two range patterns on the page's text.
void extract_range(benchmark::State& state) {
    const std::string text = page_text(sample_page());
    double high = 0;
    for (auto _ : state) {
        const auto range = extract_52_week_range(text);
        high = range.second;
        benchmark::DoNotOptimize(high);
    }
    state.counters["high"] = high;
    set_bytes(state, text.size());
}

// A text without any range: both patterns scan it to the end.
void extract_no_range(benchmark::State& state) {
    std::string text = page_text(sample_page());
    for (std::size_t p = text.find("52"); p != std::string::npos; p = text.find("52", p)) {
        text.replace(p, 2, "5x");
    }
    for (auto _ : state) {
        const auto range = extract_52_week_range(text);
        benchmark::DoNotOptimize(range);
    }
    set_bytes(state, text.size());
}

// What one symbol of the full update costs once the page has arrived.
void page_to_range(benchmark::State& state) {
    const std::string page = sample_page();
    for (auto _ : state) {
        const auto range = extract_52_week_range(page_text(page));
        benchmark::DoNotOptimize(range);
    }
    set_bytes(state, page.size());
}

BENCHMARK(build_page_text)->Unit(benchmark::kMicrosecond);
BENCHMARK(extract_range)->Unit(benchmark::kMicrosecond);
BENCHMARK(extract_no_range)->Unit(benchmark::kMicrosecond);
BENCHMARK(page_to_range)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

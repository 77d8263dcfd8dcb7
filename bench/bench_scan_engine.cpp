// One scan's row building: the engine's work between the download and the consumers, run on the
// event-loop thread once per scan. Pages come from the simulated portal, parsed by the real reader.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/scan_engine.h"
#include "portal_sim/portal_sim.h"
#include "scanner/market_watch.h"

namespace {

using namespace std::chrono_literals;
using tickmere::market_watch::market_watch_table;

constexpr int PAGES = 8;

// Enough symbols that about `rows` stay listed while some are away; the page is cut to `rows`.
std::vector<market_watch_table> session_pages(int rows, tickmere::week52_highs& highs) {
    tickmere::portal_sim::market_model model(3, rows + rows / 5,
                                             tickmere::portal_sim::markup::plain);
    for (const auto& q : model.quotes()) {
        highs.set(tickmere::breakout_52week::week52_record{
            q.symbol, static_cast<double>(q.week_low) / 100.0,
            static_cast<double>(q.prior_week_high) / 100.0, "2025-01-15T09:00:00", "OK"});
    }
    std::vector<market_watch_table> pages;
    for (int i = 0; i < PAGES; ++i) {
        pages.push_back(
            tickmere::market_watch::parse_market_watch(model.market_watch_page(), rows));
    }
    return pages;
}

// A running session: the memories are warm, ranks move, some symbols come and go.
struct warm_session {
    tickmere::week52_highs highs;
    std::vector<market_watch_table> pages;
    tickmere::scan_engine engine;
    tickmere::time_point now{std::chrono::seconds(1'700'000'000)};

    explicit warm_session(int rows) : pages(session_pages(rows, highs)), engine(highs) {
        for (const auto& p : pages) {
            engine.run(p, now);
            now += 30s;
        }
    }
};

void scan_row_building(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    warm_session session(rows);
    auto& [highs, pages, engine, now] = session;
    std::size_t i = 0;
    std::size_t alerts = 0;
    for (auto _ : state) {
        auto outcome = engine.run(pages[i++ % pages.size()], now);
        now += 30s;
        alerts = outcome.alerts.size();
        benchmark::DoNotOptimize(outcome);
    }
    state.counters["rows"] = static_cast<double>(pages.front().rows.size());
    state.counters["alerts"] = static_cast<double>(alerts);
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * rows);
}

// The same session through the run that takes a table its caller gives up, as the scorecard's
// pages are: the copy handed over is made outside the timing.
void scan_row_building_given_up(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    warm_session session(rows);
    auto& [highs, pages, engine, now] = session;
    std::size_t i = 0;
    std::optional<market_watch_table> given;
    for (auto _ : state) {
        state.PauseTiming();
        given.emplace(pages[i++ % pages.size()]);
        state.ResumeTiming();
        auto outcome = engine.run(std::move(*given), now);
        now += 30s;
        benchmark::DoNotOptimize(outcome);
        state.PauseTiming();
        given.reset();
        { [[maybe_unused]] auto drop_outcome = std::move(outcome); }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * rows);
}

// The first scan after start-up: every symbol is new and every memory is created.
void first_scan(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    tickmere::week52_highs highs;
    const auto pages = session_pages(rows, highs);
    for (auto _ : state) {
        state.PauseTiming();
        tickmere::scan_engine engine(highs);
        state.ResumeTiming();
        auto outcome = engine.run(pages.front(), tickmere::time_point{});
        benchmark::DoNotOptimize(outcome);
        state.PauseTiming();
        {
            [[maybe_unused]] auto drop = std::move(engine);
            [[maybe_unused]] auto drop_outcome = std::move(outcome);
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * rows);
}

BENCHMARK(scan_row_building)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(scan_row_building_given_up)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);
BENCHMARK(first_scan)->Arg(500)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

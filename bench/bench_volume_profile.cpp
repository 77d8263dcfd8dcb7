// The volume profile at 1000 symbols with 20 stored sessions: one scan's upkeep (every symbol's
// volume into today's slot), RVol for every symbol, a session's save and the start-up read, and
// a rebuild: one recorded day read again, and the rebuilt sessions taken in on the window's
// thread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/text_format.h"
#include "database/volume_profile_db.h"
#include "engine/scan_engine.h"
#include "engine/volume_profile.h"
#include "portal_sim/portal_sim.h"
#include "recording/recording_file.h"
#include "scorecard/volume_profile_rebuild.h"

namespace {

using namespace tickmere;

constexpr int SYMBOLS = 1000;
constexpr int SESSIONS = 20;
constexpr int TODAY = 20261231;
constexpr int SLOTS = 80;  // a day's trading hours and a little around them

std::vector<std::string> symbols() {
    std::vector<std::string> out;
    for (int i = 0; i < SYMBOLS; ++i) {
        out.push_back("SYM" + std::to_string(i));
    }
    return out;
}

volume_profile::profile filled(const std::vector<std::string>& names) {
    volume_profile::profile p;
    for (int day = 0; day < SESSIONS; ++day) {
        for (int slot = 110; slot < 110 + SLOTS; ++slot) {
            for (std::size_t i = 0; i < names.size(); ++i) {
                p.observe(20261201 + day, slot, names[i],
                          static_cast<std::int64_t>((i + 1) * (slot - 109) * 10));
            }
        }
    }
    return p;
}

// As the window's thread takes a scan: the feed told the scan's time, every row's symbol in upper
// case with its volume, the bound checked.
void upkeep_per_scan(benchmark::State& state) {
    const auto names = symbols();
    volume_profile::scan_feed feed;
    feed.held() = filled(names);
    local_fields f;
    f.year = 2026;
    f.month = 12;
    f.day = 31;
    f.hour = 12;
    f.minute = 30;  // slot 150
    const time_point now = from_local(f);
    std::int64_t v = 0;
    for (auto _ : state) {
        ++v;
        feed.start_scan(now);
        for (const std::string& s : names) {
            feed.observe(text_format::upper(s), v);
        }
        feed.end_scan(SYMBOL_MEMORY_LIMIT);
    }
    state.SetLabel("1000 symbols, 20 sessions held");
}
BENCHMARK(upkeep_per_scan)->Unit(benchmark::kMicrosecond);

void rvol_all_symbols(benchmark::State& state) {
    const auto names = symbols();
    const volume_profile::profile p = filled(names);
    double sum = 0;
    for (auto _ : state) {
        for (const std::string& s : names) {
            const auto r = p.rvol(s, 5000, TODAY, 150, 10);
            sum += r.ratio.value_or(0.0);
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetLabel("1000 symbols, N = 10 of 20 sessions");
}
BENCHMARK(rvol_all_symbols)->Unit(benchmark::kMicrosecond);

void save_session_and_load(benchmark::State& state) {
    const auto names = symbols();
    const volume_profile::profile p = filled(names);
    const auto dir = std::filesystem::temp_directory_path() / "tickmere_bench_profile";
    std::filesystem::remove_all(dir);
    const auto db = dir / "history.db";
    for (int day = 0; day < SESSIONS; ++day) {
        volume_profile_db::save_session(db, 20261201 + day, p.session_rows(20261201 + day));
    }
    state.counters["db_bytes_20_sessions"] = static_cast<double>(std::filesystem::file_size(db));
    const bool load = state.range(0) == 1;
    for (auto _ : state) {
        if (load) {
            benchmark::DoNotOptimize(volume_profile_db::load(db).symbol_count());
        } else {
            volume_profile_db::save_session(db, 20261220, p.session_rows(20261220));
        }
    }
    state.SetLabel(load ? "start-up read of 20 sessions" : "one session's save (1000 rows)");
    std::filesystem::remove_all(dir);
}
BENCHMARK(save_session_and_load)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a finished rebuild costs the window's thread: today's readings (1000 symbols) carried into
// the rebuilt profile of 20 sessions, and the two swapped.
void take_in_rebuilt_profile(benchmark::State& state) {
    const auto names = symbols();
    const volume_profile::profile held = filled(names);
    std::optional<volume_profile::profile> mine;
    std::optional<volume_profile::profile> rebuilt;
    for (auto _ : state) {
        state.PauseTiming();
        mine.reset();
        rebuilt.reset();
        mine.emplace(held);
        rebuilt.emplace(held);
        for (const std::string& s : names) {
            mine->observe(TODAY, 150, s, 5);
            rebuilt->observe(TODAY, 140, s, 4);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        rebuilt->overlay_day(*mine, TODAY);
        std::swap(*mine, *rebuilt);
        benchmark::DoNotOptimize(mine->symbol_count());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetLabel("20 sessions of 1000 symbols");
}
// Timed by hand: only what the window's thread does, not the setting up and freeing around it.
BENCHMARK(take_in_rebuilt_profile)->Unit(benchmark::kMillisecond)->UseManualTime();

// On the rebuild's thread: the 20 rebuilt sessions replace the stored ones.
void replace_stored_sessions(benchmark::State& state) {
    const auto names = symbols();
    const volume_profile::profile held = filled(names);
    std::optional<volume_profile::profile> stored;
    std::optional<volume_profile::profile> rebuilt;
    for (auto _ : state) {
        state.PauseTiming();
        stored.reset();
        rebuilt.reset();
        stored.emplace(held);
        rebuilt.emplace(held);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        stored->replace_sessions(*rebuilt);
        benchmark::DoNotOptimize(stored->symbol_count());
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    state.SetLabel("20 sessions of 1000 symbols");
}
BENCHMARK(replace_stored_sessions)->Unit(benchmark::kMillisecond)->UseManualTime();

const std::filesystem::path& rebuild_folder() {
    static const auto dir = std::filesystem::temp_directory_path() / "tickmere_bench_rebuild";
    // Written once for both runs, removed when the program ends.
    static const struct removal {
        ~removal() { std::filesystem::remove_all(dir); }
    } removed_at_exit;
    return dir;
}

void rebuild_one_recorded_day(benchmark::State& state) {
    const auto& dir = rebuild_folder();
    if (!std::filesystem::exists(dir / "2026-12-14.tmrec")) {
        std::filesystem::remove_all(dir);
        recording::recorder rec(dir, 1000);
        portal_sim::market_model model(1, SYMBOLS, portal_sim::markup::real);
        local_fields f;
        f.year = 2026;
        f.month = 12;
        f.day = 14;
        f.hour = 9;
        f.minute = 30;
        time_point t = from_local(f);
        for (int page = 0; page < 780; ++page) {
            rec.append(model.market_watch_page(), t);
            t += std::chrono::seconds(30);
        }
    }
    const int threads = static_cast<int>(state.range(0));
    for (auto _ : state) {
        const auto rebuilt = volume_profile::rebuild_from_recordings(dir, 40, {}, threads);
        benchmark::DoNotOptimize(rebuilt->pages);
    }
    state.counters["recording_bytes"] =
        static_cast<double>(std::filesystem::file_size(dir / "2026-12-14.tmrec"));
    state.SetLabel(threads == 0 ? "780 pages, every core" : "780 pages, one thread");
}
BENCHMARK(rebuild_one_recorded_day)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

}  // namespace

BENCHMARK_MAIN();

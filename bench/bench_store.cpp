// Load and save of a 52-week store of 1000 records, the size of a full market, and of smaller and
// larger stores to show how the cost grows with the number of records.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/app_paths.h"
#include "scanner/breakout_52week_store.h"

namespace {

using namespace tickmere::breakout_52week;
namespace fs = std::filesystem;

void set_env(const char* name, const std::string& value) {
#ifdef _WIN32
    ::_putenv_s(name, value.c_str());
#else
    ::setenv(name, value.c_str(), 1);
#endif
}

// A data root of its own, so the benchmark never touches the user's store.
struct bench_root {
    fs::path path = fs::temp_directory_path() / "tickmere-bench-store";
    bench_root() {
        fs::remove_all(path);
        set_env("LOCALAPPDATA", path.string());
    }
    ~bench_root() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

week52_map full_store(int records) {
    week52_map map;
    for (int i = 0; i < records; ++i) {
        week52_record r;
        r.symbol = "SYM" + std::to_string(i);
        r.week_low = 10.0 + i * 0.37;
        r.week_high = r.week_low * 1.61803398875;
        r.updated_at = "2025-01-15T10:23:45.123456";
        r.status = i % 10 == 0 ? "OLD CACHE" : "OK";
        map.set(r);
    }
    return map;
}

void BM_serialize_cache(benchmark::State& state) {
    auto map = full_store(static_cast<int>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        auto text = serialize_cache(map);
        bytes = text.size();
        benchmark::DoNotOptimize(text);
    }
    state.counters["file_bytes"] = static_cast<double>(bytes);
}

void BM_save_cache(benchmark::State& state) {
    bench_root root;
    auto map = full_store(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        save_cache(map);
    }
}

void BM_load_cache(benchmark::State& state) {
    bench_root root;
    save_cache(full_store(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        auto map = load_cache();
        benchmark::DoNotOptimize(map);
    }
}

// The full update's step: load, set one record, save, under the store lock.
void BM_load_modify_save(benchmark::State& state) {
    bench_root root;
    save_cache(full_store(static_cast<int>(state.range(0))));
    week52_record r{"SYM7", 1.0, 2.0, "2025-01-15T10:23:45", "OK"};
    for (auto _ : state) {
        auto lock = lock_store();
        auto map = load_cache();
        r.week_high += 0.01;
        map.set(r);
        save_cache_locked(map, lock);
    }
}

// A quarter, half, the whole and twice a full market.
void store_sizes(benchmark::internal::Benchmark* b) {
    for (int records : {250, 500, 1000, 2000}) {
        b->Arg(records);
    }
}

BENCHMARK(BM_serialize_cache)->Apply(store_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_save_cache)->Apply(store_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load_cache)->Apply(store_sizes)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_load_modify_save)->Apply(store_sizes)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Session recording: how a simulated trading day of market-watch pages compresses under the
// candidate schemes, what the recorder's append costs a scan, and how long scoring the day takes.
#include <benchmark/benchmark.h>
#include <zdict.h>
#include <zstd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "portal_sim/portal_sim.h"
#include "recording/recording_file.h"
#include "scorecard/scorecard.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int SYMBOLS = 500;
constexpr int DAY_PAGES = 780;  // 6.5 hours of scans 30 seconds apart

// Built at the first call and kept for the process, so the pages stay at fixed addresses; the
// previous-page schemes refer to them without a copy.
const std::vector<std::string>& day_pages() {
    static const std::vector<std::string> pages = [] {
        tickmere::portal_sim::market_model model(7, SYMBOLS, tickmere::portal_sim::markup::plain);
        std::vector<std::string> out;
        for (int i = 0; i < DAY_PAGES; ++i) {
            out.push_back(model.market_watch_page());
        }
        return out;
    }();
    return pages;
}

std::size_t raw_bytes() {
    std::size_t n = 0;
    for (const auto& p : day_pages()) {
        n += p.size();
    }
    return n;
}

// Packs one page at a time as a frame of its own, with whatever parameters, dictionary or prefix
// the caller has set on cctx. The output buffer is reused and is overwritten by the next call.
struct packer {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    std::string out;
    ~packer() { ZSTD_freeCCtx(cctx); }
    std::size_t pack(const std::string& page) {
        out.resize(ZSTD_compressBound(page.size()));
        const std::size_t n =
            ZSTD_compress2(cctx, out.data(), out.size(), page.data(), page.size());
        if (ZSTD_isError(n)) {
            std::abort();
        }
        return n;
    }
};

enum scheme { standalone, dictionary, previous_page, previous_page_long_distance };

// Bytes for the whole day under one scheme (a dictionary counts once), and time per page.
void BM_compress_day(benchmark::State& state) {
    const auto how = static_cast<scheme>(state.range(0));
    const int level = static_cast<int>(state.range(1));
    const auto& pages = day_pages();
    std::string dict;
    if (how == dictionary) {
        // Trained on the first 30 minutes of the day, as a recorder could do at the open.
        std::string samples;
        std::vector<std::size_t> sizes;
        for (int i = 0; i < 60; ++i) {
            samples += pages[i];
            sizes.push_back(pages[i].size());
        }
        // The capacity offered to the trainer; the string is cut to the size it reports, so unused
        // space is not counted as dictionary bytes later.
        dict.resize(112640);
        const std::size_t n =
            ZDICT_trainFromBuffer(dict.data(), dict.size(), samples.data(), sizes.data(),
                                  static_cast<unsigned>(sizes.size()));
        if (ZDICT_isError(n)) {
            state.SkipWithError("dictionary training failed");
            return;
        }
        dict.resize(n);
    }
    std::size_t total = 0;
    for (auto _ : state) {
        packer p;
        // The level is built into the dictionary object, whose parameters take precedence over the
        // context's level once it is referenced.
        ZSTD_CDict* cdict =
            how == dictionary ? ZSTD_createCDict(dict.data(), dict.size(), level) : nullptr;
        total = dict.size();
        for (std::size_t i = 0; i < pages.size(); ++i) {
            // Clears the level, the checksum flag and any dictionary or prefix of the page before,
            // so what this page needs is set again below.
            ZSTD_CCtx_reset(p.cctx, ZSTD_reset_session_and_parameters);
            ZSTD_CCtx_setParameter(p.cctx, ZSTD_c_compressionLevel, level);
            // Adds 4 bytes to each frame, 3,120 for the 780 pages, which count in the total.
            ZSTD_CCtx_setParameter(p.cctx, ZSTD_c_checksumFlag, 1);
            if (how == dictionary) {
                ZSTD_CCtx_refCDict(p.cctx, cdict);
            } else if ((how == previous_page || how == previous_page_long_distance) && i > 0) {
                // Matches reach back at most 2 to the power of 20 bytes, 1 MiB, so the previous
                // page helps as far as it lies within that distance. The first page has no
                // predecessor and is packed alone.
                ZSTD_CCtx_setParameter(p.cctx, ZSTD_c_windowLog, 20);
                if (how == previous_page_long_distance) {
                    ZSTD_CCtx_setParameter(p.cctx, ZSTD_c_enableLongDistanceMatching, 1);
                }
                // A prefix holds for one frame and is not copied, so it is given anew for each
                // page, and the page it points to must stay unchanged until the frame is packed.
                ZSTD_CCtx_refPrefix(p.cctx, pages[i - 1].data(), pages[i - 1].size());
            }
            total += p.pack(pages[i]);
        }
        ZSTD_freeCDict(cdict);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * DAY_PAGES);
    state.counters["day_kB"] = static_cast<double>(total) / 1000.0;
    state.counters["raw_day_MB"] = static_cast<double>(raw_bytes()) / 1e6;
    state.counters["ratio"] = static_cast<double>(raw_bytes()) / static_cast<double>(total);
}
BENCHMARK(BM_compress_day)
    ->ArgNames({"scheme", "level"})
    ->ArgsProduct({{standalone, dictionary, previous_page, previous_page_long_distance}, {1, 3, 9}})
    ->Unit(benchmark::kMillisecond);

// Clears what a broken-off run left behind, and removes the folder at the end without throwing
// from the destructor. Declare it before the recorder, so that the recorder is destroyed first.
struct bench_folder {
    fs::path path = fs::temp_directory_path() / "tickmere-bench-recording";
    bench_folder() { fs::remove_all(path); }
    ~bench_folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

tickmere::time_point day_start() {
    tickmere::local_fields f;
    f.year = 2025;
    f.month = 3;
    f.day = 10;
    f.hour = 9;
    f.minute = 30;
    return tickmere::from_local(f);
}

// One scan's cost on the window's thread: compress against the previous page and append.
void BM_recorder_append(benchmark::State& state) {
    bench_folder folder;
    const auto& pages = day_pages();
    tickmere::recording::recorder rec(folder.path, 20);
    auto t = day_start();
    std::size_t i = 0;
    for (auto _ : state) {
        // After 780 appends the pages start over while the time runs on, so a long run has a step
        // from the last page back to the first and reaches midnight after 1,740 appends.
        rec.append(pages[i % pages.size()], t);
        t += 30s;
        ++i;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(BM_recorder_append)->Unit(benchmark::kMillisecond);

// The recorder over the whole day: the file's size is the bytes per trading day.
void BM_record_day(benchmark::State& state) {
    std::uintmax_t bytes = 0;
    for (auto _ : state) {
        bench_folder folder;
        tickmere::recording::recorder rec(folder.path, 20);
        auto t = day_start();
        for (const auto& page : day_pages()) {
            rec.append(page, t);
            t += 30s;
        }
        // The last page is stamped 15:59:30, still the same day, so the file of day_start is the
        // one to measure.
        bytes = fs::file_size(tickmere::recording::day_file(folder.path, day_start()));
    }
    state.counters["file_kB"] = static_cast<double>(bytes) / 1000.0;
}
BENCHMARK(BM_record_day)->Unit(benchmark::kMillisecond)->Iterations(1);

// Scoring the recorded day: every page parsed, the engine's rows, the events and the figures.
void BM_score_day(benchmark::State& state) {
    bench_folder folder;
    tickmere::recording::recorder rec(folder.path, 20);
    auto t = day_start();
    tickmere::breakout_52week::week52_map store;
    // The same seed, symbol count and markup as day_pages, so the stored symbols match those on
    // the recorded pages.
    tickmere::portal_sim::market_model first(7, SYMBOLS, tickmere::portal_sim::markup::plain);
    first.advance();
    for (const auto& q : first.quotes()) {
        const double price = static_cast<double>(q.current) / 100.0;
        // The high sits 0.4 percent above the price: at 100.00 the record holds a low of 50.00 and
        // a high of 100.40, which a small rise during the day can pass.
        store.set({q.symbol, price * 0.5, price * 1.004, "2025-03-09T18:00:00", "OK"});
    }
    for (const auto& page : day_pages()) {
        rec.append(page, t);
        t += 30s;
    }
    const fs::path file = tickmere::recording::day_file(folder.path, day_start());
    int events = 0;
    for (auto _ : state) {
        const auto r = tickmere::scorecard::score({file}, store);
        events = 0;
        for (int n : r.event_counts) {
            events += n;
        }
    }
    state.counters["events"] = events;
}
BENCHMARK(BM_score_day)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();

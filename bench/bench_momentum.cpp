// The momentum query and the snapshot save on month-sized histories: 100 symbols of a pool of
// 150 every 5 minutes. The database files are built once in the temp folder and reused (also by
// later runs); set TICKMERE_BENCH_REBUILD=1 to build them again.
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "core/clock.h"
#include "core/text_format.h"
#include "database/history_db.h"

namespace {

namespace fs = std::filesystem;
using namespace tickmere;

// Row counts should be whole snapshots: fill writes rows / 100 snapshots of 100 rows, so a count
// of 150 would store 100 rows, fail the check in history_file and be rebuilt in each run.
constexpr int SYMBOLS_PER_SNAPSHOT = 100;
// Must not be below SYMBOLS_PER_SNAPSHOT, because fill takes the first 100 entries of a shuffled
// list of this length.
constexpr int POOL = 150;
const time_point first_snapshot = from_local({2025, 2, 1, 9, 30, 0});

fs::path bench_folder() {
    fs::path p = fs::temp_directory_path() / "tickmere-bench-momentum";
    fs::create_directories(p);
    return p;
}

// Counts from 0. A file of 864,000 rows holds 8,640 snapshots, and 8,640 times 5 minutes is 30
// days.
time_point snapshot_time(int i) {
    return first_snapshot + std::chrono::minutes(5) * i;
}

// The moment of the query: just after the last snapshot.
time_point query_time(int rows) {
    // rows / 100 is one past the last index: with 10,000 rows the last snapshot is number 99 at
    // 17:45:00 and the query falls at 17:50:30. Not using the clock keeps the window on the same
    // rows in later runs.
    return snapshot_time(rows / SYMBOLS_PER_SNAPSHOT) + std::chrono::seconds(30);
}

std::string symbol_name(int i) {
    static const char* stems[] = {"OGDC", "PPL", "HUBC", "LUCK", "ENGRO", "TRG", "SYS", "MEBL"};
    return stems[i % 8] + std::to_string(i);
}

void fill(const fs::path& file, int rows) {
    fs::remove(file);
    history_db::get_connection(file);  // the schema exactly as the application creates it
    SQLite::Database db(file, SQLite::OPEN_READWRITE);
    db.exec("PRAGMA synchronous = OFF");
    SQLite::Statement insert(db,
                             "INSERT INTO stock_history (snapshot_time, symbol, rank, current, "
                             "change_percent, volume, vol_change, status, score, signal) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // A fixed seed makes a rebuild with the same standard library produce the same rows, so
    // timings stay comparable. Adding or moving a draw changes the values after it.
    std::mt19937 rng(42);
    std::vector<double> price(POOL);
    std::vector<std::int64_t> volume(POOL);
    for (int s = 0; s < POOL; ++s) {
        price[s] = 5.0 + static_cast<double>(rng() % 50000) / 100.0;
        volume[s] = 1000 + rng() % 100000;
    }
    std::vector<int> order(POOL);
    std::iota(order.begin(), order.end(), 0);
    // The range is slightly lopsided: the mean step is +0.025 percent, so prices drift upwards
    // over the month.
    std::uniform_real_distribution<double> step(-0.01, 0.0105);
    // One transaction spares a commit per row. If an insert throws, the rollback leaves the table
    // empty, and the row count then makes history_file build the file again next time.
    SQLite::Transaction tx(db);
    for (int snap = 0; snap < rows / SYMBOLS_PER_SNAPSHOT; ++snap) {
        const std::string stamp = text_format::date_time(snapshot_time(snap));
        // The first 100 entries after the shuffle form the snapshot, and the position becomes the
        // rank. Price and volume belong to the symbol index, so a symbol left out resumes where it
        // stopped.
        std::shuffle(order.begin(), order.end(), rng);
        for (int r = 0; r < SYMBOLS_PER_SNAPSHOT; ++r) {
            const int s = order[r];
            price[s] = std::max(0.5, price[s] * (1 + step(rng)));
            volume[s] += rng() % 20000;
            // Of the rolls 0 to 99, 0 to 9 give Strong Watch, 10 to 34 Watch and the other 65
            // Weak, so about a tenth and a quarter of the rows carry the two watch signals.
            const unsigned roll = rng() % 100;
            const char* signal = roll < 10 ? "Strong Watch" : roll < 35 ? "Watch" : "Weak";
            insert.bind(1, stamp);
            insert.bind(2, symbol_name(s));
            insert.bind(3, r + 1);
            insert.bind(4, price[s]);
            insert.bind(5, step(rng) * 100);
            insert.bind(6, volume[s]);
            insert.bind(7, static_cast<std::int64_t>(rng() % 5000));
            insert.bind(8, "-");
            insert.bind(9, static_cast<int>(rng() % 101));
            insert.bind(10, signal);
            insert.exec();
            // SQLite refuses new bindings on a statement that has been stepped and not reset.
            insert.reset();
        }
    }
    tx.commit();
}

// A history file of the given size, built when missing.
const fs::path& history_file(int rows) {
    // Remembers the files checked in this process, so the row count runs once per size. Map nodes
    // do not move, which keeps the returned references valid when other sizes are added.
    static std::map<int, fs::path> files;
    auto it = files.find(rows);
    if (it != files.end()) {
        return it->second;
    }
    fs::path file = bench_folder() / ("history-v2-" + std::to_string(rows) + ".db");
    // Being set is enough, whatever the value. Without it a file is kept when its row count
    // matches, so a change to the values fill writes needs a rebuild by hand.
    bool rebuild = std::getenv("TICKMERE_BENCH_REBUILD") != nullptr;
    if (!rebuild && fs::exists(file)) {
        try {
            SQLite::Database db(file);
            rebuild = db.execAndGet("SELECT count(*) FROM stock_history").getInt64() != rows;
        } catch (const std::exception&) {
            rebuild = true;
        }
    } else {
        rebuild = true;
    }
    if (rebuild) {
        fill(file, rows);
    }
    return files.emplace(rows, file).first->second;
}

// A copy with only the table and its two named indexes, as a file of an earlier version.
fs::path base_schema_copy(int rows, const std::string& name) {
    fs::path copy = bench_folder() / name;
    // VACUUM INTO fails on a target that already has content.
    fs::remove(copy);
    SQLite::Database src(history_file(rows));
    src.exec("VACUUM INTO '" + copy.string() + "'");
    SQLite::Database db(copy, SQLite::OPEN_READWRITE);
    // These names must match the indexes that get_connection creates, since DROP INDEX without IF
    // EXISTS throws on an unknown name.
    db.exec("DROP INDEX idx_stock_history_symbol_time");
    db.exec("DROP INDEX idx_stock_history_strong_watch");
    db.exec("DROP INDEX idx_stock_history_watch");
    // Dropped indexes leave free pages in the file; compacting gives them back, so the size and
    // the later inserts start from a file without slack.
    db.exec("VACUUM");
    return copy;
}

void BM_get_momentum(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const int days = static_cast<int>(state.range(1));
    const fs::path& file = history_file(rows);
    std::size_t n = 0;
    for (auto _ : state) {
        auto items = history_db::get_momentum(file, days, 10, query_time(rows));
        n = items.size();
        benchmark::DoNotOptimize(items);
    }
    state.counters["items"] = static_cast<double>(n);
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
}
// 10,000 rows span about 8 hours and 100,000 about 3.5 days, so the 30-day window takes them
// whole. The 7-day window on 864,000 rows is the case where most of the file lies outside.
BENCHMARK(BM_get_momentum)
    ->ArgNames({"rows", "days"})
    ->Args({10'000, 30})
    ->Args({100'000, 30})
    ->Args({864'000, 30})
    ->Args({864'000, 7})
    ->Unit(benchmark::kMillisecond);

// What the rule as written reads: every row of the window in symbol and time order.
void BM_plain_window_select(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    const fs::path& file = history_file(rows);
    const std::string start = history_db::window_start(30, query_time(rows));
    for (auto _ : state) {
        SQLite::Database db(file);
        SQLite::Statement q(db,
                            "SELECT * FROM stock_history WHERE snapshot_time >= ? "
                            "ORDER BY symbol, snapshot_time, id");
        q.bind(1, start);
        std::int64_t seen = 0;
        while (q.executeStep()) {
            seen += q.getColumn("volume").getInt64();
        }
        benchmark::DoNotOptimize(seen);
    }
}
BENCHMARK(BM_plain_window_select)
    ->ArgName("rows")
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(864'000)
    ->Unit(benchmark::kMillisecond);

// Slides through the pool by one symbol per snapshot: snap 0 takes 0 to 99, snap 100 takes 100 to
// 149 and then 0 to 49. No symbol repeats within a snapshot because 100 is below 150.
std::vector<scan_row> top_rows(int snap) {
    std::vector<scan_row> rows;
    for (int r = 0; r < SYMBOLS_PER_SNAPSHOT; ++r) {
        scan_row row;
        row.rank = r + 1;
        row.symbol = symbol_name((r + snap) % POOL);
        row.current = 100.0 + r;
        row.change_percent = 1.25;
        row.volume = 1'000'000 + r;
        row.vol_change = 5000;
        row.score = 50;
        row.signal = r % 3 == 0 ? scan_rules::signal_kind::watch : scan_rules::signal_kind::weak;
        rows.push_back(row);
    }
    return rows;
}

// One 100-row snapshot as the scan saves it, into a month of history (the file grows).
void BM_save_history_snapshot(benchmark::State& state) {
    fs::path file = bench_folder() / "save-full.db";
    fs::remove(file);
    // Works on a copy, since the saves would change the row count of the shared file and force a
    // rebuild.
    fs::copy_file(history_file(864'000), file);
    int snap = 0;
    for (auto _ : state) {
        history_db::save_history_snapshot(file, top_rows(snap),
                                          query_time(864'000) + std::chrono::minutes(snap));
        ++snap;
    }
    fs::remove(file);
}
BENCHMARK(BM_save_history_snapshot)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// The same 100-row transaction with and without the two seek indexes, to isolate their share.
void BM_insert_snapshot_rows(benchmark::State& state) {
    const bool with_seek_indexes = state.range(0) != 0;
    // Both files compacted the same way, so only the indexes differ.
    const fs::path file = base_schema_copy(864'000, "insert-copy.db");
    if (with_seek_indexes) {
        history_db::get_connection(file).exec("VACUUM");
    }
    int snap = 0;
    {
        SQLite::Database db(file, SQLite::OPEN_READWRITE);
        SQLite::Statement insert(db,
                                 "INSERT INTO stock_history (snapshot_time, symbol, rank, current, "
                                 "change_percent, volume, vol_change, status, score, signal) "
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
        for (auto _ : state) {
            const std::string stamp =
                text_format::date_time(query_time(864'000) + std::chrono::minutes(snap));
            // One transaction per iteration, so the commit is timed. Building the rows and the
            // stamp is timed too, alike in both variants.
            SQLite::Transaction tx(db);
            for (const scan_row& row : top_rows(snap)) {
                insert.bind(1, stamp);
                insert.bind(2, row.symbol);
                insert.bind(3, row.rank);
                insert.bind(4, row.current);
                insert.bind(5, row.change_percent);
                insert.bind(6, history_db::clean_int(row.volume));
                insert.bind(7, history_db::clean_int(row.vol_change));
                insert.bind(8, status_text(row));
                insert.bind(9, row.score);
                insert.bind(10, scan_rules::signal_text(row.signal));
                insert.exec();
                insert.reset();
            }
            tx.commit();
            ++snap;
        }
    }
    state.counters["file_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    fs::remove(file);
}
BENCHMARK(BM_insert_snapshot_rows)
    ->ArgName("seek_indexes")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

// The one-time cost when a month-old file of an earlier version is first opened.
void BM_open_adds_seek_indexes(benchmark::State& state) {
    const fs::path base = base_schema_copy(864'000, "base-schema.db");
    const fs::path file = bench_folder() / "upgrade.db";
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration needs a copy without the indexes, because the first open adds them and a
        // second would find them there. The copying is kept out of the timing.
        fs::remove(file);
        fs::copy_file(base, file);
        state.ResumeTiming();
        history_db::get_connection(file);
    }
    state.counters["base_MB"] = static_cast<double>(fs::file_size(base)) / 1e6;
    state.counters["upgraded_MB"] = static_cast<double>(fs::file_size(file)) / 1e6;
    fs::remove(file);
    fs::remove(base);
}
BENCHMARK(BM_open_adds_seek_indexes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();

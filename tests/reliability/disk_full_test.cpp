// Saves that hit a full disk (a file-size limit on a forked child): the saving error line is
// printed, the old file stays as it was, and the next scan succeeds once there is room again.
#include <sys/wait.h>

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <sstream>
#include <system_error>

#include "child_process.h"
#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "core/text_format.h"
#include "database/history_db.h"
#include "database/logger.h"
#include "engine/scan_engine.h"
#include "recording/recording_file.h"
#include "saved_files.h"
#include "scanner/breakout_52week_store.h"
#include "support/test_support.h"

namespace tickmere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// getline drops each line end and adds no empty entry after the last one, so "a\nb\n" gives two
// lines. The tests rely on this when they count the child's lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// The ending is the system's text for EFBIG, which a capped write returns because limit_file_size
// ignores the signal.
std::string too_large(const fs::path& file) {
    return "Cannot write " + file.string() + ": File too large";
}

struct whole_file_case {
    std::string name;
    // Paths and texts are functions because the cases are built when the suite is registered,
    // while the test calls them only after its temp_folder exists.
    std::function<fs::path()> path;
    std::function<void(int)> save;  // writes variant 0 or 1 through the real saver
    std::function<std::string(int)> text;
    std::string error_prefix;
};

class DiskFullWholeFile : public ::testing::TestWithParam<whole_file_case> {};

TEST_P(DiskFullWholeFile, PrintsTheSavingErrorAndKeepsTheOldFile) {
    const whole_file_case& c = GetParam();
    test::temp_folder folder;
    c.save(0);
    const fs::path file = c.path();
    ASSERT_EQ(test::read_file(file), c.text(0));

    // Half the new text fits, so the write fails part-way through, as on a disk that fills up.
    const auto limit = static_cast<rlim_t>(c.text(1).size() / 2);
    // The cap ends with the child, so the parent can save again below without restoring a limit. A
    // saver that let a std::exception out would end the child with 100 instead of 0.
    const test::child_result child = test::run_in_child([&] {
        test::limit_file_size(limit);
        c.save(1);
        return 0;
    });

    EXPECT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
        << test::describe_status(child.status) << "\n"
        << child.output;
    // The whole output is compared, so one error line is required and a second line of any kind
    // fails the test.
    EXPECT_EQ(child.output, c.error_prefix + too_large(file) + "\n");
    EXPECT_EQ(test::read_file(file), c.text(0));
    EXPECT_TRUE(test::temporaries_beside(file).empty());

    c.save(1);  // room again
    EXPECT_EQ(test::read_file(file), c.text(1));
}

// Both maps are built on the first call and then reused, so the saver and the expected text work
// from the same data. The index must be 0 or 1.
const breakout_52week::week52_map& store(int i) {
    static const std::array<breakout_52week::week52_map, 2> maps{test::store_variant(0),
                                                                 test::store_variant(1)};
    return maps[static_cast<std::size_t>(i)];
}

// The last argument supplies the test names, where GoogleTest accepts only letters, digits and
// underscores; hence "MyStocks" without a space.
INSTANTIATE_TEST_SUITE_P(
    Files, DiskFullWholeFile,
    ::testing::Values(
        whole_file_case{"Store", [] { return app_paths::week52_cache_file(); },
                        [](int i) { breakout_52week::save_cache(store(i)); },
                        [](int i) { return breakout_52week::serialize_cache(store(i)); },
                        "52-week cache saving error: "},
        whole_file_case{
            "MyStocks", [] { return app_paths::my_stocks_file(); },
            [](int i) {
                my_stocks::save_my_stocks(app_paths::my_stocks_file(), test::my_stocks_variant(i));
            },
            [](int i) { return my_stocks::my_stocks_file_text(test::my_stocks_variant(i)); },
            "My Stocks save error: "}),
    [](const auto& info) { return info.param.name; });

// Field count of each CSV record (quoted fields may hold commas and line ends), and whether the
// text ends exactly at the end of a record.
struct csv_shape {
    std::vector<std::size_t> fields;
    bool ends_at_record_end = true;
};

// Walks the text once, ignoring commas and line ends while inside quotes. For a,"b,c"\nd it gives
// the counts 2 and 1 and ends_at_record_end false, since d has no line end. Empty text gives no
// records and leaves the flag true.
csv_shape shape_of(const std::string& text) {
    csv_shape shape;
    std::size_t fields = 1;
    bool quoted = false;
    bool open_record = false;
    for (char c : text) {
        open_record = true;
        if (quoted) {
            quoted = c != '"';  // a doubled quote closes and at once reopens
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            ++fields;
        } else if (c == '\n') {
            shape.fields.push_back(fields);
            fields = 1;
            open_record = false;
        }
    }
    // A last record without its line end is still counted, so a cut line shows up in the counts as
    // well as in the flag.
    if (open_record) {
        shape.fields.push_back(fields);
        shape.ends_at_record_end = false;
    }
    return shape;
}

market_watch::market_watch_table market(int scan) {
    market_watch::market_watch_table table;
    const char* symbols[] = {"OGDC", "PPL", "HUBC", "LUCK", "ENGRO", "MCB",
                             "UBL",  "PSO", "FFC",  "SYS",  "TRG",   "KEL"};
    int rank = 1;
    for (const char* s : symbols) {
        // Each later scan moves every price up by 0.4 and every volume by 15,000. The first symbol
        // in scan 1 gets 50 + 3.25 + 0.4 = 53.65 and 2,000,000 - 120,000 + 15,000 = 1,895,000.
        const double price = 50.0 + rank * 3.25 + scan * 0.4;
        const std::int64_t volume =
            std::int64_t{2'000'000} - std::int64_t{rank} * 120'000 + std::int64_t{scan} * 15'000;
        table.rows.push_back({s, price, 0.5 * scan - rank * 0.1, volume, rank, {}});
        ++rank;
    }
    return table;
}

// One scan's saving exactly as the scan cycle does it after the engine has built the rows.
void store_outcome(scan_engine& engine, const scan_outcome& outcome, time_point now) {
    // The log and the history are saved in separate try blocks, so a failed log does not stop the
    // history attempt. The full-disk scan needs both error lines from one call.
    try {
        logger::save_market_snapshot(outcome.latest_rows, now);
    } catch (const std::exception& e) {
        std::cout << "Database save error: " << e.what() << std::endl;
    }
    // These scans only move forward, so the wall time serves as the steady one.
    const steady_point steady(
        std::chrono::duration_cast<steady_point::duration>(now.time_since_epoch()));
    if (engine.history_due(now, steady)) {
        try {
            history_db::save_history_snapshot(app_paths::history_db_file(), outcome.latest_rows,
                                              now);
            // Reached only when the save did not throw, so the engine is never told that a failed
            // snapshot was stored. The test expects the scan 30 seconds later to try again.
            engine.history_saved(now, steady);
            std::cout << "History saved: " << text_format::time_24h(now) << std::endl;
        } catch (const std::exception& e) {
            std::cout << "History save error: " << e.what() << std::endl;
        }
    }
}

// Gives an empty path unless the folder holds exactly one entry, so a stray second file is noticed
// too.
fs::path only_log_file() {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(app_paths::log_folder())) {
        files.push_back(entry.path());
    }
    return files.size() == 1 ? files[0] : fs::path();
}

TEST(DiskFullScan, ErrorLinesThenTheScanGoesOnAndTheNextScanSaves) {
    test::temp_folder folder;
    // The scans fall at 10:00:00, 10:05:00 and 10:05:30. The second comes late enough for another
    // history save to be tried, and the third follows its failure closely.
    const time_point first = from_local(local_fields{2025, 3, 4, 10, 0, 0, 0});
    const time_point full = first + 5min;
    const time_point after = full + 30s;
    const std::size_t rows = market(0).rows.size();

    const test::child_result child = test::run_in_child([&] {
        scan_engine engine;
        store_outcome(engine, engine.run(market(0), first), first);
        // The next append fits only half way, and the history journal not at all.
        const auto log_size = fs::file_size(only_log_file());
        // The limit is a total file size, not an allowance for new bytes, so the current size has
        // to be included: a 3,000-byte log may grow to 4,000.
        const rlim_t old_limit = test::limit_file_size(log_size + log_size / 3);
        const scan_outcome during = engine.run(market(1), full);
        store_outcome(engine, during, full);
        std::cout << "rows shown: " << during.latest_rows.size() << std::endl;
        // The limit is lifted in the same process, so the third scan runs on the engine that went
        // through the failure, not on a fresh one.
        test::restore_file_size(old_limit);
        store_outcome(engine, engine.run(market(2), after), after);
        return 0;
    });

    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
        << test::describe_status(child.status) << "\n"
        << child.output;
    // Looked up again because the child worked on its own copy of memory; only the files and the
    // pipe carry its results here.
    const fs::path log = only_log_file();
    ASSERT_FALSE(log.empty());
    const std::vector<std::string> out = lines_of(child.output);
    ASSERT_EQ(out.size(), 5u) << child.output;
    EXPECT_EQ(out[0], "History saved: 10:00:00");
    EXPECT_EQ(out[1], "Database save error: " + too_large(log));
    // Only the prefix is fixed, as the rest is the exception's own text. The next check makes sure
    // that some text follows it.
    EXPECT_EQ(out[2].rfind("History save error: ", 0), 0u) << out[2];
    EXPECT_GT(out[2].size(), std::string("History save error: ").size());
    EXPECT_EQ(out[3], "rows shown: " + std::to_string(rows));
    EXPECT_EQ(out[4], "History saved: 10:05:30");
    std::cout << "history error under the limit: " << out[2] << std::endl;

    // The log holds whole lines only: its header, the first scan and the scan after the limit.
    const csv_shape shape = shape_of(test::read_file(log));
    EXPECT_TRUE(shape.ends_at_record_end);
    // With 12 symbols this is 1 + 2 * 12 = 25 records of 20 fields each. Anything left from the
    // failed scan would add a record or change a count.
    EXPECT_EQ(shape.fields, std::vector<std::size_t>(1 + 2 * rows, 20));

    SQLite::Database db(app_paths::history_db_file().string(), SQLite::OPEN_READONLY);
    EXPECT_EQ(db.execAndGet("PRAGMA integrity_check").getString(), "ok");
    // One row per stored snapshot with its number of stocks, so a partly saved scan would show as
    // an extra time or a count below 12.
    SQLite::Statement snapshots(db,
                                "SELECT snapshot_time, COUNT(*) FROM stock_history "
                                "GROUP BY snapshot_time ORDER BY snapshot_time");
    std::vector<std::pair<std::string, int>> got;
    while (snapshots.executeStep()) {
        got.emplace_back(snapshots.getColumn(0).getString(), snapshots.getColumn(1).getInt());
    }
    const int n = static_cast<int>(rows);
    // 10:05:00 must be absent: the failed snapshot leaves no rows behind.
    EXPECT_EQ(got, (std::vector<std::pair<std::string, int>>{{"2025-03-04 10:00:00", n},
                                                             {"2025-03-04 10:05:30", n}}));
}

// Text that zstd cannot shrink much, so a frame is about as large as its page.
std::string noisy_page(std::uint32_t seed, std::size_t size) {
    std::string text(size, ' ');
    for (auto& c : text) {
        seed = seed * 1664525u + 1013904223u;
        c = static_cast<char>('!' + (seed >> 24) % 90);
    }
    return text;
}

TEST(DiskFullRecording, TheCutFrameIsTakenBackAndTheNextPageRecordsWhole) {
    test::temp_folder folder;
    const fs::path days = folder.path() / "recordings";
    const time_point first = from_local(local_fields{2025, 3, 4, 10, 0, 0, 0});
    const fs::path file = recording::day_file(days, first);
    const std::string pages[] = {noisy_page(1, 100'000), noisy_page(2, 100'000),
                                 noisy_page(3, 100'000)};

    const test::child_result child = test::run_in_child([&] {
        recording::recorder rec(days, 20);
        rec.append(pages[0], first);
        // The next frame fits only half way.
        const auto before = fs::file_size(file);
        // Ninety symbols carry about 6.5 bits each, so a page of 100,000 cannot pack much below
        // 80,000 bytes, and 50,000 more is too little for its frame.
        const rlim_t old_limit = test::limit_file_size(before + 50'000);
        try {
            rec.append(pages[1], first + 30s);
        } catch (const std::system_error& e) {
            // If append did not throw, this line would be missing and the count of two output
            // lines would fail.
            std::cout << e.what() << std::endl;
        }
        std::cout << "size after the failed append: "
                  << (fs::file_size(file) == before ? "as before" : "changed") << std::endl;
        test::restore_file_size(old_limit);
        // The same recorder goes on after its failed append, so this also checks that the failure
        // left it usable.
        rec.append(pages[2], first + 60s);
        return 0;
    });

    ASSERT_TRUE(WIFEXITED(child.status) && WEXITSTATUS(child.status) == 0)
        << test::describe_status(child.status) << "\n"
        << child.output;
    const std::vector<std::string> out = lines_of(child.output);
    ASSERT_EQ(out.size(), 2u) << child.output;
    EXPECT_EQ(out[0], too_large(file));
    EXPECT_EQ(out[1], "size after the failed append: as before");

    // Reads until next() has no more pages; ignored_bytes is checked after that, when the whole
    // file has been gone through. Zero means no piece of the cut frame is left between or after
    // the good ones.
    recording::reader r(file);
    std::vector<std::string> read;
    while (auto p = r.next()) {
        read.push_back(p->text);
    }
    EXPECT_EQ(r.ignored_bytes(), 0u);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], pages[0]);
    // The third page comes straight after the first, as the second was never stored.
    EXPECT_EQ(read[1], pages[2]);
}

}  // namespace
}  // namespace tickmere

// A whole simulated trading day in one process: every scan over real HTTP from the simulated
// portal through the real main window, its engine, the daily log and the history database, with
// the clock moved on 30 seconds before each scan. What must hold at the end of the day: memory and
// open files steady, one history snapshot per five minutes and every scanned row in the log. Three
// chart windows stay open all day, and the session's chart series (every listed symbol's scans)
// is the one thing meant to grow: resident memory stays under MEMORY_LIMIT at the end.
//
// TICKMERE_SOAK_SCANS sets the number of scans (a full day of 780 by default). Sanitizer builds
// default to a 120-scan hour, as every instruction there costs many times more, and skip the
// memory bound: their allocators hold freed memory back on purpose.
#include <SQLiteCpp/SQLiteCpp.h>
#include <unistd.h>
#include <QApplication>
#include <QLabel>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <latch>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "core/text_format.h"
#include "dashboard/chart_windows.h"
#include "dashboard/dashboard_fixture.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/message_boxes.h"
#include "dashboard/scan_cycle.h"
#include "scanner/breakout_52week_store.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TICKMERE_SOAK_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TICKMERE_SOAK_SANITIZED 1
#endif
#endif
#ifndef TICKMERE_SOAK_SANITIZED
#define TICKMERE_SOAK_SANITIZED 0
#endif

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

// The portal's market size: about the number of symbols the exchange lists.
constexpr int SYMBOLS = 1000;
constexpr int WARM_UP_SCANS = 100;
constexpr long long MEMORY_GROWTH_LIMIT = 8LL * 1024 * 1024;
constexpr long long MEMORY_LIMIT = 120LL * 1024 * 1024;

int soak_scans() {
    if (const char* text = std::getenv("TICKMERE_SOAK_SCANS"); text != nullptr && *text != 0) {
        return std::max(1, std::atoi(text));
    }
    return TICKMERE_SOAK_SANITIZED ? 120 : 780;
}

long long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long long pages = 0;
    long long resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<long long>(::sysconf(_SC_PAGESIZE));
}

// What the process has open: each descriptor's target (a path, "socket:[inode]",
// "anon_inode:[eventfd]"), sorted, without the listing's own descriptor. A descriptor closed
// between the listing and the read still counts, as "?".
std::vector<std::string> open_files() {
    const std::filesystem::path listing = "/proc/" + std::to_string(::getpid()) + "/fd";
    std::vector<std::string> targets;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(entry.path(), error);
        if (error) {
            targets.emplace_back("?");
        } else if (target != listing) {
            targets.push_back(target.string());
        }
    }
    std::sort(targets.begin(), targets.end());
    return targets;
}

// "+opened -closed" from one listing to another, for the failure message.
std::string listing_change(const std::vector<std::string>& from,
                           const std::vector<std::string>& to) {
    std::vector<std::string> opened;
    std::vector<std::string> closed;
    std::set_difference(to.begin(), to.end(), from.begin(), from.end(), std::back_inserter(opened));
    std::set_difference(from.begin(), from.end(), to.begin(), to.end(), std::back_inserter(closed));
    std::string text;
    for (const auto& t : opened) {
        text += " +" + t;
    }
    for (const auto& t : closed) {
        text += " -" + t;
    }
    return text;
}

// Qt's raster engine splits large fills over its global thread pool, and each pool thread holds
// an eventfd (its event dispatcher's) until it ends after 30 s of real time without work. Left
// alone, the open files would follow how many pool threads a listing happens to meet: two more
// than after the warm-up for a while, or two fewer at the end when the warm-up met two. Every
// pool thread is started here, together, and kept, so those descriptors are the same at every
// listing and nothing needs to be let off.
void keep_every_qt_pool_thread() {
    QThreadPool& pool = *QThreadPool::globalInstance();
    pool.setExpiryTimeout(-1);
    const int threads = pool.maxThreadCount();
    // No task ends before all have started, so each one needs a thread of its own.
    std::latch started(threads);
    std::latch ended(threads);
    for (int i = 0; i < threads; ++i) {
        pool.start([&started, &ended] {
            started.arrive_and_wait();
            ended.count_down();
        });
    }
    // Not waitForDone(): it would end the threads as well.
    ended.wait();
}

double megabytes(long long bytes) {
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
}

class soak_test : public ::testing::Test, public dashboard_test {
  protected:
    soak_test() : dashboard_test(SYMBOLS) {}

    // 52-week highs a little above the first prices, so breakouts, their pop-ups and the
    // notification log take part in the day, and a full My Stocks list for its panel.
    void prepare_data_folder() {
        app_paths::ensure_user_folders();
        portal_sim::market_model first(portal_options(SYMBOLS).seed, SYMBOLS,
                                       portal_options(SYMBOLS).shape);
        first.advance();
        breakout_52week::week52_map map;
        std::vector<std::string> mine;
        for (const auto& quote : first.quotes()) {
            const double price = static_cast<double>(quote.current) / 100.0;
            map.set({quote.symbol, price * 0.5, price * 1.004, "2025-03-09T18:00:00", "OK"});
            if (mine.size() < my_stocks::MAX_MY_STOCKS && quote.listed) {
                mine.push_back(quote.symbol);
            }
        }
        breakout_52week::save_cache(map);
        ASSERT_TRUE(my_stocks::save_my_stocks(app_paths::my_stocks_file(), mine));
    }

    // What one scan leaves for the event loop: the pop-ups answered, the redraw, the ticker steps.
    std::size_t settle(main_window& root) {
        EXPECT_TRUE(wait_for_scans(root, 60000));
        // The files the writer has open (the history file while a snapshot goes in) are not the
        // day's leftovers: the open-file count is taken once it is done.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !root.cycle().writing(); }, 60000));
        const std::size_t boxes = message_boxes::take_shown().size();
        QApplication::processEvents();
        std::size_t fetched = 0;
        for (const auto& r : portal.requests()) {
            fetched += r.path == "/market-watch" ? 1 : 0;
        }
        // The portal lives in this process too; its request records must not count as ours.
        portal.clear_requests();
        market_watch_requests += fetched;
        return boxes;
    }

    std::size_t market_watch_requests = 0;
};

TEST_F(soak_test, a_trading_day_keeps_memory_and_files_steady_and_stores_every_scan) {
    prepare_data_folder();
    keep_every_qt_pool_thread();
    const int scans = soak_scans();
    const int warm_up = std::min(WARM_UP_SCANS, scans);

    const time_point day_start = clk.now();
    auto root = std::make_unique<main_window>();
    root->build(clk);
    // Paused, so no timer adds a scan: the test starts every scan itself.
    root->cycle().toggle_refresh();
    int failed_scans = 0;
    QObject::connect(&root->cycle(), &scan_cycle::scan_finished,
                     [&](bool succeeded) { failed_scans += succeeded ? 0 : 1; });

    long long memory_after_warm_up = 0;
    std::size_t series_after_warm_up = 0;
    std::vector<std::string> files_after_warm_up;
    std::size_t fds_min = 0;
    std::size_t fds_max = 0;
    // The samples whose open files are not those after the warm-up, and the first of them.
    int differing_samples = 0;
    std::string first_difference;
    std::size_t popups = 0;
    std::vector<std::string> console_lines;
    // Resident memory after the first scan and after every hundredth, for the report.
    std::ostringstream memory_series;
    {
        console_capture console;
        root->start();
        popups += settle(*root);
        for (int row = 0; row < 3; ++row) {
            root->charts().open_chart(symbol_in_row(root->table().view(), row));
        }
        memory_series << megabytes(resident_bytes());
        for (int scan = 2; scan <= scans; ++scan) {
            if (scan == warm_up + 1) {
                memory_after_warm_up = resident_bytes();
                series_after_warm_up = root->charts().session().sample_bytes();
                files_after_warm_up = open_files();
                fds_min = fds_max = files_after_warm_up.size();
            }
            clk.advance(30s);
            root->cycle().refresh_table();
            popups += settle(*root);
            if (scan % 100 == 0) {
                memory_series << " " << megabytes(resident_bytes());
            }
            if (scan > warm_up && scan % 20 == 0) {
                const std::vector<std::string> files = open_files();
                fds_min = std::min(fds_min, files.size());
                fds_max = std::max(fds_max, files.size());
                if (files != files_after_warm_up && differing_samples++ == 0) {
                    first_difference = "after scan " + std::to_string(scan) + ":" +
                                       listing_change(files_after_warm_up, files);
                }
            }
        }
        if (scans == warm_up) {
            memory_after_warm_up = resident_bytes();
            series_after_warm_up = root->charts().session().sample_bytes();
            files_after_warm_up = open_files();
            fds_min = fds_max = files_after_warm_up.size();
        }
        console_lines = console.lines();
    }
    const long long memory_at_end = resident_bytes();
    const std::vector<std::string> files_at_end = open_files();
    const std::size_t series_at_end = root->charts().session().sample_bytes();
    const std::size_t charts_open = root->charts().open_windows();
    const std::string status = root->status_label()->text().toStdString();
    root.reset();

    const long long growth = memory_at_end - memory_after_warm_up;
    const auto series_growth = static_cast<long long>(series_at_end - series_after_warm_up);
    std::cout << "soak: " << scans << " scans of " << SYMBOLS << " symbols; resident after "
              << warm_up << " scans " << megabytes(memory_after_warm_up) << " MB, after the last "
              << megabytes(memory_at_end) << " MB (growth " << megabytes(growth)
              << " MB, of which the chart series " << megabytes(series_growth)
              << " MB); open descriptors " << files_after_warm_up.size() << " -> "
              << files_at_end.size() << " (range " << fds_min << ".." << fds_max << "); " << popups
              << " pop-ups answered" << std::endl;
    std::cout << "soak: resident MB after scan 1, 100, 200, ...: " << memory_series.str()
              << std::endl;
    RecordProperty("scans", scans);
    RecordProperty("resident_after_warm_up_kb", static_cast<int>(memory_after_warm_up / 1024));
    RecordProperty("resident_at_end_kb", static_cast<int>(memory_at_end / 1024));

    EXPECT_EQ(failed_scans, 0);
    EXPECT_EQ(charts_open, 3u);
    // Paused all day (the test starts each scan), so a good last scan reads as paused.
    EXPECT_EQ(status.rfind("Connection: Paused - Last Refresh: ", 0), 0u) << status;
    // Every scan downloads its page; a refused token costs one more request when it rotates.
    EXPECT_GE(market_watch_requests, static_cast<std::size_t>(scans));
    EXPECT_LE(market_watch_requests, static_cast<std::size_t>(2 * scans));
    EXPECT_GT(popups, 0u) << "no breakout took part in the day";

    // Open files: whatever a scan opens (the log, the database, the recording, its sockets) it has
    // closed by the time the scan and the writer are done, so every sample lists the very files
    // open after the warm-up. Nothing is let off: a leak, a descriptor held past its scan and
    // one closed that was meant to stay all show, named.
    EXPECT_EQ(differing_samples, 0) << first_difference;
    EXPECT_EQ(files_at_end, files_after_warm_up)
        << "at the end:" << listing_change(files_after_warm_up, files_at_end);
    if (!TICKMERE_SOAK_SANITIZED) {
        // Beyond the series it keeps on purpose, the day leaves nothing behind.
        EXPECT_LT(growth - series_growth, MEMORY_GROWTH_LIMIT) << megabytes(growth) << " MB more";
        if (scans >= 780) {
            EXPECT_LE(memory_at_end, MEMORY_LIMIT) << megabytes(memory_at_end) << " MB";
        }
    }

    // The first scan saves a snapshot, then every scan five minutes after the last save: at 30
    // seconds a scan that is every tenth one.
    const int snapshots = (scans + 9) / 10;
    int saved_lines = 0;
    for (const auto& line : console_lines) {
        saved_lines += line.rfind("History saved: ", 0) == 0 ? 1 : 0;
        EXPECT_EQ(line.find("error"), std::string::npos) << line;
    }
    EXPECT_EQ(saved_lines, snapshots);
    {
        SQLite::Database db(app_paths::history_db_file().string());
        SQLite::Statement q(db,
                            "SELECT COUNT(DISTINCT snapshot_time), COUNT(*), MIN(snapshot_time), "
                            "MAX(snapshot_time) FROM stock_history");
        ASSERT_TRUE(q.executeStep());
        EXPECT_EQ(q.getColumn(0).getInt(), snapshots);
        EXPECT_EQ(q.getColumn(1).getInt(), snapshots * 100);
        const std::string first = q.getColumn(2).getString();
        const std::string last = q.getColumn(3).getString();
        EXPECT_NE(first.find(text_format::time_24h(day_start)), std::string::npos) << first;
        // The last save: scan 10k+1 for the largest k, five minutes per k after the first.
        const std::string expected_last =
            text_format::time_24h(day_start + std::chrono::minutes(5) * (snapshots - 1));
        EXPECT_NE(last.find(expected_last), std::string::npos) << last;
    }

    // The daily log: its column line, then the Top 100 of every scan, each scan under its own
    // time stamp.
    std::ifstream log(app_paths::log_folder() / "2025-03-10.csv");
    ASSERT_TRUE(log.is_open());
    std::string header;
    std::getline(log, header);
    EXPECT_EQ(header.rfind("Time,Rank,Symbol,", 0), 0u) << header;
    std::map<std::string, int> rows_per_time;
    int rows = 0;
    for (std::string line; std::getline(log, line);) {
        ++rows;
        ++rows_per_time[line.substr(0, line.find(','))];
    }
    EXPECT_EQ(rows, scans * 100);
    EXPECT_EQ(rows_per_time.size(), static_cast<std::size_t>(scans));
    for (const auto& [time, count] : rows_per_time) {
        EXPECT_EQ(count, 100) << time;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(app_paths::log_folder()),
                            std::filesystem::directory_iterator{}),
              1);
}

// A page whose 1,000 symbols (60 characters each, just inside the symbol bound) are all new at
// every scan: the engine's per-symbol memories must stop growing once they hold 4,000 symbols,
// and the daily log gets the usual 100 rows a scan.
TEST_F(soak_test, churning_symbols_keep_memory_steady) {
    constexpr int CHURN_ROWS = 1000;
    constexpr std::size_t SYMBOL_LENGTH = 60;
    const int scans = std::min(soak_scans(), 300);
    const int warm_up = std::min(WARM_UP_SCANS, scans);
    auto root = std::make_unique<main_window>();
    root->build(clk);
    root->cycle().toggle_refresh();
    int failed_scans = 0;
    QObject::connect(&root->cycle(), &scan_cycle::scan_finished,
                     [&](bool succeeded) { failed_scans += succeeded ? 0 : 1; });

    long long memory_after_warm_up = 0;
    {
        console_capture console;
        for (int scan = 1; scan <= scans; ++scan) {
            portal.set_fixture("/market-watch",
                               portal_sim::churning_symbols_page(static_cast<std::uint64_t>(scan),
                                                                 CHURN_ROWS, SYMBOL_LENGTH));
            if (scan == 1) {
                root->start();
            } else {
                clk.advance(30s);
                root->cycle().refresh_table();
            }
            settle(*root);
            if (scan == warm_up) {
                memory_after_warm_up = resident_bytes();
            }
        }
    }
    const long long growth = resident_bytes() - memory_after_warm_up;
    const std::string status = root->status_label()->text().toStdString();
    root.reset();
    std::cout << "soak (churn): " << scans << " scans of " << CHURN_ROWS << " new symbols; growth "
              << megabytes(growth) << " MB after " << warm_up << " scans" << std::endl;
    RecordProperty("churn_growth_kb", static_cast<int>(growth / 1024));

    EXPECT_EQ(failed_scans, 0);
    EXPECT_EQ(status.rfind("Connection: Paused - Last Refresh: ", 0), 0u) << status;
    if (!TICKMERE_SOAK_SANITIZED) {
        EXPECT_LT(growth, MEMORY_GROWTH_LIMIT) << megabytes(growth) << " MB more";
    }
    std::ifstream log(app_paths::log_folder() / "2025-03-10.csv");
    int rows = -1;  // the column line
    for (std::string line; std::getline(log, line);) {
        ++rows;
    }
    EXPECT_EQ(rows, scans * 100);
}

}  // namespace
}  // namespace tickmere::dashboard

// A symbol's chart series read from a real history database: values, order, the window, gaps
// where it was not in a snapshot or the application was not running, and the markers.
#include <SQLiteCpp/SQLiteCpp.h>
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "database/history_db.h"
#include "database/history_series.h"
#include "support/row_texts.h"
#include "support/test_support.h"

namespace tickmere::history_db {
namespace {

using namespace std::chrono_literals;
using chart_series::marker;
using chart_series::marker_kind;
using chart_series::signal_kind;

scan_row row(const std::string& symbol, int rank, double price, const std::string& volume,
             const std::string& signal) {
    scan_row r;
    r.symbol = symbol;
    r.rank = rank;
    r.current = price;
    r.volume = test_support::whole_of(volume);
    r.signal = test_support::signal_of(signal);
    return r;
}

TEST(history_series, reads_the_window_oldest_first_with_gaps_and_markers) {
    tickmere::test::temp_folder folder;
    const auto db = folder.path() / "history.db";
    const time_point t0 = from_local({2025, 3, 10, 10, 0, 0, 0});
    const auto snap = [&](time_point t, const std::vector<scan_row>& rows) {
        save_history_snapshot(db, rows, t);
    };
    // Older than 3 days: outside the window.
    snap(t0 - 80h, {row("ABC", 9, 1.0, "1", "Weak")});
    snap(t0, {row("ABC", 5, 10.0, "1,000", "Weak"), row("XYZ", 1, 3.0, "5", "Weak")});
    snap(t0 + 5min, {row("ABC", 4, 10.5, "2,000", "Watch")});
    snap(t0 + 10min, {row("XYZ", 1, 3.0, "5", "Weak")});  // ABC left the Top
    snap(t0 + 15min, {row("ABC", 7, 12.0, "3,000", "Watch")});
    // The application was closed for two hours: a gap, but no snapshot without ABC.
    snap(t0 + 135min, {row("ABC", 2, 11.0, "4,000", "Strong Watch")});
    snap(t0 + 140min, {row("XYZ", 1, 3.0, "5", "Weak")});

    const chart_series::series s = load_history_series(db, "ABC", 3, t0 + 141min, 12.0);
    ASSERT_EQ(s.points.size(), 4u);
    const std::vector<chart_series::point> expected = {
        {t0, 10.0, 1000, 5, signal_kind::weak, false, false},
        {t0 + 5min, 10.5, 2000, 4, signal_kind::watch, false, false},
        {t0 + 15min, 12.0, 3000, 7, signal_kind::watch, true, true},
        {t0 + 135min, 11.0, 4000, 2, signal_kind::strong_watch, false, true},
    };
    EXPECT_EQ(s.points, expected);
    const std::vector<marker> markers = {
        {marker_kind::signal_changed, 1}, {marker_kind::left_top, 1}, {marker_kind::breakout, 2},
        {marker_kind::signal_changed, 3}, {marker_kind::left_top, 3},
    };
    EXPECT_EQ(s.markers, markers);

    // Without 52-week data nothing is at the high; an unknown symbol has no points.
    const chart_series::series no_high = load_history_series(db, "ABC", 3, t0 + 141min, 0.0);
    for (const auto& p : no_high.points) {
        EXPECT_FALSE(p.at_or_above_high);
    }
    EXPECT_TRUE(load_history_series(db, "NONE", 30, t0 + 141min, 0.0).points.empty());
    EXPECT_EQ(load_history_series(db, "ABC", 30, t0 + 141min, 0.0).points.size(), 5u);
}

// A file written before the chart had its own index gets it on the first read, and reads the
// same: rows of one time in the order written, a missing signal as none, a bad time skipped.
TEST(history_series, a_file_from_before_the_chart_index_reads_the_same) {
    tickmere::test::temp_folder folder;
    const auto db = folder.path() / "history.db";
    const time_point t0 = from_local({2025, 3, 10, 10, 0, 0, 0});
    {
        SQLite::Database old(db, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        old.exec(
            "CREATE TABLE stock_history (id INTEGER PRIMARY KEY AUTOINCREMENT, snapshot_time TEXT "
            "NOT NULL, symbol TEXT NOT NULL, rank INTEGER, current REAL, change_percent REAL, "
            "volume INTEGER, vol_change INTEGER, status TEXT, score INTEGER, signal TEXT)");
        SQLite::Statement insert(old,
                                 "INSERT INTO stock_history (snapshot_time, symbol, rank, current, "
                                 "volume, signal) VALUES (?, 'ABC', ?, ?, ?, ?)");
        const auto add = [&](const std::string& time, int rank, double price, int volume,
                             const char* signal) {
            insert.reset();
            insert.bind(1, time);
            insert.bind(2, rank);
            insert.bind(3, price);
            insert.bind(4, volume);
            if (signal != nullptr) {
                insert.bind(5, signal);
            } else {
                insert.bind(5);
            }
            insert.exec();
        };
        add(text_format::date_time(t0 + 5min), 2, 11.5, 300, nullptr);
        add(text_format::date_time(t0), 4, 10.0, 100, "Watch");
        add(text_format::date_time(t0), 3, 10.25, 200, "Weak");  // the same time, written later
        add("not a time", 1, 99.0, 1, "Weak");
    }
    const chart_series::series s = load_history_series(db, "ABC", 3, t0 + 6min, 0.0);
    const std::vector<chart_series::point> expected = {
        {t0, 10.0, 100, 4, signal_kind::watch, false, false},
        {t0, 10.25, 200, 3, signal_kind::weak, false, false},
        {t0 + 5min, 11.5, 300, 2, signal_kind::none, false, false},
    };
    EXPECT_EQ(s.points, expected);
    SQLite::Database check(db, SQLite::OPEN_READONLY);
    EXPECT_EQ(check
                  .execAndGet("SELECT count(*) FROM sqlite_master WHERE type = 'index' AND name = "
                              "'idx_stock_history_chart'")
                  .getInt(),
              1);
}

TEST(history_series, a_file_that_is_not_a_database_fails) {
    tickmere::test::temp_folder folder;
    const auto db = folder.path() / "history.db";
    tickmere::test::write_file(db, std::string(4096, 'x'));
    EXPECT_ANY_THROW(load_history_series(db, "ABC", 3, from_local({2025, 3, 10, 10, 0, 0, 0}), 0));
}

}  // namespace
}  // namespace tickmere::history_db

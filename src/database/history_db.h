#pragma once
// The SQLite history of the Top rows (one snapshot every few minutes) and the momentum ranking
// computed from it. Every operation opens its own connection and closes it before returning.
#include <SQLiteCpp/Database.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "engine/scan_row.h"

namespace tickmere::history_db {

// How long a connection to the history file waits for another connection's write to end. The
// snapshot and the volume profile are both written on the scan cycle's writer, one after the
// other; the readers (the momentum panel, the charts' history, a profile rebuild) open the file on
// other threads, and opening it may create its table and indexes, which is a write.
inline constexpr int BUSY_WAIT_MS = 5000;

inline constexpr int DEFAULT_MOMENTUM_DAYS = 7;
inline constexpr int DEFAULT_MOMENTUM_LIMIT = 10;

// One entry of the momentum ranking.
struct momentum_item {
    std::string symbol;         // as stored
    double price_gain = 0.0;    // percent, first to last stored price in the window, unrounded
    double volume_ratio = 0.0;  // last volume / first volume (a first volume below 1 counts as 1)
    std::string rank_info;      // "{first_rank} → {last_rank}"
    int score = 0;              // 0..100
    double last_price = 0.0;

    bool operator==(const momentum_item&) const = default;
};

// Number readers that never fail: commas, "%" and "+" are dropped, white space is stripped and
// the rest is read as a decimal number; anything unreadable gives 0. clean_int truncates toward
// zero; a value beyond the 64-bit range saturates.
double clean_float(std::string_view text);
double clean_float(double value);
double clean_float(std::int64_t value);
std::int64_t clean_int(std::string_view text);
std::int64_t clean_int(double value);
std::int64_t clean_int(std::int64_t value);
inline double clean_float(int value) {
    return clean_float(static_cast<std::int64_t>(value));
}
inline std::int64_t clean_int(int value) {
    return clean_int(static_cast<std::int64_t>(value));
}
inline double clean_float(const char* text) {
    return clean_float(std::string_view(text));
}
inline std::int64_t clean_int(const char* text) {
    return clean_int(std::string_view(text));
}
// A boolean's text form is not a number.
double clean_float(bool) = delete;
std::int64_t clean_int(bool) = delete;

// Creates the folder of db_file when missing (app_paths::folder_error when it cannot), opens (or
// creates) the database and makes sure the table and its indexes exist; existing tables and indexes
// are left as they are.
SQLite::Database get_connection(const std::filesystem::path& db_file);

// Stores rows as one snapshot stamped with now (local time), in one transaction. An empty list
// does not touch the database. Any failure throws and leaves nothing of the snapshot behind.
void save_history_snapshot(const std::filesystem::path& db_file, const std::vector<scan_row>& rows,
                           time_point now);

// The best momentum leaders over the last days (at least 1), best first, at most limit (at
// least 1) entries. Throws on any database failure.
std::vector<momentum_item> get_momentum(const std::filesystem::path& db_file, int days, int limit,
                                        time_point now);

// The same on the per-user history file (app_paths::history_db_file()).
SQLite::Database get_connection();
void save_history_snapshot(const std::vector<scan_row>& rows, time_point now);
std::vector<momentum_item> get_momentum(int days, int limit, time_point now);

// What the ranking reads of one stored row at either end of a symbol's window.
struct momentum_end {
    std::int64_t rank = 0;
    double current = 0.0;
    std::int64_t volume = 0;
};

// All the ranking needs of one symbol's rows in the window: the oldest and the newest (two
// different rows) and how many carry "Strong Watch" and "Watch" (counts past 5 add nothing).
struct momentum_facts {
    std::string symbol;
    momentum_end first;
    momentum_end last;
    int strong_watch_rows = 0;
    int watch_rows = 0;
};

// The symbol's scored entry, or nothing when it is not listed: a price of 0 or below at either
// end, or a price that did not rise without a score of 60.
std::optional<momentum_item> score_momentum(const momentum_facts& facts);

// "YYYY-MM-DD HH:MM:SS" of now's local wall time moved back by days calendar days; stored
// snapshot times at or after it are in the window.
std::string window_start(int days, time_point now);

}  // namespace tickmere::history_db

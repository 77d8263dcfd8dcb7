#include "database/history_db.h"

#include <SQLiteCpp/Statement.h>
#include <SQLiteCpp/Transaction.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

#include "core/app_paths.h"
#include "core/number_text.h"
#include "core/text_format.h"
#include "engine/scan_rules.h"

namespace tickmere::history_db {

namespace {

std::string cleaned(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text) {
        if (c != ',' && c != '%' && c != '+') {
            kept.push_back(c);
        }
    }
    return text_format::strip(kept);
}

std::int64_t truncate_saturating(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    // 2^63 is exact in a double; everything below it truncates into range.
    constexpr double limit = 9223372036854775808.0;
    if (v >= limit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (v <= -limit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(v);
}

constexpr const char* create_table_sql =
    "CREATE TABLE IF NOT EXISTS stock_history ("
    "id INTEGER PRIMARY KEY AUTOINCREMENT, "
    "snapshot_time TEXT NOT NULL, "
    "symbol TEXT NOT NULL, "
    "rank INTEGER, "
    "current REAL, "
    "change_percent REAL, "
    "volume INTEGER, "
    "vol_change INTEGER, "
    "status TEXT, "
    "score INTEGER, "
    "signal TEXT)";

}  // namespace

// Commas, "%" and "+" go, blanks are trimmed; beyond the double range reads as +-inf or +-0.
double clean_float(std::string_view text) {
    const auto reading = number_text::read_decimal(cleaned(text));
    return reading ? reading->value : 0.0;
}

// The text form of a double reads back as the same double, except infinity and NaN, whose
// text forms are not numbers.
double clean_float(double value) {
    return std::isfinite(value) ? value : 0.0;
}

double clean_float(std::int64_t value) {
    return static_cast<double>(value);
}

std::int64_t clean_int(std::string_view text) {
    const std::string s = cleaned(text);
    const auto reading = number_text::read_decimal(s);
    if (!reading) {
        return 0;
    }
    if (number_text::is_whole(s)) {
        // Whole numbers are read exactly, not through a double.
        std::int64_t value = 0;
        auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
        (void)end;
        if (ec == std::errc::result_out_of_range) {
            return s[0] == '-' ? std::numeric_limits<std::int64_t>::min()
                               : std::numeric_limits<std::int64_t>::max();
        }
        return value;
    }
    return truncate_saturating(reading->value);
}

std::int64_t clean_int(double value) {
    return std::isfinite(value) ? truncate_saturating(value) : 0;
}

std::int64_t clean_int(std::int64_t value) {
    return value;
}

SQLite::Database get_connection(const std::filesystem::path& db_file) {
    if (db_file.has_parent_path()) {
        app_paths::ensure_folder(db_file.parent_path());
    }
    // Connections on other threads (readers, the writer) meet here: one waits for the other's
    // write instead of failing at once.
    SQLite::Database db(db_file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE, BUSY_WAIT_MS);
    db.exec(create_table_sql);
    db.exec("CREATE INDEX IF NOT EXISTS idx_stock_history_time ON stock_history (snapshot_time)");
    db.exec("CREATE INDEX IF NOT EXISTS idx_stock_history_symbol ON stock_history (symbol)");
    // The momentum query seeks each symbol's first and last rows of the window and counts its
    // watch signals through these, instead of reading every row of the window.
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_stock_history_symbol_time "
        "ON stock_history (symbol, snapshot_time)");
    // Partial, so only the rows that carry these signals pay for them.
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_stock_history_strong_watch "
        "ON stock_history (symbol, snapshot_time) WHERE signal = 'Strong Watch'");
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_stock_history_watch "
        "ON stock_history (symbol, snapshot_time) WHERE signal = 'Watch'");
    // A symbol chart reads its month (8,640 rows) from this index alone: from the table each
    // row would cost a page of its own, as a snapshot's rows lie together, not a symbol's.
    db.exec(
        "CREATE INDEX IF NOT EXISTS idx_stock_history_chart "
        "ON stock_history (symbol, snapshot_time, id, rank, current, volume, signal)");
    return db;
}

void save_history_snapshot(const std::filesystem::path& db_file, const std::vector<scan_row>& rows,
                           time_point now) {
    if (rows.empty()) {
        return;
    }
    const std::string snapshot_time = text_format::date_time(now);
    SQLite::Database db = get_connection(db_file);
    SQLite::Statement insert(db,
                             "INSERT INTO stock_history (snapshot_time, symbol, rank, current, "
                             "change_percent, volume, vol_change, status, score, signal) "
                             "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // An exception before commit rolls the whole snapshot back.
    SQLite::Transaction transaction(db);
    for (const scan_row& row : rows) {
        insert.bind(1, snapshot_time);
        insert.bind(2, text_format::upper(text_format::strip(row.symbol)));
        insert.bind(3, clean_int(row.rank));
        insert.bind(4, clean_float(row.current));
        insert.bind(5, clean_float(row.change_percent));
        insert.bind(6, clean_int(row.volume));
        insert.bind(7, clean_int(row.vol_change));
        insert.bind(8, status_text(row));
        insert.bind(9, clean_int(row.score));
        insert.bind(10, scan_rules::signal_text(row.signal));
        insert.exec();
        insert.reset();
    }
    transaction.commit();
}

SQLite::Database get_connection() {
    return get_connection(app_paths::history_db_file());
}

void save_history_snapshot(const std::vector<scan_row>& rows, time_point now) {
    if (rows.empty()) {
        return;  // before the path is even computed
    }
    save_history_snapshot(app_paths::history_db_file(), rows, now);
}

std::vector<momentum_item> get_momentum(int days, int limit, time_point now) {
    return get_momentum(app_paths::history_db_file(), days, limit, now);
}

}  // namespace tickmere::history_db

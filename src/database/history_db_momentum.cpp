// The momentum ranking. The rule reads every row of the window grouped by symbol, but all it
// needs of a group is its oldest and newest row and how many rows carry "Strong Watch" or
// "Watch" (and those counts only up to where their points stop growing). So each symbol is
// visited with a few index seeks instead: the cost follows the number of symbols, not rows.
#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "core/text_format.h"
#include "database/history_db.h"

namespace tickmere::history_db {

namespace {

// The ranking's weights: points per unit of each measure and the most each can add.
constexpr double PRICE_GAIN_POINTS_PER_PERCENT = 2;
constexpr double PRICE_GAIN_MAX_POINTS = 50;
constexpr double VOLUME_POINTS_PER_RATIO = 10;  // for the ratio above 1
constexpr double VOLUME_MAX_POINTS = 25;
constexpr double RANK_MAX_POINTS = 15;  // one point per place climbed
constexpr int STRONG_WATCH_POINTS_PER_ROW = 2;
constexpr int STRONG_WATCH_MAX_POINTS = 10;
constexpr int WATCH_POINTS_PER_ROW = 1;
constexpr int WATCH_MAX_POINTS = 5;
constexpr double MAX_SCORE = 100;
// A symbol whose price did not rise is listed only from this score on.
constexpr int LISTED_WITHOUT_GAIN_SCORE = 60;

// Points stop growing at 5 rows for both signal counts, so the walk counts no further.
constexpr int SIGNAL_COUNT_CAP = 5;
static_assert(STRONG_WATCH_MAX_POINTS == SIGNAL_COUNT_CAP * STRONG_WATCH_POINTS_PER_ROW);
static_assert(WATCH_MAX_POINTS == SIGNAL_COUNT_CAP * WATCH_POINTS_PER_ROW);

double column_float(const SQLite::Column& c) {
    if (c.isInteger()) {
        return clean_float(static_cast<std::int64_t>(c.getInt64()));
    }
    if (c.isFloat()) {
        return clean_float(c.getDouble());
    }
    if (c.isText()) {
        return clean_float(std::string_view(c.getString()));
    }
    return 0.0;  // NULL and blobs have no numeric text form
}

std::int64_t column_int(const SQLite::Column& c) {
    if (c.isInteger()) {
        return clean_int(static_cast<std::int64_t>(c.getInt64()));
    }
    if (c.isFloat()) {
        return clean_int(c.getDouble());
    }
    if (c.isText()) {
        return clean_int(std::string_view(c.getString()));
    }
    return 0;
}

// A stored symbol, bound back with the type it was read with so comparisons match the index.
struct stored_symbol {
    std::string bytes;
    bool blob = false;
};

void bind_symbol(SQLite::Statement& st, int index, const stored_symbol& s) {
    if (s.blob) {
        st.bind(index, s.bytes.data(), static_cast<int>(s.bytes.size()));
    } else {
        st.bind(index, s.bytes);
    }
}

stored_symbol read_symbol(const SQLite::Column& c) {
    stored_symbol s;
    s.blob = c.isBlob();
    const auto* data = static_cast<const char*>(c.getBlob());
    if (data != nullptr) {
        s.bytes.assign(data, static_cast<std::size_t>(c.getBytes()));
    }
    return s;
}

struct end_row {
    std::int64_t id = 0;
    momentum_end values;
};

std::optional<end_row> fetch_end(SQLite::Statement& st, const stored_symbol& symbol,
                                 const std::string& start) {
    st.reset();
    bind_symbol(st, 1, symbol);
    st.bind(2, start);
    if (!st.executeStep()) {
        return std::nullopt;
    }
    end_row row;
    row.id = st.getColumn(0).getInt64();
    row.values.rank = column_int(st.getColumn(1));
    row.values.current = column_float(st.getColumn(2));
    row.values.volume = column_int(st.getColumn(3));
    return row;
}

int count_capped(SQLite::Statement& st, const stored_symbol& symbol, const std::string& start) {
    st.reset();
    bind_symbol(st, 1, symbol);
    st.bind(2, start);
    st.bind(3, SIGNAL_COUNT_CAP);
    st.executeStep();
    return st.getColumn(0).getInt();
}

double limited(double v, double low, double high) {
    return std::min(std::max(v, low), high);
}

}  // namespace

std::optional<momentum_item> score_momentum(const momentum_facts& facts) {
    const momentum_end& first = facts.first;
    const momentum_end& last = facts.last;
    if (!(first.current > 0 && last.current > 0)) {
        return std::nullopt;
    }
    momentum_item item;
    item.symbol = facts.symbol;
    item.price_gain = (last.current - first.current) / first.current * 100;
    const std::int64_t first_volume = std::max<std::int64_t>(1, first.volume);
    item.volume_ratio = static_cast<double>(last.volume) / static_cast<double>(first_volume);
    const std::int64_t rank_gain = first.rank - last.rank;

    double total =
        limited(item.price_gain * PRICE_GAIN_POINTS_PER_PERCENT, 0, PRICE_GAIN_MAX_POINTS);
    total += limited((item.volume_ratio - 1) * VOLUME_POINTS_PER_RATIO, 0, VOLUME_MAX_POINTS);
    total += limited(static_cast<double>(rank_gain), 0, RANK_MAX_POINTS);
    total +=
        std::min(facts.strong_watch_rows * STRONG_WATCH_POINTS_PER_ROW, STRONG_WATCH_MAX_POINTS);
    total += std::min(facts.watch_rows * WATCH_POINTS_PER_ROW, WATCH_MAX_POINTS);
    item.score = static_cast<int>(limited(total, 0, MAX_SCORE));
    if (item.price_gain <= 0 && item.score < LISTED_WITHOUT_GAIN_SCORE) {
        return std::nullopt;
    }
    item.rank_info = std::to_string(first.rank) + " \u2192 " + std::to_string(last.rank);
    item.last_price = last.current;
    return item;
}

std::string window_start(int days, time_point now) {
    using namespace std::chrono;
    // Wall-clock arithmetic on the local date, as stored times carry no zone.
    local_fields f = to_local(now);
    sys_days date = sys_days(year_month_day(year(f.year), month(static_cast<unsigned>(f.month)),
                                            day(static_cast<unsigned>(f.day))));
    // Before any four-digit year every stored time is in the window. Checked on the day count:
    // a year_month_day that far back can no longer hold its year and wraps.
    constexpr sys_days first_day{year(1) / January / 1};
    if (date - first_day < std::chrono::days(days)) {
        return "";
    }
    year_month_day start{date - std::chrono::days(days)};
    f.year = static_cast<int>(start.year());
    f.month = static_cast<int>(static_cast<unsigned>(start.month()));
    f.day = static_cast<int>(static_cast<unsigned>(start.day()));
    f.microsecond = 0;
    return text_format::date_time(f);
}

std::vector<momentum_item> get_momentum(const std::filesystem::path& db_file, int days, int limit,
                                        time_point now) {
    days = std::max(1, days);
    limit = std::max(1, limit);
    const std::string start = window_start(days, now);

    SQLite::Database db = get_connection(db_file);
    SQLite::Statement first_symbol(db,
                                   "SELECT symbol FROM stock_history INDEXED BY "
                                   "idx_stock_history_symbol ORDER BY symbol LIMIT 1");
    SQLite::Statement next_symbol(db,
                                  "SELECT symbol FROM stock_history INDEXED BY "
                                  "idx_stock_history_symbol WHERE symbol > ? ORDER BY symbol "
                                  "LIMIT 1");
    // Equal times inside a symbol keep insertion order, so id breaks the tie.
    SQLite::Statement oldest(db,
                             "SELECT id, rank, current, volume FROM stock_history INDEXED BY "
                             "idx_stock_history_symbol_time WHERE symbol = ? AND snapshot_time >= "
                             "? ORDER BY snapshot_time, id LIMIT 1");
    SQLite::Statement newest(db,
                             "SELECT id, rank, current, volume FROM stock_history INDEXED BY "
                             "idx_stock_history_symbol_time WHERE symbol = ? AND snapshot_time >= "
                             "? ORDER BY snapshot_time DESC, id DESC LIMIT 1");
    // The signal texts are part of the statements: a partial index only serves a query whose
    // condition names its value.
    SQLite::Statement strong_rows(db,
                                  "SELECT count(*) FROM (SELECT 1 FROM stock_history INDEXED BY "
                                  "idx_stock_history_strong_watch WHERE symbol = ? AND signal = "
                                  "'Strong Watch' AND snapshot_time >= ? LIMIT ?)");
    SQLite::Statement watch_rows(db,
                                 "SELECT count(*) FROM (SELECT 1 FROM stock_history INDEXED BY "
                                 "idx_stock_history_watch WHERE symbol = ? AND signal = 'Watch' "
                                 "AND snapshot_time >= ? LIMIT ?)");

    std::vector<momentum_item> items;
    bool more = first_symbol.executeStep();
    stored_symbol symbol;
    if (more) {
        symbol = read_symbol(first_symbol.getColumn(0));
    }
    while (more) {
        std::optional<end_row> first = fetch_end(oldest, symbol, start);
        std::optional<end_row> last;
        if (first) {
            last = fetch_end(newest, symbol, start);
        }
        // One row in the window means first and last are the same row.
        if (first && last && first->id != last->id) {
            momentum_facts facts;
            facts.symbol = symbol.bytes;
            facts.first = first->values;
            facts.last = last->values;
            facts.strong_watch_rows = count_capped(strong_rows, symbol, start);
            facts.watch_rows = count_capped(watch_rows, symbol, start);
            if (std::optional<momentum_item> item = score_momentum(facts)) {
                items.push_back(std::move(*item));
            }
        }
        next_symbol.reset();
        bind_symbol(next_symbol, 1, symbol);
        more = next_symbol.executeStep();
        if (more) {
            symbol = read_symbol(next_symbol.getColumn(0));
        }
    }

    std::stable_sort(
        items.begin(), items.end(),
        [](const momentum_item& a, const momentum_item& b) { return a.score > b.score; });
    if (items.size() > static_cast<std::size_t>(limit)) {
        items.resize(static_cast<std::size_t>(limit));
    }
    return items;
}

}  // namespace tickmere::history_db

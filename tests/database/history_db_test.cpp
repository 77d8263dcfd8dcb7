/*
 * Checks how scan snapshots are written to an SQLite file and how the symbols that rose are ranked
 * from them. Tests save snapshots at offsets from one base time and read them back through
 * get_momentum or a plain SQLite connection. A second ranking, reference_momentum, reads every row
 * of the window; it is held to hand-worked results and then supplies the expected lists for random
 * histories. Each fixture test has its own temporary folder, so no history leaks into another
 * test. A change to the scoring rule has to be made in the reference too, or the two rankings
 * part.
 */
#include "database/history_db.h"

#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "core/app_paths.h"
#include "core/text_format.h"
#include "support/row_texts.h"
#include "support/test_support.h"

namespace tickmere::history_db {
namespace {

using std::chrono::hours;
using std::chrono::minutes;
using std::chrono::seconds;

// Local time, because the stored stamps are local time as text: this one is saved as "2025-03-14
// 14:05:09". Several tests write that text or stamps near it directly into SQL, so changing this
// value means changing them too.
const time_point base_time = from_local({2025, 3, 14, 14, 5, 9});

// Volume and signal are given as text and converted by the test support helpers; fields not named
// here keep their defaults. The symbol is passed on untouched, so trimming and upper case are left
// to the save.
scan_row make_row(const std::string& symbol, double current, const std::string& volume, int rank,
                  const std::string& signal) {
    scan_row r;
    r.symbol = symbol;
    r.current = current;
    r.volume = test_support::whole_of(volume);
    r.rank = rank;
    r.signal = test_support::signal_of(signal);
    return r;
}

// gtest finds PrintTo by argument-dependent lookup, which does not look into an unnamed namespace.
// The work is done here and a PrintTo outside the namespace forwards to it.
void print_to(const momentum_item& m, std::ostream* os) {
    *os << "{" << m.symbol << ", gain " << text_format::shortest(m.price_gain) << ", ratio "
        << text_format::shortest(m.volume_ratio) << ", " << m.rank_info << ", score " << m.score
        << ", last " << text_format::shortest(m.last_price) << "}";
}

}  // namespace

// Lets gtest print items when a comparison fails.
void PrintTo(const momentum_item& m, std::ostream* os) {
    print_to(m, os);
}

namespace {

// ---------------------------------------------------------------------------------------------
// A straightforward reading of the ranking rule: every row of the window, in symbol and time
// order (insertion order among equal times), grouped and scored one group at a time.

double ref_float(const SQLite::Column& c) {
    // Goes by the type of the stored value, not of the column: SQLite lets an INTEGER or REAL
    // column hold text that does not convert, such as '1,200'. NULL and blobs fall through to 0.
    if (c.isInteger())
        return clean_float(static_cast<std::int64_t>(c.getInt64()));
    if (c.isFloat())
        return clean_float(c.getDouble());
    if (c.isText())
        return clean_float(std::string_view(c.getString()));
    return 0.0;
}

std::int64_t ref_int(const SQLite::Column& c) {
    if (c.isInteger())
        return clean_int(static_cast<std::int64_t>(c.getInt64()));
    if (c.isFloat())
        return clean_int(c.getDouble());
    if (c.isText())
        return clean_int(std::string_view(c.getString()));
    return 0;
}

struct ref_row {
    // A text symbol and a blob symbol with the same bytes are different values to SQLite, so they
    // must not end up in one group.
    bool symbol_is_blob = false;
    std::string symbol;
    std::int64_t rank = 0;
    double current = 0;
    std::int64_t volume = 0;
    // Kept because getString also returns the bytes of a blob; without the flag a blob signal
    // could be counted as a watch signal.
    bool signal_is_text = false;
    std::string signal;
};

// Reads the rows sorted by symbol, cuts them into runs of equal symbols, scores each run from its
// first and last row, and sorts by score. It is kept plain on purpose of comparison: its result
// must not depend on the indexes or seeks of the ranking under test.
std::vector<momentum_item> reference_momentum(const std::filesystem::path& file, int days,
                                              int limit, time_point now) {
    // Zero and negative arguments read as 1, the same rule get_momentum is tested for below.
    days = std::max(1, days);
    limit = std::max(1, limit);
    SQLite::Database db = get_connection(file);
    // The id settles equal times by insertion order, which decides the first and last row of a
    // group. Stamps have a fixed width with the year first, so comparing them as text compares
    // them as times.
    SQLite::Statement q(db,
                        "SELECT * FROM stock_history WHERE snapshot_time >= ? "
                        "ORDER BY symbol, snapshot_time, id");
    q.bind(1, window_start(days, now));
    std::vector<std::vector<ref_row>> groups;
    while (q.executeStep()) {
        ref_row r;
        SQLite::Column sym = q.getColumn("symbol");
        r.symbol_is_blob = sym.isBlob();
        // A blob is copied by its byte count, so a zero byte inside it does not cut the symbol
        // short.
        r.symbol = sym.isBlob() ? std::string(static_cast<const char*>(sym.getBlob()),
                                              static_cast<std::size_t>(sym.getBytes()))
                                : sym.getString();
        r.rank = ref_int(q.getColumn("rank"));
        r.current = ref_float(q.getColumn("current"));
        r.volume = ref_int(q.getColumn("volume"));
        SQLite::Column sig = q.getColumn("signal");
        r.signal_is_text = sig.isText();
        r.signal = sig.getString();
        // Comparing with the latest group is enough only because the rows arrive sorted by symbol;
        // in any other order one symbol would be split over several groups.
        if (groups.empty() || groups.back().front().symbol != r.symbol ||
            groups.back().front().symbol_is_blob != r.symbol_is_blob) {
            groups.emplace_back();
        }
        groups.back().push_back(r);
    }
    std::vector<momentum_item> items;
    for (const auto& g : groups) {
        // One row has nothing to be compared with, however strong its signal.
        if (g.size() < 2)
            continue;
        const ref_row& first = g.front();
        const ref_row& last = g.back();
        // A first price of 0 would divide by zero and a negative one would turn the sign of the
        // gain round. A last price of 0 or less is no price to rank.
        if (first.current <= 0 || last.current <= 0)
            continue;
        double price_gain = (last.current - first.current) / first.current * 100;
        // Raising the first volume to at least 1 keeps the division defined: a volume going from 0
        // to 4 gives a ratio of 4.
        std::int64_t first_volume = std::max<std::int64_t>(1, first.volume);
        double volume_ratio = static_cast<double>(last.volume) / static_cast<double>(first_volume);
        // First minus last, because a smaller rank is better: moving from 40 to 25 is a gain of
        // 15.
        std::int64_t rank_gain = first.rank - last.rank;
        int strong = 0;
        int watch = 0;
        for (const ref_row& r : g) {
            // Exact and case-sensitive, over all rows of the group including the first and the
            // last.
            if (r.signal_is_text && r.signal == "Strong Watch")
                ++strong;
            if (r.signal_is_text && r.signal == "Watch")
                ++watch;
        }
        auto clamp = [](double v, double lo, double hi) { return std::min(std::max(v, lo), hi); };
        // Price gives 2 points per percent up to 50, volume 10 per unit of ratio above 1 up to 25,
        // rank 1 per place up to 15, "Strong Watch" 2 per row up to 10 and "Watch" 1 per row up to
        // 5. The lower bound of 0 means that a fall in volume or rank takes nothing away.
        double total = clamp(price_gain * 2, 0, 50) + clamp((volume_ratio - 1) * 10, 0, 25) +
                       clamp(static_cast<double>(rank_gain), 0, 15) + std::min(strong * 2.0, 10.0) +
                       std::min(watch * 1.0, 5.0);
        // The parts can add up to 105, hence the cap at 100. The cast drops the fraction instead
        // of rounding.
        int score = static_cast<int>(clamp(total, 0, 100));
        // Without a price gain the other parts reach at most 25 + 15 + 10 + 5 = 55, which is below
        // 60, so a symbol whose price did not rise is never listed.
        if (price_gain <= 0 && score < 60)
            continue;
        items.push_back({first.symbol, price_gain, volume_ratio,
                         std::to_string(first.rank) + " → " + std::to_string(last.rank), score,
                         last.current});
    }
    // Has to be stable: the groups are already in symbol order, and that order must survive among
    // equal scores.
    std::stable_sort(
        items.begin(), items.end(),
        [](const momentum_item& a, const momentum_item& b) { return a.score > b.score; });
    // Cut only after sorting, so that the rows dropped are the lowest ones. The limit is at least
    // 1 here.
    if (items.size() > static_cast<std::size_t>(limit))
        items.resize(limit);
    return items;
}

// ---------------------------------------------------------------------------------------------

class HistoryDb : public ::testing::Test {
  protected:
    // Must stay above file, whose initializer uses it.
    test::temp_folder temp;
    std::filesystem::path file = temp / "database" / "psx_history.db";

    void save_at(time_point t, const std::vector<scan_row>& rows) {
        save_history_snapshot(file, rows, t);
    }
    // SQLiteCpp opens read-only by default, so counting cannot create a missing database and hide
    // a failed save.
    std::int64_t row_count() {
        SQLite::Database db(file);
        return db.execAndGet("SELECT count(*) FROM stock_history").getInt64();
    }
};

// The whole text has to be a number once outer spaces, commas and the percent sign are gone;
// "12abc" and "1 000" give 0, not 12 or 1. Whole numbers are not read by way of a double:
// 9007199254740993 keeps its last digit as an integer but becomes 9007199254740992 as a double.
// Finite values beyond the 64-bit range stop at its ends.
TEST(CleanNumbers, ReadsTheTextFormOrGivesZero) {
    struct text_case {
        const char* text;
        double as_float;
        std::int64_t as_int;
    };
    const text_case cases[] = {
        {"1,250", 1250.0, 1250},
        {"+1,250", 1250.0, 1250},
        {"-3.7", -3.7, -3},
        {"12.9", 12.9, 12},
        {" 2.35% ", 2.35, 2},
        {"\u00a0-0.5\u00a0", -0.5, 0},
        {"1e3", 1000.0, 1000},
        {"1.5E+2", 150.0, 150},
        {".5", 0.5, 0},
        {"7.", 7.0, 7},
        {"--", 0.0, 0},
        {"", 0.0, 0},
        {"abc", 0.0, 0},
        {"12abc", 0.0, 0},
        {"inf", 0.0, 0},
        {"nan", 0.0, 0},
        {"0x10", 0.0, 0},
        {"1 000", 0.0, 0},
        {"1e", 0.0, 0},
        {"-", 0.0, 0},
        {"9007199254740993", 9007199254740992.0, 9007199254740993},
        {"99999999999999999999", 1e20, std::numeric_limits<std::int64_t>::max()},
        {"-1e300", -1e300, std::numeric_limits<std::int64_t>::min()},
        {"1e-400", 0.0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_float(c.text), c.as_float) << c.text;
        EXPECT_EQ(clean_int(c.text), c.as_int) << c.text;
    }
    // Text too large for a double gives infinity, while the word "inf" in the table above is not a
    // number and gives 0.
    EXPECT_EQ(clean_float("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(clean_float(64.6), 64.6);
    EXPECT_EQ(clean_float(std::numeric_limits<double>::quiet_NaN()), 0.0);
    EXPECT_EQ(clean_float(42), 42.0);
    EXPECT_EQ(clean_int(-3.7), -3);
    // Infinity has no whole-number value and gives 0, unlike the large finite texts above, which
    // stop at the end of the range.
    EXPECT_EQ(clean_int(std::numeric_limits<double>::infinity()), 0);
    EXPECT_EQ(clean_int(37), 37);
}

TEST_F(HistoryDb, FirstQueryCreatesTheDatabaseWithItsSchema) {
    // A query on a missing file is not an error: it sets up an empty store and returns an empty
    // ranking.
    EXPECT_TRUE(get_momentum(file, 7, 10, base_time).empty());
    ASSERT_TRUE(std::filesystem::is_regular_file(file));

    SQLite::Database db(file);
    SQLite::Statement cols(db, "PRAGMA table_info(stock_history)");
    std::vector<std::string> got;
    while (cols.executeStep()) {
        // One line of text per column, so a failure shows at once which column differs and in
        // what.
        got.push_back(cols.getColumn("name").getString() + " " +
                      cols.getColumn("type").getString() +
                      " notnull=" + cols.getColumn("notnull").getString() +
                      " pk=" + cols.getColumn("pk").getString());
    }
    const std::vector<std::string> want = {
        "id INTEGER notnull=0 pk=1",     "snapshot_time TEXT notnull=1 pk=0",
        "symbol TEXT notnull=1 pk=0",    "rank INTEGER notnull=0 pk=0",
        "current REAL notnull=0 pk=0",   "change_percent REAL notnull=0 pk=0",
        "volume INTEGER notnull=0 pk=0", "vol_change INTEGER notnull=0 pk=0",
        "status TEXT notnull=0 pk=0",    "score INTEGER notnull=0 pk=0",
        "signal TEXT notnull=0 pk=0"};
    EXPECT_EQ(got, want);
    // SQLite creates this table only once a table with AUTOINCREMENT exists, so its presence
    // proves the keyword was used.
    EXPECT_TRUE(db.tableExists("sqlite_sequence"));  // AUTOINCREMENT
    for (const char* index : {"idx_stock_history_time", "idx_stock_history_symbol"}) {
        EXPECT_EQ(db.execAndGet(std::string("SELECT count(*) FROM sqlite_master WHERE type = "
                                            "'index' AND name = '") +
                                index + "'")
                      .getInt(),
                  1)
            << index;
    }
}

// The first row fills every field the table stores, with a symbol that needs trimming and upper
// case and a status outside ASCII. The second shows that the order of the rows is kept and that
// both carry the stamp of the one snapshot.
TEST_F(HistoryDb, SavesOneRecordPerRowInOrder) {
    scan_row r = make_row("  ogdc ", 101.25, "1,250,000", 3, "Strong Watch");
    r.change_percent = -2.5;
    r.vol_change = 12500;
    test_support::set_status(r, "UP 37\u219234");
    r.score = 85;
    scan_row second = make_row("PPL", 5, "0", 4, "Weak");
    second.vol_change = -500;
    save_at(base_time, {r, second});

    SQLite::Database db(file);
    SQLite::Statement q(db, "SELECT * FROM stock_history ORDER BY id");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn("snapshot_time").getString(), "2025-03-14 14:05:09");
    EXPECT_EQ(q.getColumn("symbol").getString(), "OGDC");
    EXPECT_EQ(q.getColumn("rank").getInt64(), 3);
    EXPECT_EQ(q.getColumn("current").getDouble(), 101.25);
    EXPECT_EQ(q.getColumn("change_percent").getDouble(), -2.5);
    // getInt64 would also convert text, so the stored type is checked separately from the value.
    EXPECT_TRUE(q.getColumn("volume").isInteger());
    EXPECT_EQ(q.getColumn("volume").getInt64(), 1250000);
    EXPECT_EQ(q.getColumn("vol_change").getInt64(), 12500);
    EXPECT_EQ(q.getColumn("status").getString(), "UP 37\u219234");
    EXPECT_EQ(q.getColumn("score").getInt64(), 85);
    EXPECT_EQ(q.getColumn("signal").getString(), "Strong Watch");
    ASSERT_TRUE(q.executeStep());
    EXPECT_EQ(q.getColumn("snapshot_time").getString(), "2025-03-14 14:05:09");
    EXPECT_EQ(q.getColumn("symbol").getString(), "PPL");
    EXPECT_EQ(q.getColumn("vol_change").getInt64(), -500);
    EXPECT_FALSE(q.executeStep());
}

TEST_F(HistoryDb, EmptySnapshotTouchesNothing) {
    save_at(base_time, {});
    // Looks for the folder, not just the file: an empty snapshot must return before anything is
    // created.
    EXPECT_FALSE(std::filesystem::exists(file.parent_path()));
}

TEST_F(HistoryDb, FailedInsertLeavesNothingOfTheSnapshot) {
    // Creates the table, which the trigger below needs, and leaves one row that has to survive the
    // failed save.
    save_at(base_time, {make_row("AAA", 1, "1", 1, "")});
    {
        // Write access has to be asked for, as the default is read-only. The block closes this
        // connection before the next save opens its own.
        SQLite::Database db(file, SQLite::OPEN_READWRITE);
        db.exec(
            "CREATE TRIGGER refuse BEFORE INSERT ON stock_history WHEN NEW.symbol = 'BAD' "
            "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
    // BBB goes in before BAD is refused. ABORT undoes only the statement that failed, so a count
    // of 1 shows that the save rolled its whole transaction back and took BBB with it.
    EXPECT_THROW(save_at(base_time + minutes(5),
                         {make_row("BBB", 1, "1", 1, ""), make_row("BAD", 1, "1", 2, "")}),
                 SQLite::Exception);
    EXPECT_EQ(row_count(), 1);
}

TEST_F(HistoryDb, OlderDatabaseKeepsItsRowsAndGainsTheSeekIndexes) {
    std::filesystem::create_directories(file.parent_path());
    {
        // The table and the two named indexes only, as an earlier version left them.
        SQLite::Database db(file, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        db.exec(
            "CREATE TABLE stock_history (id INTEGER PRIMARY KEY AUTOINCREMENT, snapshot_time "
            "TEXT NOT NULL, symbol TEXT NOT NULL, rank INTEGER, current REAL, change_percent "
            "REAL, volume INTEGER, vol_change INTEGER, status TEXT, score INTEGER, signal TEXT)");
        db.exec("CREATE INDEX idx_stock_history_time ON stock_history (snapshot_time)");
        db.exec("CREATE INDEX idx_stock_history_symbol ON stock_history (symbol)");
        // The price goes from 10 to 11, a gain of 10 %, and both rows lie within the one day
        // before base_time that is asked for below.
        db.exec(
            "INSERT INTO stock_history (snapshot_time, symbol, rank, current, volume, signal) "
            "VALUES ('2025-03-14 10:00:00', 'OLD', 9, 10.0, 100, 'Watch'), "
            "('2025-03-14 12:00:00', 'OLD', 4, 11.0, 300, 'Watch')");
    }
    // This single call has to bring the file up to date and then rank the rows that were in it
    // before.
    const auto items = get_momentum(file, 1, 10, base_time);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].symbol, "OLD");
    EXPECT_EQ(items[0].rank_info, "9 → 4");
    EXPECT_EQ(items[0], reference_momentum(file, 1, 10, base_time)[0]);
    // The query names its indexes, so it cannot run on a file that did not gain them.
    SQLite::Database db(file);
    // Adding the indexes must neither lose nor double the rows.
    EXPECT_EQ(db.execAndGet("SELECT count(*) FROM stock_history").getInt(), 2);
}

// ---------------------------------------------------------------------------------------------
// The ranking on small histories whose result is worked out by hand.

struct timed_row {
    // Rows with the same minute are saved together as one snapshot, in the order listed.
    int minute;  // after base_time
    scan_row row;
};

// One small history with the arguments of the query and the exact list it must give. The limit and
// days are passed on as they stand, so a case can also use a value such as 0.
struct momentum_case {
    const char* name;
    std::vector<timed_row> rows;
    int days;
    int limit;
    std::vector<momentum_item> want;
};

std::vector<momentum_case> momentum_cases() {
    std::vector<momentum_case> cases;
    // Price 10.0 to 10.5 is 5 % and gives 10, volume ratio 2.5 gives 15, rank 40 to 25 gives 15,
    // one "Strong Watch" gives 2 and three "Watch" give 3: 45 in all.
    cases.push_back({"worked example",
                     {{0, make_row("OGDC", 10.0, "1,000,000", 40, "Weak")},
                      {5, make_row("OGDC", 10.1, "1,100,000", 38, "Watch")},
                      {10, make_row("OGDC", 10.2, "1,200,000", 35, "Strong Watch")},
                      {15, make_row("OGDC", 10.3, "1,500,000", 30, "Watch")},
                      {20, make_row("OGDC", 10.4, "2,000,000", 28, "Weak")},
                      {25, make_row("OGDC", 10.5, "2,500,000", 25, "Watch")}},
                     7,
                     10,
                     {{"OGDC", 5.0, 2.5, "40 → 25", 45, 10.5}}});
    cases.push_back({"one snapshot gives nothing",
                     {{0, make_row("AAA", 10, "100", 1, "Strong Watch")},
                      {0, make_row("BBB", 20, "100", 2, "Strong Watch")}},
                     7,
                     10,
                     {}});
    // The gain of 5 % gives 10. The ratio of 4 would give 30 but stops at 25, so the score is 35.
    cases.push_back(
        {"first volume 0 counts as 1",
         {{0, make_row("ZERO", 10, "0", 5, "Weak")}, {5, make_row("ZERO", 10.5, "4", 5, "Weak")}},
         7,
         10,
         {{"ZERO", 5.0, 4.0, "5 → 5", 35, 10.5}}});
    // Equal scores list in byte order of symbol, whatever the order of saving.
    cases.push_back({"tie in byte order",
                     {{0, make_row("ab", 10, "100", 9, "")},
                      {0, make_row("AA", 10, "100", 9, "")},
                      {0, make_row("A-Z", 10, "100", 9, "")},
                      {5, make_row("AB", 11, "100", 9, "")},
                      {5, make_row("AA", 11, "100", 9, "")},
                      {5, make_row("A-Z", 11, "100", 9, "")}},
                     7,
                     10,
                     {{"A-Z", 10.0, 1.0, "9 → 9", 20, 11.0},
                      {"AA", 10.0, 1.0, "9 → 9", 20, 11.0},
                      {"AB", 10.0, 1.0, "9 → 9", 20, 11.0}}});
    // Price 60 is cut to 50, volume 40 to 25, rank 50 to 15, eight "Strong Watch" 16 to 10 and
    // nine "Watch" to 5. The sum of 105 is then cut to 100.
    cases.push_back({"every component at its limit",
                     [] {
                         std::vector<timed_row> rows;
                         rows.push_back({0, make_row("MAX", 10, "1,000", 60, "Watch")});
                         for (int i = 1; i <= 8; ++i) {
                             rows.push_back({i, make_row("MAX", 11, "1", 30, "Strong Watch")});
                         }
                         for (int i = 9; i <= 16; ++i) {
                             rows.push_back({i, make_row("MAX", 11, "1", 30, "Watch")});
                         }
                         rows.push_back({17, make_row("MAX", 13, "5,000", 10, "Weak")});
                         return rows;
                     }(),
                     7,
                     10,
                     {{"MAX", 30.0, 5.0, "60 → 10", 100, 13.0}}});
    // FLAT collects everything but price: 25 for volume, 15 for rank, 10 and 5 for signals. That
    // makes 55, the most a symbol without a gain can reach, and it still falls short of 60.
    cases.push_back({"price not above its first is never listed, whatever else rose",
                     {{0, make_row("FLAT", 10, "100", 50, "Strong Watch")},
                      {1, make_row("FLAT", 10, "10,000", 1, "Strong Watch")},
                      {2, make_row("FLAT", 10, "10,000", 1, "Strong Watch")},
                      {3, make_row("FLAT", 10, "10,000", 1, "Strong Watch")},
                      {4, make_row("FLAT", 10, "10,000", 1, "Strong Watch")},
                      {5, make_row("FLAT", 10, "10,000", 1, "Watch")},
                      {6, make_row("FLAT", 10, "10,000", 1, "Watch")},
                      {7, make_row("FLAT", 10, "10,000", 1, "Watch")},
                      {8, make_row("FLAT", 10, "10,000", 1, "Watch")},
                      {9, make_row("FLAT", 10, "10,000", 1, "Watch")},
                      {0, make_row("DOWN", 10, "100", 50, "")},
                      {9, make_row("DOWN", 9.5, "10,000", 1, "")}},
                     7,
                     10,
                     {}});
    // ZF starts at 0 and ZL ends at -1, so both are dropped. OK stays and shows that dropping them
    // does not end the ranking early: 20 % gives 40.
    cases.push_back({"a price of 0 at either end drops the symbol",
                     {{0, make_row("ZF", 0, "100", 5, "")},
                      {5, make_row("ZF", 12, "100", 5, "")},
                      {0, make_row("ZL", 10, "100", 5, "")},
                      {5, make_row("ZL", -1, "100", 5, "")},
                      {10, make_row("OK", 10, "100", 5, "")},
                      {15, make_row("OK", 12, "100", 5, "")}},
                     7,
                     10,
                     {{"OK", 20.0, 1.0, "5 → 5", 40, 12.0}}});
    // Equal times inside a symbol: the first saved is first, the last saved is last, and the
    // rows between do not matter (a symbol that left the Top rows and came back).
    cases.push_back({"first and last by time then insertion order",
                     {{0, make_row("DUP", 10, "100", 20, "")},
                      {0, make_row("DUP", 50, "100", 1, "")},
                      {30, make_row("DUP", 1, "100", 1, "")},
                      {60, make_row("DUP", 40, "100", 1, "")},
                      {60, make_row("DUP", 11, "200", 10, "")}},
                     7,
                     10,
                     {{"DUP", 10.0, 2.0, "20 → 10", 40, 11.0}}});
    // The scores are 10 for S1, 40 for S2 and 20 for S3, so the one row kept must be chosen by
    // score, not by symbol or order of saving.
    cases.push_back({"limit keeps the best, limit 0 reads as 1",
                     {{0, make_row("S1", 10, "100", 1, "")},
                      {0, make_row("S2", 10, "100", 1, "")},
                      {0, make_row("S3", 10, "100", 1, "")},
                      {5, make_row("S1", 10.5, "100", 1, "")},
                      {5, make_row("S2", 12, "100", 1, "")},
                      {5, make_row("S3", 11, "100", 1, "")}},
                     7,
                     0,
                     {{"S2", 20.0, 1.0, "1 → 1", 40, 12.0}}});
    return cases;
}

TEST_F(HistoryDb, RanksHandWorkedHistories) {
    for (const momentum_case& c : momentum_cases()) {
        // A new folder for every case keeps one history out of the next. The fixture's file is
        // pointed at it because save_at writes there.
        test::temp_folder own;
        file = own / "database" / "psx_history.db";
        // Rows of one minute form one snapshot, saved in the order listed.
        std::vector<int> order;
        for (const auto& r : c.rows) {
            if (std::find(order.begin(), order.end(), r.minute) == order.end()) {
                order.push_back(r.minute);
            }
        }
        // Snapshots are saved from oldest to newest although a case lists its rows by symbol. Rows
        // of one minute keep their listed order, which the cases with equal times rely on.
        std::stable_sort(order.begin(), order.end());
        for (int m : order) {
            std::vector<scan_row> snapshot;
            for (const auto& r : c.rows) {
                if (r.minute == m)
                    snapshot.push_back(r.row);
            }
            save_at(base_time + minutes(m), snapshot);
        }
        const time_point now = base_time + hours(1);
        EXPECT_EQ(get_momentum(file, c.days, c.limit, now), c.want) << c.name;
        // The reference is held to the same hand-worked lists, so that the random test below does
        // not compare with a rule that is wrong itself.
        EXPECT_EQ(reference_momentum(file, c.days, c.limit, now), c.want) << c.name;
    }
}

// The gains are 5, 10, 15, 20 and 25 %, so the scores rise from 10 for S0 to 50 for S4 and the
// best symbol is the one saved last.
TEST_F(HistoryDb, LimitReturnsTheBestInOrder) {
    for (int i = 0; i < 5; ++i) {
        std::string s = "S" + std::to_string(i);
        save_at(base_time, {make_row(s, 10, "100", 1, "")});
        save_at(base_time + minutes(5), {make_row(s, 10 + 0.5 * (i + 1), "100", 1, "")});
    }
    const time_point now = base_time + hours(1);
    std::vector<std::string> got;
    for (const auto& item : get_momentum(file, 7, 3, now))
        got.push_back(item.symbol);
    EXPECT_EQ(got, (std::vector<std::string>{"S4", "S3", "S2"}));
    // A negative limit reads as 1, and one above the number of symbols returns them all.
    EXPECT_EQ(get_momentum(file, 7, -4, now).size(), 1u);
    EXPECT_EQ(get_momentum(file, 7, 100, now).size(), 5u);
}

// Three rows of one symbol make the edge visible in the gain itself: which row counts as the first
// decides whether the result is 20 % or 1100 %.
TEST_F(HistoryDb, WindowStartsExactlyDaysAgoAndAtLeastOneDay) {
    const time_point now = base_time + hours(24);  // 2025-03-15 14:05:09
    // The row stamped at the window start counts: a gain 10 -> 11 -> 12 starting there.
    save_at(base_time - seconds(1), {make_row("EDGE", 1, "100", 1, "")});
    save_at(base_time, {make_row("EDGE", 10, "100", 1, "")});
    save_at(base_time + hours(2), {make_row("EDGE", 12, "100", 1, "")});
    // For a window that reaches back before year 1 the start is empty text. It sorts before every
    // stamp, so the same comparison in SQL then lets all rows through.
    const std::pair<int, const char*> starts[] = {
        {1, "2025-03-14 14:05:09"},
        {366, "2024-03-14 14:05:09"},  // back across a leap day
        {739'000, "0001-11-21 14:05:09"},
        // Further back than year 1: every stored time is in the window.
        {800'000, ""},
        {std::numeric_limits<int>::max(), ""},
    };
    for (const auto& [days, start] : starts) {
        EXPECT_EQ(window_start(days, now), start) << days;
    }
    // 0 and -3 days read as 1, so all three windows start on the row with price 10: (12 - 10) / 10
    // is 20 %.
    for (int days : {1, 0, -3}) {
        auto items = get_momentum(file, days, 10, now);
        ASSERT_EQ(items.size(), 1u) << days;
        EXPECT_EQ(items[0].price_gain, 20.0) << days;
    }
    // Two days reach back to the row one second earlier, whose price 1 makes the gain 1100 %.
    for (int days : {2, std::numeric_limits<int>::max()}) {
        auto wider = get_momentum(file, days, 10, now);
        ASSERT_EQ(wider.size(), 1u) << days;
        EXPECT_EQ(wider[0].price_gain, 1100.0) << days;
    }
}

// Each case prepares its own damage. make gets the path of the database file, not of its folder,
// and is a plain function pointer, so the lambdas used for it cannot capture anything.
struct broken_store {
    const char* name;
    void (*make)(const std::filesystem::path& file);
};

TEST_F(HistoryDb, BrokenStoreFailsEverySaveAndQuery) {
    const broken_store cases[] = {
        {"file that is not a database",
         [](const std::filesystem::path& f) {
             std::filesystem::create_directories(f.parent_path());
             // The file must have content: SQLite takes a file of zero length for a new, empty
             // database and would simply fill it.
             test::write_file(f, std::string(4096, 'x'));
         }},
        {"regular file where the folder must be",
         [](const std::filesystem::path& f) { test::write_file(f.parent_path(), "not a folder"); }},
    };

    for (const auto& c : cases) {
        test::temp_folder own;
        const auto f = own / "database" / "psx_history.db";
        c.make(f);
        EXPECT_ANY_THROW(save_history_snapshot(f, {make_row("A", 1, "1", 1, "")}, base_time))
            << c.name;
        EXPECT_ANY_THROW(get_momentum(f, 7, 10, base_time)) << c.name;
        // Reported, not repaired: a second attempt fails the same way.
        EXPECT_ANY_THROW(get_momentum(f, 7, 10, base_time)) << c.name;
    }
}

// Narrower than the test above: a folder that cannot be made has to arrive as the application's
// own error type, not as an SQLite exception.
TEST_F(HistoryDb, FileWhereTheFolderMustBeIsAFolderError) {
    test::write_file(file.parent_path(), "not a folder");
    EXPECT_THROW(get_connection(file), app_paths::folder_error);
}

TEST_F(HistoryDb, NotADatabaseErrorTextNamesTheCause) {
    std::filesystem::create_directories(file.parent_path());
    test::write_file(file, std::string(4096, 'x'));
    try {
        get_momentum(file, 7, 10, base_time);
        // Reached only if the call does not throw; without it a query that wrongly succeeded would
        // pass the test.
        FAIL() << "no error";
    } catch (const std::exception& e) {
        EXPECT_NE(std::string(e.what()).find("not a database"), std::string::npos) << e.what();
    }
}

// Uses the overloads without a path. The expected file lies under temp, so the fixture's temporary
// folder has to stand in for the user data root before the first save.
TEST_F(HistoryDb, DefaultsToTheFileInTheUserDataRoot) {
    save_history_snapshot({make_row("AAA", 10, "100", 1, "")}, base_time);
    save_history_snapshot({make_row("AAA", 11, "100", 1, "")}, base_time + minutes(5));
    EXPECT_TRUE(std::filesystem::is_regular_file(temp.path() / "Vantrell" / "Tickmere" /
                                                 "database" / "psx_history.db"));
    EXPECT_EQ(get_momentum(7, 10, base_time + hours(1)).size(), 1u);
}

// ---------------------------------------------------------------------------------------------
// Random histories: the seek-based ranking must give exactly what the plain rule gives.

TEST_F(HistoryDb, MatchesThePlainRuleOnRandomHistories) {
    // The fixed seed gives the same histories on every run of a build, so a reported mismatch can
    // be reproduced.
    std::mt19937 rng(20250314);
    // Chosen to strain the grouping: lower case, outer spaces, a symbol that is the beginning of
    // another (B and BA) and one with a hyphen.
    const std::vector<std::string> symbols = {"AAA", "aab", " AAC ", "B", "BA", "HUBC", "Z-1"};
    // 0 and -1 are there so that some symbols start or end on a price that drops them.
    const std::vector<double> prices = {0, -1, 9.5, 10, 10.5, 11, 12, 13.3};
    const std::vector<std::string> volumes = {"0", "1", "1,000", "2,500", "10,000", "abc", ""};
    const std::vector<std::string> signals = {"Strong Watch", "Watch", "Weak", "watch", ""};
    auto pick = [&](const auto& v) { return v[rng() % v.size()]; };
    // There are 25 * 5 * 3 = 375 comparisons; this counts those in which the expected list has at
    // least one item.
    int compared_non_empty = 0;
    for (int history = 0; history < 25; ++history) {
        test::temp_folder own;
        file = own / "database" / "psx_history.db";
        const int snapshots = 5 + static_cast<int>(rng() % 40);
        // The times are drawn at random, so snapshots are not saved in time order and a ranking
        // that took the id for the time would fail.
        for (int s = 0; s < snapshots; ++s) {
            // Whole hours over ten days; repeats give equal times inside a symbol.
            time_point t = base_time + hours(rng() % 240);
            std::vector<scan_row> rows;
            // With up to six rows from seven symbols, one symbol can also occur twice within a
            // snapshot.
            const int n = 1 + static_cast<int>(rng() % 6);
            for (int i = 0; i < n; ++i) {
                rows.push_back(make_row(pick(symbols), pick(prices), pick(volumes),
                                        1 + static_cast<int>(rng() % 60), pick(signals)));
            }
            save_at(t, rows);
        }
        {
            // Values other programs may have left: text, NULL, real volumes, blob symbols.
            SQLite::Database db(file, SQLite::OPEN_READWRITE);
            // The column types convert '7' and '10.5' to numbers, while '1,200' and 'x' stay text
            // and have to go through the text reading. Blobs are stored as they are, so the blob
            // symbol forms a group of its own and the blob signal must not count.
            db.exec(
                "INSERT INTO stock_history (snapshot_time, symbol, rank, current, volume, "
                "signal) VALUES "
                "('2025-03-15 14:05:09', 'ODD', '7', '10.5', '1,200', 'Watch'), "
                "('2025-03-16 14:05:09', 'ODD', NULL, 'x', 1500.7, NULL), "
                "('2025-03-17 14:05:09', 'ODD', 2.9, 12, NULL, 'Strong Watch'), "
                "('2025-03-15 14:05:09', X'414141', 3, 10, 10, 'Watch'), "
                "('2025-03-18 14:05:09', X'414141', 1, 11, 20, X'5761746368')");
        }
        // 0 days reads as 1, and 30 reaches back past the oldest row. The limits cover a single
        // item, a cut list and more than there are symbols.
        for (int days : {0, 1, 3, 7, 30}) {
            for (int limit : {1, 3, 100}) {
                // The query time can lie before some of the rows. Neither ranking has an upper end
                // to its window, so those later rows count in both.
                const time_point now = base_time + hours(rng() % 260);
                auto want = reference_momentum(file, days, limit, now);
                if (!want.empty())
                    ++compared_non_empty;
                // Stops at the first mismatch, as later comparisons on the same history would
                // mostly repeat it.
                ASSERT_EQ(get_momentum(file, days, limit, now), want)
                    << "history " << history << " days " << days << " limit " << limit;
            }
        }
    }
    // The histories must actually produce rankings, or the comparison proves nothing.
    EXPECT_GT(compared_non_empty, 100);
}

}  // namespace
}  // namespace tickmere::history_db

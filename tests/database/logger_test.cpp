/*
 * Pins the daily CSV log byte for byte: hand-built rows go through logger::save_market_snapshot,
 * and the resulting file is read back and compared as one string. breakout_row and plain_row feed
 * BREAKOUT_LINE and PLAIN_LINE, so a change to a row or to the column order needs the matching
 * change in its expected line. The tests that write files create a temp_folder before they ask for
 * a log path. Later tests cover appending, the change of day, a file cut mid-record, errors and
 * the quoting of single fields.
 */
#include "database/logger.h"

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "support/row_texts.h"
#include "support/test_support.h"

namespace tickmere {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

#ifdef _WIN32
// Ends a record only; the line break inside the quoted reason in BREAKOUT_LINE stays a bare \n on
// every platform.
const std::string NL = "\r\n";
#else
const std::string NL = "\n";
#endif

// Three values take two columns each, once as display text and once raw or in long form: the
// percent move, the distance and the breakout state.
const std::string HEADER =
    "Time,Rank,Symbol,Current,Change %,% Move,Percent Move,Volume,Vol Change,Status,52W High,"
    "Distance %,Distance Value,Breakout,Breakout Full,Volume Surge,Score,Signal,Reason,Rank Info" +
    NL;

// The non-zero last field must not show in the log: at(15, 14, 5, 9) is logged as 14:05:09.
time_point at(int day, int hour, int minute, int second) {
    return from_local(local_fields{2025, 1, day, hour, minute, second, 250000});
}

scan_row breakout_row() {
    scan_row r;
    r.rank = 1;
    r.symbol = "OGDC";
    // The sum is not exactly 0.3 as a double, so the expected 0.30000000000000004 fails if the log
    // rounds prices.
    r.current = 0.1 + 0.2;
    r.change_percent = 100.0;
    r.percent_move = 2e-05;  // shown +0.00%, logged in exponent form
    r.volume = 500000;
    r.vol_change = 0;
    test_support::set_status(r, "UP 37→34→32");
    r.high_52w = 1250.5;
    // Logged with a thousands separator and two decimals, and the comma then forces quotes:
    // "1,250.50".
    r.distance = 0.85;
    r.breakout = breakout_52week::week52_state::breakout;
    r.volume_surge = true;
    r.score = 95;
    r.signal = scan_rules::signal_kind::strong_watch;
    // The inner quotes are doubled and the line break is kept, so this one record spans two lines
    // of the file.
    r.reason = "Said \"go\"\nnow";
    r.rank_info = "#37 → #1";
    return r;
}

// Fields left unset here pin the placeholders: - for status, -- for the high and the distance
// text, 0.0 for the raw distance, False for the surge and empty text for the rest.
scan_row plain_row() {
    scan_row r;
    r.rank = 2;
    r.symbol = "PPL";
    r.current = 64.6;
    r.change_percent = -0.5;
    r.percent_move = -0.5;
    r.volume = 999;
    r.vol_change = -1000;
    r.score = -3;
    return r;
}

const std::string BREAKOUT_LINE =
    "14:05:09,1,OGDC,0.30000000000000004,100.0,+0.00%,2e-05,\"500,000\",+0,UP 37→34→32,"
    "\"1,250.50\",+0.85%,0.85,BREAKOUT,NEW 52W BREAKOUT,True,95,Strong Watch,"
    "\"Said \"\"go\"\"\nnow\",#37 → #1" +
    NL;
const std::string PLAIN_LINE =
    "14:05:09,2,PPL,64.6,-0.5,-0.50%,-0.5,999,\"-1,000\",-,--,--,0.0,,,False,-3,,," + NL;

fs::path log_file(const char* date) {
    return app_paths::log_folder() / (std::string(date) + ".csv");
}

TEST(DailyLog, FirstSaveWritesTheColumnLineThenTheRowsExactly) {
    test::temp_folder tmp;
    logger::save_market_snapshot({breakout_row(), plain_row()}, at(15, 14, 5, 9));
    EXPECT_EQ(read_file(log_file("2025-01-15")), HEADER + BREAKOUT_LINE + PLAIN_LINE);
}

TEST(DailyLog, LaterSavesAppendAndMidnightStartsANewFile) {
    test::temp_folder tmp;
    logger::save_market_snapshot({plain_row()}, at(15, 14, 5, 9));
    logger::save_market_snapshot({plain_row()}, at(15, 23, 59, 59));
    logger::save_market_snapshot({plain_row()}, at(16, 0, 0, 1));

    auto late = PLAIN_LINE;
    // The time fills the first 8 characters of a line, so replacing them gives the same row at
    // another time.
    late.replace(0, 8, "23:59:59");
    auto after = PLAIN_LINE;
    after.replace(0, 8, "00:00:01");
    EXPECT_EQ(read_file(log_file("2025-01-15")), HEADER + PLAIN_LINE + late);
    EXPECT_EQ(read_file(log_file("2025-01-16")), HEADER + after);
}

TEST(DailyLog, AnEmptyListWritesNothingAndAnEmptyFileGetsNoColumnLine) {
    test::temp_folder tmp;
    logger::save_market_snapshot({}, at(15, 14, 5, 9));
    EXPECT_FALSE(fs::exists(app_paths::log_folder()));

    // An existing file of zero length is not treated as new: the row is appended without the
    // column line.
    write_file(log_file("2025-01-15"), "");
    logger::save_market_snapshot({}, at(15, 14, 5, 9));
    logger::save_market_snapshot({plain_row()}, at(15, 14, 5, 9));
    EXPECT_EQ(read_file(log_file("2025-01-15")), PLAIN_LINE);
}

// A writer killed mid-append leaves part of a record; the next append starts on a line of its
// own instead of gluing its first record to that part.
TEST(DailyLog, AFileCutMidLineIsCutBackToItsLastWholeLineBeforeTheAppend) {
    const std::string long_tail(5000, 'x');  // farther back than one read of the tail
    struct cut_case {
        const char* name;
        std::string before;
        std::string after;  // what the file holds after one append of PLAIN_LINE
    };
    // A cut inside the column line leaves no whole line, so the file shrinks to nothing and the
    // column line is written again, unlike a file that was empty from the start.
    const cut_case cases[] = {
        {"part of a record", HEADER + PLAIN_LINE + "14:05:09,3,SY",
         HEADER + PLAIN_LINE + PLAIN_LINE},
        {"a long part", HEADER + PLAIN_LINE + long_tail, HEADER + PLAIN_LINE + PLAIN_LINE},
        {"part of the column line", HEADER.substr(0, 20), HEADER + PLAIN_LINE},
        {"whole lines stay", HEADER + PLAIN_LINE, HEADER + PLAIN_LINE + PLAIN_LINE},
    };
    for (const auto& c : cases) {
        test::temp_folder tmp;
        fs::create_directories(app_paths::log_folder());
        write_file(log_file("2025-01-15"), c.before);
        logger::save_market_snapshot({plain_row()}, at(15, 14, 5, 9));
        EXPECT_EQ(read_file(log_file("2025-01-15")), c.after) << c.name;
    }
}

TEST(DailyLog, FailuresPassToTheCaller) {
    {
        test::temp_folder tmp;
        write_file(app_paths::log_folder(), "a file where the folder must be");
        EXPECT_THROW(logger::save_market_snapshot({plain_row()}, at(15, 14, 5, 9)),
                     app_paths::folder_error);
    }
    {
        test::temp_folder tmp;
        // A directory under the log file's own name makes the file impossible to open while the
        // log folder itself is fine.
        fs::create_directories(log_file("2025-01-15"));
        try {
            logger::save_market_snapshot({plain_row()}, at(15, 14, 5, 9));
            // Reached only when nothing was thrown; the try block is used instead of EXPECT_THROW
            // because the message must name the file.
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& e) {
            EXPECT_NE(std::string(e.what()).find("2025-01-15.csv"), std::string::npos) << e.what();
        }
    }
}

TEST(DailyLog, CsvFieldQuotesOnlyWhereNeeded) {
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"+0", "+0"},
        {"a b;c'", "a b;c'"},
        {"500,000", "\"500,000\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"line\rend", "\"line\rend\""},
        {"line\nend", "\"line\nend\""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(logger::csv_field(in), out) << in;
    }
}

}  // namespace
}  // namespace tickmere

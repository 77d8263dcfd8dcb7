/*
 * Pins down the rules that turn a price and a stored 52-week high into a status, a distance in
 * percent and the texts shown for them. The tests go from reading a number out of text, through
 * classifying one price, to looking a symbol up in a map and formatting the result. Most of the
 * cases sit on borders, where a change in rounding, tolerance or order of checks would first show.
 */
#include "scanner/breakout_52week.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/text_format.h"

namespace tickmere::breakout_52week {
namespace {

struct clean_case {
    std::string text;
    double expected;
};

TEST(Breakout52WeekCleanNumber, ReadsTheFirstNumberOfAText) {
    // Commas are dropped before the search, so "1,250.50" is one number and not 1 followed by
    // 250.50. Text without digits gives 0.0 and no error, so a caller cannot tell it from a real
    // zero.
    const clean_case cases[] = {
        {"Rs.64.60", 64.6},
        {"1,250.50", 1250.5},
        {"RS.1,000", 1000.0},
        {"Rs 77", 77.0},
        {"Rs.-5", -5.0},
        {"no digits here", 0.0},
        {"", 0.0},
        {".5", 5.0},       // a number must begin with a digit
        {"12.5.3", 12.5},  // only the first number counts
        {"12.", 12.0},     // a dot needs digits after it
        {"--7", -7.0},
        {"- 7", 7.0},  // a minus sign must touch its digits
        {"\xC2\xA0 42.25 \xC2\xA0", 42.25},
        {"range 10.5 - 20.75", 10.5},
        {"rs.9", 9.0},  // a lower-case "rs" is not a currency mark, but the number is still found
    };
    for (const auto& c : cases) {
        // Exact comparison of doubles is intended: the result must be the same double as the
        // literal.
        EXPECT_EQ(clean_number(c.text), c.expected) << c.text;
    }
}

// A number is treated as if it were first written as text, which is why very large and very small
// values do not survive.
TEST(Breakout52WeekCleanNumber, ANumberComesBackUnchanged) {
    for (double v : {64.6, 1250.5, -5.0, 0.0, 123456.789}) {
        EXPECT_EQ(clean_number(v), v);
    }
    EXPECT_EQ(clean_number(std::nan("")), 0.0);
    // Outside the plain decimal range a number's text has an exponent, and only its leading
    // digits form the first number.
    EXPECT_EQ(clean_number(1e16), 1.0);
    // The text is 2.5e-05, so reading stops before the exponent.
    EXPECT_EQ(clean_number(2.5e-5), 2.5);
    // Still written as 0.0001, without an exponent, and so read back whole.
    EXPECT_EQ(clean_number(1e-4), 1e-4);
    // The largest double below 1e16, and so the last one on the plain side of that limit.
    EXPECT_EQ(clean_number(9999999999999998.0), 9999999999999998.0);
}

// The sign of zero has its own field because -0.0 == 0.0 holds, so comparing the distances cannot
// tell the two apart.
struct status_case {
    double price;
    double high;
    double near_percent;
    std::string_view status;
    double distance;
    bool negative_zero;
    const char* note;
};

TEST(Breakout52WeekStatus, ClassifiesAPriceAgainstItsHigh) {
    // The status comes from the exact distance, the reported one is rounded to two decimals. At
    // 98.996 the distance is -1.004: it is reported as -1.0 but lies outside a band of 1 percent.
    // Ties go to the even digit, so 0.125 gives 0.12 and 0.375 gives 0.38, while 102.675 is stored
    // slightly low and gives 2.67.
    const status_case cases[] = {
        {100.0, 100.0, 1.0, STATUS_AT_HIGH, 0.0, false, "equal"},
        {99.9995, 100.0, 1.0, STATUS_AT_HIGH, -0.0, true, "0.0005 below is still at the high"},
        {99.999, 100.0, 1.0, STATUS_NEAR_HIGH, -0.0, true,
         "0.001 below is not below the tolerance"},
        {100.0001, 100.0, 1.0, STATUS_NEW_BREAKOUT, 0.0, false, "any amount above"},
        {120.0, 100.0, 1.0, STATUS_NEW_BREAKOUT, 20.0, false, "far above"},
        {98.996, 100.0, 1.0, STATUS_BELOW_HIGH, -1.0, false, "shows -1.00 but is beyond the band"},
        {198.0, 200.0, 1.0, STATUS_NEAR_HIGH, -1.0, false, "exactly on the band edge"},
        {1.98, 2.0, 1.0, STATUS_BELOW_HIGH, -1.0, false, "a hair beyond the band in doubles"},
        {99.5, 100.0, 1.0, STATUS_NEAR_HIGH, -0.5, false, "inside the band"},
        {97.0, 100.0, 3.0, STATUS_NEAR_HIGH, -3.0, false, "a wider band"},
        {97.0, 100.0, 1.0, STATUS_BELOW_HIGH, -3.0, false, "default band"},
        {100.125, 100.0, 1.0, STATUS_NEW_BREAKOUT, 0.12, false, "a tie rounds to even"},
        {100.375, 100.0, 1.0, STATUS_NEW_BREAKOUT, 0.38, false, "a tie rounds to even"},
        {102.675, 100.0, 1.0, STATUS_NEW_BREAKOUT, 2.67, false, "just below the tie"},
        {0.0, 100.0, 1.0, STATUS_NO_DATA, 0.0, false, "no price"},
        {-3.0, 100.0, 1.0, STATUS_NO_DATA, 0.0, false, "negative price"},
        {50.0, 0.0, 1.0, STATUS_NO_DATA, 0.0, false, "no high"},
        {50.0, -10.0, 1.0, STATUS_NO_DATA, 0.0, false, "negative high"},
    };
    for (const auto& c : cases) {
        const breakout_result r = calculate_breakout_status(c.price, c.high, c.near_percent);
        EXPECT_EQ(full_text(r.state), c.status) << c.note;
        EXPECT_EQ(r.distance_percent, c.distance) << c.note;
        // A small negative distance rounded to zero keeps its minus sign, which later decides
        // between "-0.00%" and "+0.00%".
        EXPECT_EQ(std::signbit(r.distance_percent), c.negative_zero || c.distance < 0) << c.note;
        // Being at the high counts as a breakout; being near it does not.
        EXPECT_EQ(r.is_breakout, c.status == STATUS_NEW_BREAKOUT || c.status == STATUS_AT_HIGH)
            << c.note;
    }
    // Leaves out the band, so this checks that the default one takes in a price half a percent
    // below the high.
    EXPECT_EQ(full_text(calculate_breakout_status(99.5, 100.0).state), STATUS_NEAR_HIGH);
}

// The no-data status has no short form of its own and comes back unchanged.
TEST(Breakout52WeekStatus, ShortStatusFollowsTheFullOne) {
    EXPECT_EQ(short_status(STATUS_NEW_BREAKOUT), SHORT_BREAKOUT);
    EXPECT_EQ(short_status(STATUS_AT_HIGH), SHORT_AT_HIGH);
    EXPECT_EQ(short_status(STATUS_NEAR_HIGH), SHORT_NEAR);
    EXPECT_EQ(short_status(STATUS_BELOW_HIGH), SHORT_BELOW);
    EXPECT_EQ(short_status(STATUS_NO_DATA), STATUS_NO_DATA);
}

struct display_case {
    const char* symbol;
    double price;
    std::string high_text;
    std::string distance_text;
    double distance;
    std::string_view full;
    std::string_view short_form;
    bool is_breakout;
};

// Covers the lookup and the texts together: a symbol without a usable record must show "--" twice
// and never count as a breakout, however high the price.
TEST(Breakout52WeekDisplay, ReadsTheMapUnderTheUpperCaseSymbol) {
    week52_map map;
    map.set(week52_record{"HUBC", 90.0, 1250.5, "2025-01-15T10:23:45", "OK"});
    map.set(week52_record{"OGDC", 80.0, 100.0, "2025-01-15T10:23:45", "MANUAL"});
    // The high is the text "250", so this is no record. NOLO below has a good numeric high but
    // lacks the low, and is refused as a whole too.
    map.set("BADX", json::parse(R"({"symbol":"BADX","week_low":1,"week_high":"250"})"));
    map.set("NOHI", json::parse(R"({"symbol":"NOHI","week_low":1})"));
    map.set("NOLO", json::parse(R"({"symbol":"NOLO","week_high":250})"));
    map.set("TEXT", json("just text"));
    // A well-formed record whose high is zero; it is shown just like a missing one.
    map.set(week52_record{"ZERO", 0.0, 0.0, "", "OK"});
    // A member set again is read as it now stands, well formed or not.
    map.set(week52_record{"GONE", 90.0, 100.0, "", "OK"});
    // Replaces a good record with plain text, and BACK goes the other way. A map that kept its
    // first reading of a member would fail one of the two.
    map.set("GONE", json("no longer a record"));
    map.set("BACK", json::parse(R"({"week_low":1})"));
    map.set(week52_record{"BACK", 40.0, 50.0, "", "OK"});

    // For HUBC, 1260 is 9.5 above 1250.5, or 0.7597 percent, shown as +0.76%. A price of 0 with a
    // known high still shows "+0.00%"; the dashes are kept for a missing high.
    const display_case cases[] = {
        {"HUBC", 1260.0, "1,250.50", "+0.76%", 0.76, STATUS_NEW_BREAKOUT, SHORT_BREAKOUT, true},
        {"hubc", 1250.5, "1,250.50", "+0.00%", 0.0, STATUS_AT_HIGH, SHORT_AT_HIGH, true},
        {"OGDC", 99.9995, "100.00", "-0.00%", -0.0, STATUS_AT_HIGH, SHORT_AT_HIGH, true},
        {"OGDC", 99.15, "100.00", "-0.85%", -0.85, STATUS_NEAR_HIGH, SHORT_NEAR, false},
        {"OGDC", 96.9, "100.00", "-3.10%", -3.1, STATUS_BELOW_HIGH, SHORT_BELOW, false},
        // A high with no price: the high is shown, the status is no data.
        {"OGDC", 0.0, "100.00", "+0.00%", 0.0, STATUS_NO_DATA, STATUS_NO_DATA, false},
        {"MISSING", 50.0, "--", "--", 0.0, STATUS_NO_DATA, STATUS_NO_DATA, false},
        {"BADX", 300.0, "--", "--", 0.0, STATUS_NO_DATA, STATUS_NO_DATA, false},
        {"NOHI", 300.0, "--", "--", 0.0, STATUS_NO_DATA, STATUS_NO_DATA, false},
        {"NOLO", 300.0, "--", "--", 0.0, STATUS_NO_DATA, STATUS_NO_DATA, false},
        {"TEXT", 300.0, "--", "--", 0.0, STATUS_NO_DATA, STATUS_NO_DATA, false},
        {"ZERO", 300.0, "--", "--", 0.0, STATUS_NO_DATA, STATUS_NO_DATA, false},
        {"GONE", 300.0, "--", "--", 0.0, STATUS_NO_DATA, STATUS_NO_DATA, false},
        {"BACK", 50.2, "50.00", "+0.40%", 0.4, STATUS_NEW_BREAKOUT, SHORT_BREAKOUT, true},
    };
    for (const auto& c : cases) {
        // The scan looks every symbol up in upper case.
        const week52_standing d =
            get_52week_standing(map, text_format::upper(std::string(c.symbol)), c.price);
        const std::string note = std::string(c.symbol) + " at " + std::to_string(c.price);
        EXPECT_EQ(high_text(d), c.high_text) << note;
        EXPECT_EQ(distance_text(d), c.distance_text) << note;
        // This accepts either sign of zero; for the 99.9995 row the sign is caught by the "-0.00%"
        // text above.
        EXPECT_EQ(d.distance, c.distance) << note;
        EXPECT_EQ(full_text(d.state), c.full) << note;
        EXPECT_EQ(short_text(d.state), c.short_form) << note;
        EXPECT_EQ(d.is_breakout, c.is_breakout) << note;
    }
}

}  // namespace
}  // namespace tickmere::breakout_52week

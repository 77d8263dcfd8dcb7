/*
 * Runs tables of texts through clean_volume, clean_change_percent and clean_price and compares
 * each result exactly with the number expected. A text that is not wholly a number of the accepted
 * form gives 0 and no error, so the result alone does not tell a real zero from an unreadable
 * text. The cleaners differ in what they drop first, which is why the same text can be a number
 * for one and 0 for another.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/scan_engine.h"

namespace tickmere {
namespace {

struct volume_case {
    std::string text;
    std::int64_t expected;
};

TEST(ScanCleaners, VolumeReadsAWholeNumberWithThousandsSeparators) {
    // The no-break spaces around 700 must be trimmed like plain ones. That literal is in two
    // pieces because a hex escape takes every hex digit that follows, so "\xA0700" would be read
    // as one escape. Spaces inside the number, as in "1 000", are not dropped.
    const volume_case cases[] = {
        {"1,250", 1250},
        {"12,345,678", 12345678},
        {"  2,000 ", 2000},
        {"\xC2\xA0"
         "700\xC2\xA0",
         700},
        {"+1,250", 1250},
        {"-", 0},  // the portal's dash for no trades
        {"--", 0},
        {"", 0},
        {"n/a", 0},
        {"12.5", 0},  // not a whole number
        {"1 000", 0},
        {"99999999999999999999", 0},  // does not fit
    };
    // The brackets in the message make leading and trailing spaces visible when a case fails.
    for (const auto& c : cases) {
        EXPECT_EQ(clean_volume(c.text), c.expected) << "[" << c.text << "]";
    }
}

struct decimal_case {
    std::string text;
    double expected;
};

// "nan" and "inf" forms are not decimal numbers, though the standard library's reader takes them;
// as a NaN they would break every sort on the column.
TEST(ScanCleaners, ChangePercentDropsSignsAndPercentButNotCommas) {
    // A comma makes the text unreadable here, so "1,234.5" gives 0. In "+-1.25%" the plus is
    // dropped and the minus still counts.
    const decimal_case cases[] = {
        {"+1.5%", 1.5},     {"-2.25%", -2.25}, {" 3 % ", 3.0},  {"0.00%", 0.0}, {"1,234.5", 0.0},
        {"", 0.0},          {"abc", 0.0},      {"-", 0.0},      {"%", 0.0},     {"4.5x", 0.0},
        {"+-1.25%", -1.25}, {"-.5%", -0.5},    {"+1e2", 100.0}, {"nan", 0.0},   {"nAn", 0.0},
        {"-nan", 0.0},      {"+nan%", 0.0},    {"inf", 0.0},    {"-inf", 0.0},  {"infinity", 0.0},
        {"+INF%", 0.0},     {"nan(1)", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_change_percent(c.text), c.expected) << "[" << c.text << "]";
    }
    // Values that are numbers already come back unchanged, sign included.
    for (double v : {2.5, -0.75, 0.0}) {
        EXPECT_EQ(clean_change_percent(v), v);
    }
}

TEST(ScanCleaners, PriceDropsThousandsSeparators) {
    // Commas are dropped but a percent sign is not, the reverse of the change cleaner: "5%" gives
    // 0 here.
    const decimal_case cases[] = {
        {"1,234.50", 1234.5}, {" 64.6 ", 64.6},
        {"+5", 5.0},          {"-3.5", -3.5},
        {"Rs.5", 0.0},        {"", 0.0},
        {"-", 0.0},           {"12abc", 0.0},
        {"5%", 0.0},          {" 1,234.50 ", 1234.5},
        {"nan", 0.0},         {"nAn", 0.0},
        {"-nan", 0.0},        {"+nan%", 0.0},
        {"inf", 0.0},         {"-inf", 0.0},
        {"infinity", 0.0},    {"+INF%", 0.0},
        {"nan(1)", 0.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(clean_price(c.text), c.expected) << "[" << c.text << "]";
    }
    EXPECT_EQ(clean_price(64.6), 64.6);
}

}  // namespace
}  // namespace tickmere

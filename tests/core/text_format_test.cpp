#include "core/text_format.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace tf = tickmere::text_format;

namespace {

struct number_case {
    double value;
    const char* shortest;
    const char* fixed2;
    const char* percent;
    const char* thousands2;
};

// Values chosen where a naive printf/stream form goes wrong.
const number_case number_cases[] = {
    {0.1 + 0.2, "0.30000000000000004", "0.30", "+0.30%", "0.30"},
    {1e16, "1e+16", "10000000000000000.00", "+10000000000000000.00%", "10,000,000,000,000,000.00"},
    {1e15, "1000000000000000.0", "1000000000000000.00", "+1000000000000000.00%",
     "1,000,000,000,000,000.00"},
    {2e-05, "2e-05", "0.00", "+0.00%", "0.00"},
    {0.0001, "0.0001", "0.00", "+0.00%", "0.00"},
    {100.0, "100.0", "100.00", "+100.00%", "100.00"},
    {64.6, "64.6", "64.60", "+64.60%", "64.60"},
    {-0.0005, "-0.0005", "-0.00", "-0.00%", "-0.00"},
    {1234567.0, "1234567.0", "1234567.00", "+1234567.00%", "1,234,567.00"},
    {-12500.0, "-12500.0", "-12500.00", "-12500.00%", "-12,500.00"},
    {0.0, "0.0", "0.00", "+0.00%", "0.00"},
    {-0.0, "-0.0", "-0.00", "-0.00%", "-0.00"},
    {0.125, "0.125", "0.12", "+0.12%", "0.12"},
    {0.375, "0.375", "0.38", "+0.38%", "0.38"},
    {2.675, "2.675", "2.67", "+2.67%", "2.67"},
    {1250.5, "1250.5", "1250.50", "+1250.50%", "1,250.50"},
    {-1.5e-07, "-1.5e-07", "-0.00", "-0.00%", "-0.00"},
    {999.995, "999.995", "1000.00", "+1000.00%", "1,000.00"},  // stored just above: carries
};

TEST(TextFormat, NumberForms) {
    for (const auto& c : number_cases) {
        SCOPED_TRACE(c.shortest);
        EXPECT_EQ(tf::shortest(c.value), c.shortest);
        EXPECT_EQ(tf::fixed2(c.value), c.fixed2);
        EXPECT_EQ(tf::signed_percent(c.value), c.percent);
        EXPECT_EQ(tf::thousands2(c.value), c.thousands2);
    }
}

TEST(TextFormat, Round2IsCorrectRoundingOfTheExactDouble) {
    EXPECT_EQ(tf::round2(0.125), 0.12);
    EXPECT_EQ(tf::round2(0.375), 0.38);
    EXPECT_EQ(tf::round2(2.675), 2.67);
    EXPECT_EQ(tf::round2(-1.005), -1.0);  // -1.005 is stored just above -1.005
    double neg_zero = tf::round2(-0.0005);
    EXPECT_EQ(neg_zero, 0.0);
    EXPECT_TRUE(std::signbit(neg_zero));
    EXPECT_TRUE(std::isnan(tf::round2(std::numeric_limits<double>::quiet_NaN())));
}

// round2 must be the double its two-decimal text reads as, for every double: the same bits
// (so -0.0 stays -0.0) over ties, neighbours of every cent, both ends of every range it treats
// differently, and a spread of bit patterns.
TEST(TextFormat, Round2IsTheDoubleItsTwoDecimalTextReadsAs) {
    auto text_read = [](double v) {
        const std::string text = tf::fixed2(v);
        double out = 0.0;
        std::from_chars(text.data(), text.data() + text.size(), out);
        return out;
    };
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.005,
                                  0.015,
                                  0.125,
                                  2.675,
                                  1.005,
                                  0x1p-10,
                                  std::nextafter(0x1p-10, 0.0),
                                  0x1p44,
                                  std::nextafter(0x1p44, 0.0),
                                  0x1p44 + 0.5,
                                  4503599627370495.5,
                                  1e15,
                                  1e300,
                                  std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  1e-7};
    // Exact ties: odd multiples of 1/8 and 1/4 put 100v exactly on a half.
    for (int k = -4001; k <= 4001; k += 2) {
        values.push_back(k / 8.0);
        values.push_back(k / 200.0);
    }
    // Every cent's half-way point and its neighbours, from small fractions to large prices.
    for (double scale : {1.0, 1e3, 1e6, 1e9, 1e12}) {
        for (int c = 0; c < 2000; ++c) {
            const double mid = (c + 0.5) / 100.0 * scale;
            values.push_back(mid);
            values.push_back(std::nextafter(mid, 0.0));
            values.push_back(std::nextafter(mid, 1e300));
        }
    }
    std::mt19937_64 random(31);
    for (int i = 0; i < 200'000; ++i) {
        // Bit patterns whose exponent lies from about 2^-40 to 2^60, and plain percentages.
        const std::uint64_t exponent = 983 + random() % 100;
        values.push_back(std::bit_cast<double>((exponent << 52) | (random() >> 12)));
        values.push_back(std::uniform_real_distribution<double>(-200.0, 200.0)(random));
    }
    int differ = 0;
    for (double magnitude : values) {
        for (double v : {magnitude, -magnitude}) {
            const double want = text_read(v);
            if (std::bit_cast<std::uint64_t>(tf::round2(v)) != std::bit_cast<std::uint64_t>(want) &&
                ++differ <= 5) {
                ADD_FAILURE() << std::hexfloat << v << " gives " << tf::round2(v) << ", text reads "
                              << want;
            }
        }
    }
    EXPECT_EQ(differ, 0);
    EXPECT_TRUE(std::isnan(tf::round2(std::numeric_limits<double>::quiet_NaN())));
    EXPECT_EQ(tf::round2(-std::numeric_limits<double>::infinity()),
              -std::numeric_limits<double>::infinity());
}

TEST(TextFormat, WholeNumbersWithThousands) {
    struct {
        long long value;
        bool sign;
        const char* text;
    } cases[] = {
        {1250, true, "+1,250"},
        {-500, true, "-500"},
        {0, true, "+0"},
        {0, false, "0"},
        {999, false, "999"},
        {1000, false, "1,000"},
        {1234567, false, "1,234,567"},
        {-1234567, false, "-1,234,567"},
        {100000, true, "+100,000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(tf::thousands(c.value, c.sign), c.text) << c.value;
    }
}

TEST(TextFormat, TimeForms) {
    tickmere::local_fields t{2025, 1, 5, 0, 7, 9, 0};
    EXPECT_EQ(tf::time_12h(t), "12:07:09 AM");
    EXPECT_EQ(tf::time_24h(t), "00:07:09");
    EXPECT_EQ(tf::date(t), "2025-01-05");
    EXPECT_EQ(tf::date_time(t), "2025-01-05 00:07:09");
    EXPECT_EQ(tf::iso(t), "2025-01-05T00:07:09");
    t.hour = 12;
    EXPECT_EQ(tf::time_12h(t), "12:07:09 PM");
    t.hour = 23;
    t.microsecond = 123456;
    EXPECT_EQ(tf::time_12h(t), "11:07:09 PM");
    EXPECT_EQ(tf::iso(t), "2025-01-05T23:07:09.123456");
    t.microsecond = 5;
    EXPECT_EQ(tf::iso(t), "2025-01-05T23:07:09.000005");
}

TEST(TextFormat, LocalTimeRoundTrip) {
    tickmere::local_fields f{2026, 3, 14, 9, 26, 53, 589793};
    auto back = tickmere::to_local(tickmere::from_local(f));
    EXPECT_EQ(tf::iso(back), "2026-03-14T09:26:53.589793");
}

TEST(TextFormat, UnicodeText) {
    EXPECT_EQ(tf::strip("\xC2\xA0 abc\t\xE2\x80\x83"), "abc");  // NBSP, tab, em space
    EXPECT_EQ(tf::strip("  a b  "), "a b");
    EXPECT_EQ(tf::strip("\xC2\xA0\xC2\xA0"), "");
    EXPECT_EQ(tf::code_points("UP 37\xE2\x86\x92"
                              "34"),
              8u);
    EXPECT_EQ(tf::code_points("\xF0\x9F\x9A\x80"), 1u);  // rocket
    EXPECT_EQ(tf::repair_utf8("a\xFF"
                              "b\xC3"),
              "a\xEF\xBF\xBD"
              "b\xEF\xBF\xBD");
    EXPECT_EQ(tf::repair_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(tf::upper("pAel-1"), "PAEL-1");
}

// Stripping reads ASCII at both ends on the spot and anything else as code points; repairing
// before or after stripping gives the same text, which the HTML reader relies on.
TEST(TextFormat, StripAtEitherEndOfMixedText) {
    struct strip_case {
        std::string in;
        std::string stripped;
    };
    const std::vector<strip_case> cases = {
        {"", ""},
        {" \t\n\x0B\x0C\r\x1C\x1F", ""},
        {"a\xC2\xA0 \t", "a"},                 // a code point that is space, then ASCII space
        {"\xE2\x80\x80 a \xE3\x80\x80", "a"},  // U+2000 and U+3000 at both ends
        {"caf\xC3\xA9 ", "caf\xC3\xA9"},       // a code point that is no space ends the text
        {"a\xFF  ", "a\xFF"},                  // a byte that is not UTF-8 is no space
        {"\xFF a", "\xFF a"},
        {" a \xE2\x80", "a \xE2\x80"},  // a cut-off code point is kept
        {"\xC2\x85"
         "a\xC2\x85",
         "a"},  // U+0085
        {"\x1D", ""},
        {"\x1B", "\x1B"},
    };
    for (const strip_case& c : cases) {
        EXPECT_EQ(tf::strip(c.in), c.stripped) << c.in;
        EXPECT_EQ(tf::strip_view(c.in), c.stripped) << c.in;
        EXPECT_EQ(tf::repair_utf8(tf::strip(c.in)), tf::strip(tf::repair_utf8(c.in))) << c.in;
        EXPECT_EQ(tf::valid_utf8(c.in), tf::repair_utf8(c.in) == c.in) << c.in;
    }
}

TEST(TextFormat, LineEndIsThePlatforms) {
#ifdef _WIN32
    EXPECT_EQ(tf::line_end, "\r\n");
#else
    EXPECT_EQ(tf::line_end, "\n");
#endif
}

TEST(Clock, FixedAndAdvanced) {
    tickmere::clock c;
    EXPECT_FALSE(c.is_fixed());
    c.set_local({2025, 6, 1, 10, 0, 0, 0});
    auto start = c.now();
    c.advance(std::chrono::seconds(301));
    EXPECT_EQ(c.now() - start, std::chrono::seconds(301));
    EXPECT_EQ(tf::time_24h(c.now()), "10:05:01");
}

}  // namespace

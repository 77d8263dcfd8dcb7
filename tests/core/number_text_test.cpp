// The one number reader: its grammar, exact rounding, and the two ends of the double range.
#include "core/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace nt = tickmere::number_text;

namespace {

// Feeds one table of texts to read_decimal and is_decimal, which must agree on what is a number,
// and checks is_whole separately. For an accepted text the reader gives a value and a range: a
// number too large becomes infinity with its sign, one too small becomes a zero with its sign, and
// where tells these from ordinary results.
constexpr double inf = std::numeric_limits<double>::infinity();

struct read_case {
    const char* text;
    std::optional<double> value;  // nullopt: not a number
    nt::range where;
    bool negative_zero;  // for value 0: whether the sign is kept
};

// The range depends on the whole number and not on the exponent alone: 123456789e301 is about
// 1.23e309, above the largest double of about 1.8e308, and 0.000001e-320 is 1e-326, which rounds
// to zero.
const read_case read_cases[] = {
    {"12", 12.0, nt::range::within, false},
    {"+12.5", 12.5, nt::range::within, false},
    {"-0", 0.0, nt::range::within, true},
    {".5", 0.5, nt::range::within, false},
    {"5.", 5.0, nt::range::within, false},
    {"1e3", 1000.0, nt::range::within, false},
    {"1E+3", 1000.0, nt::range::within, false},
    {"2.5e-3", 0.0025, nt::range::within, false},
    {"0.1", 0.1, nt::range::within, false},
    {"4.9e-324", 4.9e-324, nt::range::within, false},  // a subnormal is read, not refused
    {"1e999", inf, nt::range::overflow, false},
    {"-1e999", -inf, nt::range::overflow, false},
    {"123456789e301", inf, nt::range::overflow, false},
    {"1e-999", 0.0, nt::range::underflow, false},
    {"-1e-999", 0.0, nt::range::underflow, true},
    {"0.000001e-320", 0.0, nt::range::underflow, false},
    {"", std::nullopt, nt::range::within, false},
    {"-", std::nullopt, nt::range::within, false},
    {".", std::nullopt, nt::range::within, false},
    {"+-1", std::nullopt, nt::range::within, false},
    {"1e", std::nullopt, nt::range::within, false},
    {"1e+", std::nullopt, nt::range::within, false},
    {" 1", std::nullopt, nt::range::within, false},
    {"1 ", std::nullopt, nt::range::within, false},
    {"1,000", std::nullopt, nt::range::within, false},
    {"inf", std::nullopt, nt::range::within, false},
    {"nan", std::nullopt, nt::range::within, false},
    {"0x10", std::nullopt, nt::range::within, false},
    {"None", std::nullopt, nt::range::within, false},
};

TEST(number_text, reads_the_grammar_and_saturates_beyond_the_double_range) {
    for (const auto& c : read_cases) {
        const auto got = nt::read_decimal(c.text);
        EXPECT_EQ(nt::is_decimal(c.text), c.value.has_value()) << c.text;
        // This has to be an ASSERT, since the lines below read both optionals and need them to be
        // filled or empty together.
        ASSERT_EQ(got.has_value(), c.value.has_value()) << c.text;
        if (!got) {
            continue;
        }
        EXPECT_EQ(got->value, *c.value) << c.text;
        EXPECT_EQ(got->where, c.where) << c.text;
        // Zero and negative zero compare equal, so the sign needs its own check.
        if (*c.value == 0.0) {
            EXPECT_EQ(std::signbit(got->value), c.negative_zero) << c.text;
        }
    }
}

// A sign and leading zeros are allowed, but a bare trailing point already makes the text not
// whole, although read_decimal accepts "5.".
TEST(number_text, whole_means_no_fraction_and_no_exponent) {
    EXPECT_TRUE(nt::is_whole("-12"));
    EXPECT_TRUE(nt::is_whole("+0012"));
    EXPECT_FALSE(nt::is_whole("12."));
    EXPECT_FALSE(nt::is_whole("1e3"));
    EXPECT_FALSE(nt::is_whole("12x"));
    EXPECT_FALSE(nt::is_whole(""));
}

}  // namespace

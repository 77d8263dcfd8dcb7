/*
 * Measures one page of six rows worked by hand, then an empty page. Each row's value is price
 * times volume, and that value is the weight its change carries in the average.
 */
#include "engine/market_breadth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tickmere::market_breadth {
namespace {

scan_row row(const char* symbol, double current, double change, std::int64_t volume) {
    scan_row r;
    r.symbol = symbol;
    r.current = current;
    r.change_percent = change;
    r.volume = volume;
    return r;
}

// A small page: the weighted change follows the money, not the count of symbols.
TEST(MarketBreadthTest, CountsAndValueWeightedChangeOfASmallPage) {
    row_map rows;
    rows.put("BIG", row("BIG", 100.0, -1.0, 9000));  // 900,000 rupees at -1%
    rows.put("A", row("A", 10.0, 5.0, 1000));        // 10,000 at +5%
    rows.put("B", row("B", 10.0, 3.0, 1000));        // 10,000 at +3%
    rows.put("FLAT", row("FLAT", 20.0, 0.0, 500));   // 10,000 at 0
    rows.put("NONE", row("NONE", 8.0, 2.0, 0));      // rose, traded nothing
    rows.put("NAN", row("NAN", 8.0, std::numeric_limits<double>::quiet_NaN(), 100));
    // The NaN row counts as listed and unchanged. Its 100 shares and 800 rupees still enter the
    // totals, but it adds nothing to the sum of weighted changes; otherwise that whole sum would
    // be NaN.
    const breadth b = measure(rows);
    EXPECT_EQ(b.listed, 6);
    EXPECT_EQ(b.advancers, 3);
    EXPECT_EQ(b.decliners, 1);
    EXPECT_EQ(b.unchanged, 2);
    EXPECT_EQ(b.difference(), 2);
    EXPECT_EQ(b.shares, 11'600);
    EXPECT_DOUBLE_EQ(b.value, 930'800.0);
    // (-900,000 + 50,000 + 30,000) / 930,800
    EXPECT_NEAR(b.weighted_change, -820'000.0 / 930'800.0, 1e-12);
    // With no rows the traded value is 0, and the result must be the plain default, not 0 / 0.
    EXPECT_EQ(measure(row_map{}), breadth{});
}

}  // namespace
}  // namespace tickmere::market_breadth

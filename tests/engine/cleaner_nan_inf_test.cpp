// Inputs the fuzz programs found (fuzz/regressions): the standard library's number reader also
// takes "nan" and "inf", which are not decimal numbers, so the cleaners must give 0 for them
// rather than a NaN that would break every sort on the column.
#include <gtest/gtest.h>

#include "engine/scan_engine.h"

namespace tickmere {
namespace {

TEST(CleanerSpecialValues, NanAndInfinityTextsReadAsZero) {
    for (const char* text :
         {"nan", "nAn", "-nan", "+nan%", "inf", "-inf", "infinity", "+INF%", "nan(1)", "-"}) {
        EXPECT_EQ(clean_change_percent(text), 0.0) << text;
        EXPECT_EQ(clean_price(text), 0.0) << text;
    }
    // The guard lets every real decimal form through.
    EXPECT_EQ(clean_change_percent("-.5%"), -0.5);
    EXPECT_EQ(clean_change_percent("+1e2"), 100.0);
    EXPECT_EQ(clean_price(" 1,234.50 "), 1234.5);
}

}  // namespace
}  // namespace tickmere

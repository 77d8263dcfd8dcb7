// Inputs the fuzz programs found (fuzz/regressions): gumbo decodes some character references
// beyond the last code point to a byte that is not UTF-8, and every text read from a page must
// still be valid UTF-8, the replacement character standing in for what cannot be shown.
#include <gtest/gtest.h>

#include <string>

#include "scanner/breakout_52week_company.h"
#include "scanner/market_watch.h"

namespace tickmere {
namespace {

const std::string replacement = "\xEF\xBF\xBD";

TEST(CharReference, OutOfRangeReferenceReadsAsReplacementInPageText) {
    const struct {
        const char* html;
        std::string text;
    } cases[] = {
        {"&#2399999999", replacement},
        {"<p>52 WEEK RANGE &#2399999999; 1.5 - 2.5</p>",
         "52 WEEK RANGE " + replacement + " 1.5 - 2.5"},
        {"<p>&#1114112;x</p>", replacement + "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(breakout_52week::page_text(c.html), c.text) << c.html;
    }
}

TEST(CharReference, OutOfRangeReferenceInSymbolCellReadsAsReplacement) {
    std::string html = R"(<table class="tbl"><tr><td>h</td></tr><tr><td>AB&#2399999999;C</td>)";
    for (int i = 1; i <= 10; ++i) {
        html += "<td>" + std::to_string(i) + "</td>";
    }
    html += "</tr></table>";
    const market_watch::market_watch_table table = market_watch::parse_market_watch(html);
    ASSERT_EQ(table.rows.size(), 1u);
    EXPECT_EQ(table.rows[0].symbol, "AB" + replacement + "C");
}

}  // namespace
}  // namespace tickmere

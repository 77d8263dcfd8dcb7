/*
 * Reads the pages of a seeded market simulation and checks their markup, their figures and how
 * they change over a session. Each call of market_watch_page() moves the session on one step, so a
 * test draws a page first and only then asks the model for quotes or a company page that must
 * agree with it. watch_rows turns a page into rows of text cells, numbered from 0 for the symbol
 * to 10 for the volume. Expected values come from regular expressions, from the model's own quotes
 * or from earlier pages.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <set>

#include "page_reading.h"
#include "portal_sim/portal_sim.h"

namespace {

using tickmere::portal_sim::market_model;
using namespace tickmere::portal_sim_test;

TEST(MarketModel, SameSeedGivesSamePagesStepForStep) {
    // The third model differs only in its seed; without it, a model that ignored the seed would
    // pass the equality checks too.
    market_model a(42, 300), b(42, 300), other(43, 300);
    ASSERT_EQ(a.symbols(), b.symbols());
    EXPECT_NE(a.symbols(), other.symbols());
    for (int step = 0; step < 4; ++step) {
        // The three models must be asked for the same number of pages, because one extra call
        // would put a model a step ahead and break the comparison.
        const auto page = a.market_watch_page();
        EXPECT_EQ(page, b.market_watch_page()) << "step " << step;
        EXPECT_NE(page, other.market_watch_page());
    }
    // Both models have drawn four pages by now, so the company and home pages are compared at the
    // same point of the session.
    const auto sym = a.symbols()[17];
    EXPECT_EQ(a.company_page(sym), b.company_page(sym));
    EXPECT_EQ(a.home_page(), b.home_page());
}

TEST(MarketModel, MarketWatchIsABareVolumeOrderedTable) {
    // The plain markup is asked for by name because the exact symbol cell expected below has no
    // title, tags or data attributes.
    market_model m(7, 500, tickmere::portal_sim::markup::plain);
    const auto page = m.market_watch_page();
    // Searching backwards from position 0 can only match at the very start, so this is a
    // starts-with check.
    EXPECT_EQ(page.rfind("<table class=\"tbl\"", 0), 0u);
    EXPECT_EQ(page.find("<html"), std::string::npos);
    EXPECT_EQ(page.find("<head"), std::string::npos);
    // Comments have to be present, since they are what a reader of the page must cope with;
    // watch_rows strips them before it looks for rows.
    EXPECT_NE(page.find("<!--"), std::string::npos);
    EXPECT_NE(page.find("<thead class=\"tbl__head\">\n<tr><th>SYMBOL</th><th>SECTOR</th><th>LISTED "
                        "IN</th><th>LDCP</th><th>OPEN</th><th>HIGH</th><th>LOW</th><th>CURRENT</"
                        "th><th>CHANGE</th><th>CHANGE (%)</th><th>VOLUME</th></tr>"),
              std::string::npos);

    const auto rows = watch_rows(page);
    // Symbols drop off the list for a while, so 500 symbols may give fewer than 500 rows, but
    // never more.
    EXPECT_GT(rows.size(), 450u);
    EXPECT_LE(rows.size(), 500u);

    const std::regex ticker("[A-Z][A-Z0-9]{2,4}");
    const std::regex sector("[0-9]{4}");
    const std::regex listed("ALLSHR(,[A-Z0-9]+)*");
    // The first form takes grouped prices such as "1,234.50", the second those below one such as
    // "0.85". Ungrouped "1234.50" fails both, as regex_match must cover the whole text.
    const std::regex price("[1-9][0-9]{0,2}(,[0-9]{3})*\\.[0-9]{2}|0\\.[0-9]{2}");
    const std::regex change("-?[0-9]{1,3}(,[0-9]{3})*\\.[0-9]{2}");
    const std::regex percent("-?[0-9]+\\.[0-9]{2}%");
    // The first digit may not be 0, so a row without any volume fails.
    const std::regex volume("[1-9][0-9]{0,2}(,[0-9]{3})*");
    std::set<std::string> seen;
    // Below any volume, so the first row is not compared with anything.
    long long previous_volume = -1;
    // Gathered over all rows to show that the page really held the varied cases, as the patterns
    // alone would also accept a page without them.
    bool some_with_digit = false, some_with_thousands = false, some_down = false, some_up = false;
    for (const auto& r : rows) {
        ASSERT_EQ(r.cells.size(), 11u) << r.raw_symbol_cell;
        const auto& sym = r.cells[0];
        EXPECT_TRUE(std::regex_match(sym, ticker)) << sym;
        EXPECT_TRUE(seen.insert(sym).second) << "duplicate " << sym;
        EXPECT_EQ(r.raw_symbol_cell, "<td><a class=\"tbl__symbol\" href=\"/company/" + sym +
                                         "\"><strong>" + sym + "</strong></a></td>");
        EXPECT_TRUE(std::regex_match(r.cells[1], sector)) << r.cells[1];
        EXPECT_TRUE(std::regex_match(r.cells[2], listed)) << r.cells[2];
        for (int c = 3; c <= 7; ++c)
            EXPECT_TRUE(std::regex_match(r.cells[c], price)) << r.cells[c];
        EXPECT_TRUE(std::regex_match(r.cells[8], change)) << r.cells[8];
        EXPECT_TRUE(std::regex_match(r.cells[9], percent)) << r.cells[9];
        EXPECT_TRUE(std::regex_match(r.cells[10], volume)) << r.cells[10];
        const auto v = whole(r.cells[10]);
        // Volumes may repeat but must not rise from one row to the next.
        if (previous_volume >= 0) {
            EXPECT_LE(v, previous_volume) << sym;
        }
        previous_volume = v;
        some_with_digit |= std::any_of(sym.begin(), sym.end(), ::isdigit);
        some_with_thousands |= r.cells[7].find(',') != std::string::npos;
        // The arrow matches the sign of the change.
        const auto& raw = page.substr(page.find("href=\"/company/" + sym + "\""), 1200);
        // A change of "0.00" takes neither branch, so no arrow is asked for.
        if (r.cells[8][0] == '-') {
            some_down = true;
            EXPECT_NE(raw.find("<i class=\"icon-down-dir\"></i> " + r.cells[8]), std::string::npos);
        } else if (r.cells[8] != "0.00") {
            some_up = true;
            EXPECT_NE(raw.find("<i class=\"icon-up-dir\"></i> " + r.cells[8]), std::string::npos);
        }
        // The signs must agree even where the percentage rounds to nothing: -0.01 on a price of
        // 1,000.00 is -0.001%, which has to read "-0.00%".
        EXPECT_EQ(r.cells[8][0] == '-', r.cells[9][0] == '-') << sym;
    }
    EXPECT_TRUE(some_with_digit && some_with_thousands && some_down && some_up);
}

// One symbol's figures from a market-watch page, by symbol.
std::map<std::string, watch_row> by_symbol(const std::string& page) {
    // The map sorts by symbol and so loses the volume order; a caller that needs the ranks reads
    // watch_rows itself. If a symbol came twice, the later row would win.
    std::map<std::string, watch_row> out;
    for (auto& r : watch_rows(page))
        out[r.cells[0]] = r;
    return out;
}

// The exchange's markup: named headings, the sector list, link cells with names and tags beside
// some of them, data-order holding each number plainly, ETF and futures rows.
TEST(MarketModel, RealMarkupCarriesWhatTheExchangesPageCarries) {
    market_model m(7, 300);
    // The back-references demand the same symbol in both data attributes, the link and the visible
    // text. Group 2 tells a company from an ETF, and group 4 holds the run of tags, empty when
    // there are none.
    const std::regex link(
        "<td data-search=\"([A-Z0-9-]+)\" data-order=\"\\1\">\\n  <a class=\"tbl__symbol\" "
        "href=\"/(company|etf)/\\1\" data-title=\"([^\"]+)\"><strong>\\1</strong></a>\\n"
        "((  <div class=\"tag tag--skim tag--def\">(XD|XB|XR|NC)</div>\\n)*)</td>");
    const std::regex number_cell("<td class=\"right[^\"]*\" data-order=\"(-?[0-9.]+)\">(.*)");
    // Holds for each symbol whether it was seen with tags, without, or both; a set of size two
    // means the tags came or went during the ten steps.
    std::map<std::string, std::set<bool>> tagged_on_steps;
    // These count rows over the ten pages, not distinct symbols, so three ETFs can add up to 30 at
    // most.
    int etfs = 0, futures = 0;
    for (int step = 0; step < 10; ++step) {
        const auto page = m.market_watch_page();
        ASSERT_NE(page.find("<select name=\"sector\""), std::string::npos);
        EXPECT_NE(page.find("<option value=\"0801\">AUTOMOBILE ASSEMBLER</option>"),
                  std::string::npos);
        EXPECT_NE(page.find("<th data-name=\"symbol\">SYMBOL</th>"), std::string::npos);
        EXPECT_NE(page.find("<th data-name=\"close\">CURRENT</th><th data-name=\"change\">"),
                  std::string::npos);
        EXPECT_NE(page.find("<table class=\"tbl\" data-page-length=\"25\""), std::string::npos);
        for (const auto& r : watch_rows(page)) {
            ASSERT_EQ(r.cells.size(), 11u) << r.raw_symbol_cell;
            std::smatch cell;
            ASSERT_TRUE(std::regex_match(r.raw_symbol_cell, cell, link)) << r.raw_symbol_cell;
            const std::string sym = cell[1];
            const auto* q = m.find(sym);
            ASSERT_NE(q, nullptr) << sym;
            EXPECT_EQ(cell[2] == "etf", q->is_etf) << sym;
            tagged_on_steps[sym].insert(cell[4].length() > 0);
            etfs += q->is_etf ? 1 : 0;
            if (q->is_future) {
                ++futures;
                EXPECT_NE(sym.find('-'), std::string::npos);
                EXPECT_EQ(r.cells[2], "");  // in no index
            }
        }
        // Every number cell holds its plain number in data-order.
        const auto body = page.substr(page.find("<tbody"));
        // Without this count a pattern that matched nothing would pass the loop unnoticed. Eight
        // number columns reach 2,000 cells at 250 rows.
        int checked = 0;
        for (std::sregex_iterator c(body.begin(), body.end(), number_cell), end; c != end; ++c) {
            const std::string order = (*c)[1];
            // The dot stops at a line end, not at the cell's end, so the text is cut at the first
            // closing tag. Commas and percent signs go next, making "1,234.50" into 1234.50 for
            // stod.
            std::string shown = text_of((*c)[2].str().substr(0, (*c)[2].str().find("</td>")));
            shown.erase(std::remove(shown.begin(), shown.end(), ','), shown.end());
            shown.erase(std::remove(shown.begin(), shown.end(), '%'), shown.end());
            // A figure shown with two decimals is up to 0.005 from its plain value; the rest of
            // the margin is for floating point.
            EXPECT_NEAR(std::stod(shown), std::stod(order), 0.006) << order;
            ++checked;
        }
        EXPECT_GT(checked, 2000);
    }
    EXPECT_GT(etfs, 20);  // three, now and then off the list
    EXPECT_GT(futures, 0);
    int tagged = 0, on_some_steps_only = 0;
    for (const auto& [sym, seen] : tagged_on_steps) {
        tagged += seen.count(true) ? 1 : 0;
        on_some_steps_only += seen.size() == 2 ? 1 : 0;
    }
    EXPECT_GT(tagged, 5);
    EXPECT_GT(on_some_steps_only, 0);
}

TEST(MarketModel, SessionMovesVolumesRanksHighsAndListing) {
    market_model m(3, 200);
    const auto first_page = m.market_watch_page();
    const auto first = by_symbol(first_page);
    // The 52-week highs as the company pages showed them before the session moved on.
    std::map<std::string, long long> start_high;
    for (const auto& q : m.quotes())
        start_high[q.symbol] = q.week_high;
    std::map<std::string, long long> last_volume;
    for (const auto& [sym, r] : first)
        last_volume[sym] = whole(r.cells[10]);

    std::set<std::string> left, came_back, crossed;
    auto previous = first;
    std::vector<std::string> previous_order;
    for (const auto& r : watch_rows(first_page))
        previous_order.push_back(r.cells[0]);
    bool ranks_moved = false;
    for (int step = 0; step < 30; ++step) {
        const auto page = m.market_watch_page();
        const auto now = by_symbol(page);
        std::vector<std::string> order;
        for (const auto& r : watch_rows(page))
            order.push_back(r.cells[0]);
        for (const auto& [sym, r] : now) {
            const auto v = whole(r.cells[10]);
            // The last volume is kept while a symbol is off the list, so on its return it must not
            // have fallen below what was last shown.
            if (last_volume.count(sym)) {
                EXPECT_GE(v, last_volume[sym]) << sym;
            }
            last_volume[sym] = v;
            // Must run before this step's departures are added to left: a return means gone on an
            // earlier step and absent from the previous page.
            if (left.count(sym) && !previous.count(sym))
                came_back.insert(sym);
            // Both sides are in hundredths: cents reads "1,234.50" as 123450, the unit in which
            // quotes keep their prices.
            if (cents(r.cells[7]) > start_high[sym])
                crossed.insert(sym);
        }
        for (const auto& [sym, r] : previous) {
            if (!now.count(sym))
                left.insert(sym);
        }
        ranks_moved |= order != previous_order;
        std::vector<std::string> common_prev, common_now;
        for (const auto& s : previous_order) {
            if (now.count(s))
                common_prev.push_back(s);
        }
        for (const auto& s : order) {
            if (previous.count(s))
                common_now.push_back(s);
        }
        ranks_moved |= common_prev != common_now;
        previous = now;
        previous_order = order;
    }
    EXPECT_TRUE(ranks_moved);
    EXPECT_FALSE(left.empty());
    EXPECT_FALSE(came_back.empty());
    EXPECT_FALSE(crossed.empty());
}

TEST(MarketModel, CompanyPageShowsTheRangesOfTheSymbol) {
    market_model m(11);
    // The row is copied, since the map it comes from is gone at the end of this statement.
    const auto row = by_symbol(m.market_watch_page()).begin()->second;
    const auto& sym = row.cells[0];
    const auto page = m.company_page(sym, "TOKEN_FOR_TEST");
    EXPECT_GT(page.size(), 60000u);
    EXPECT_LT(page.size(), 100000u);
    EXPECT_NE(page.find("<html"), std::string::npos);
    EXPECT_NE(
        page.find(
            "<script>window.__ps = "
            "{\"lc\":\"en\",\"tz\":\"Asia/Karachi\",\"_k\":\"TOKEN_FOR_TEST\",\"rv\":\"1\"};"),
        std::string::npos);

    // No step lies between the market-watch page and this one, so the day's range must repeat the
    // LOW and HIGH cells exactly.
    const auto day = range_after(page, "DAY RANGE");
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0], row.cells[6]);  // LOW
    EXPECT_EQ(day[1], row.cells[5]);  // HIGH
    const auto breaker = range_after(page, "CIRCUIT BREAKER");
    ASSERT_EQ(breaker.size(), 2u);
    const auto week = range_after(page, "52-WEEK RANGE");
    ASSERT_EQ(week.size(), 2u);
    const auto* q = m.find(sym);
    ASSERT_NE(q, nullptr);
    // The quote holds whole hundredths and the accessor gives the price itself, so 12345 would
    // come back as 123.45.
    EXPECT_DOUBLE_EQ(m.week_low(sym), static_cast<double>(q->week_low) / 100.0);
    EXPECT_DOUBLE_EQ(m.week_high(sym), static_cast<double>(q->week_high) / 100.0);
    EXPECT_LE(q->week_low, q->low);
    EXPECT_GE(q->week_high, q->high);
    // The three bytes are an em dash in UTF-8, the separator range_after also looks for.
    EXPECT_NE(page.find(week[0] + " \xE2\x80\x94 " + week[1]), std::string::npos);

    // The visible range comes after styles and scripts that carry numbers of their own.
    const auto range_at = page.find("52-WEEK RANGE");
    const auto style_at = page.find("<style>");
    const auto script_at = page.find("52-Week Range\",\"sample\":\"1.00 - 9,999.00\"");
    // A text that is not found gives npos, the largest value, so these checks also fail when the
    // style or the script sample is absent.
    EXPECT_LT(style_at, range_at);
    EXPECT_LT(script_at, range_at);

    // An unknown symbol gives an empty page and a high of 0.0 instead of an exception.
    EXPECT_EQ(m.company_page("NOPE9"), "");
    EXPECT_FALSE(m.has_symbol("NOPE9"));
    EXPECT_EQ(m.week_high("NOPE9"), 0.0);
}

}  // namespace

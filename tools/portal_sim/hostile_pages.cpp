// Pages that once crashed, froze or bloated the application, at the sizes that did it.
#include <string>
#include <vector>

#include "portal_sim/portal_sim.h"

namespace tickmere::portal_sim {

namespace {

// Reserves the whole length up front, so the longest page here, close to 2 MB of one piece, is
// built without regrowing the string. Zero times gives an empty string.
std::string repeat(const std::string& piece, std::size_t times) {
    std::string out;
    out.reserve(piece.size() * times);
    for (std::size_t i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

// The cells in row() must stay in this order, eleven of each; a column added here needs a cell
// there.
const std::string HEADING =
    "<tr><th>SYMBOL</th><th>SECTOR</th><th>LISTED IN</th><th>LDCP</th><th>OPEN</th><th>HIGH</th>"
    "<th>LOW</th><th>CURRENT</th><th>CHANGE</th><th>CHANGE (%)</th><th>VOLUME</th></tr>";

// One market-watch row with the given cells for symbol, current and volume.
std::string row(const std::string& symbol, const std::string& current, const std::string& volume) {
    // The three texts go in unescaped, which nested_spans relies on to put real tags inside a
    // cell. A caller that wants markup as text passes it already escaped.
    return "<tr><td>" + symbol + "</td><td>0801</td><td>KSE100</td><td>10.00</td><td>10.00</td>" +
           "<td>10.00</td><td>10.00</td><td>" + current + "</td><td>0.00</td><td>1.00%</td><td>" +
           volume + "</td></tr>";
}

std::string table(const std::string& rows) {
    return "<table class=\"tbl\">" + HEADING + rows + "</table>";
}

}  // namespace

// The scan number is part of each symbol, so two scans share none. The X keeps the two numbers
// apart: scan 1, row 11 is S1X11Z and scan 11, row 1 is S11X1Z. Short symbols are padded with Q,
// so at length 8 scan 3, row 5 is S3X5ZQQQ; longer ones are not cut.
std::string churning_symbols_page(std::uint64_t scan, std::size_t symbols,
                                  std::size_t symbol_length) {
    std::string rows;
    for (std::size_t i = 0; i < symbols; ++i) {
        std::string symbol = "S" + std::to_string(scan) + "X" + std::to_string(i) + "Z";
        if (symbol.size() < symbol_length) {
            symbol.append(symbol_length - symbol.size(), 'Q');
        }
        rows += row(symbol, "10.00", std::to_string(1000 + i));
    }
    return table(rows);
}

// The program's --hostile option picks an entry by its name and serves the body at the path, so
// names must stay unique. Several pages carry the ordinary OKSYM row beside the bad part.
std::vector<hostile_page> hostile_pages() {
    std::vector<hostile_page> pages;
    const std::string ok_row = row("OKSYM", "10.00", "1,000");
    pages.push_back({"nested_spans", "/market-watch",
                     table(row(repeat("<span>", 280'000) + "DEEP", "10.00", "1,000") + ok_row)});
    pages.push_back(
        {"nested_tables", "/market-watch", table(ok_row) + repeat("<table><tr><td>", 20'000)});
    pages.push_back({"unclosed_divs", "/market-watch", repeat("<div>", 160'000) + table(ok_row)});
    // The marker is 13 characters long, so the division gives 153,846 copies, just under 2 MB, and
    // not one closing brace.
    pages.push_back({"repeated_token_marker", "/",
                     "<script>" + repeat("window.__ps={", 2'000'000 / 13) + "</script>"});
    // 100 rows of 20 KB symbols: what 1,000 such rows did per scan, at a tenth of the bytes.
    pages.push_back({"long_symbols", "/market-watch", churning_symbols_page(1, 100, 20'000)});
    // 1e999 is beyond what a double can hold, while 1e308 still fits, so both sides of the limit
    // are covered.
    pages.push_back({"odd_values", "/market-watch",
                     table(row("HUGE", "1e999", "1e308") + row("BIGVOL", "10.00", "1e999"))});
    pages.push_back({"markup_symbol", "/market-watch",
                     table(row("&lt;h1&gt;&lt;font color=red&gt;MARK&lt;/font&gt;&lt;/h1&gt;",
                               "10.00", "1,000"))});
    // A symbol that would render huge and red as markup, and one with a shortcut mark.
    pages.push_back({"markup_chart_symbols", "/market-watch",
                     table(row("&lt;font size=40 color=red&gt;HUGE", "10.00", "2,000") +
                           row("A&amp;B", "10.00", "1,000"))});
    pages.push_back(
        {"company_nested_spans", "/company/OKSYM",
         "<html><body><div>52-WEEK RANGE</div>" + repeat("<span>", 280'000) + "</body></html>"});
    return pages;
}

// Opens and closes the same number of brackets, so from depth 1 up the text is valid JSON and only
// its depth is unusual: depth 3 gives [[[]]] as the value of OKSYM.
std::string deeply_nested_json(std::size_t depth) {
    return "{\"OKSYM\": " + repeat("[", depth) + repeat("]", depth) + "}";
}

}  // namespace tickmere::portal_sim

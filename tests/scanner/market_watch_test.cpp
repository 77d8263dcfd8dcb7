#include "scanner/market_watch.h"

#include <gtest/gtest.h>
#include <algorithm>

#include <strings.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/text_format.h"
#include "portal_sim/portal_sim.h"
#include "scanner/html_text.h"
#include "scanner/http_client.h"
#include "support/test_support.h"

namespace tickmere::market_watch {
namespace {

using namespace std::chrono_literals;
using portal_sim::server;
using fault_kind = server::fault::kind;

std::string fixture_text(const std::string& name) {
    std::string body = test::read_file(test::fixture(name));
    EXPECT_FALSE(body.empty()) << "missing fixture " << name;
    return body;
}

// The volume in its text form, as the cases read best.
struct row_view {
    std::string symbol;
    double current;
    double change_percent;
    std::string volume;
    int rank;
    bool operator==(const row_view&) const = default;
};

std::ostream& operator<<(std::ostream& os, const row_view& r) {
    return os << "{" << r.symbol << ", " << r.current << ", " << r.change_percent << ", "
              << r.volume << ", " << r.rank << "}";
}

std::vector<row_view> view(const market_watch_table& t) {
    std::vector<row_view> out;
    for (const market_quote& q : t.rows) {
        out.push_back(
            {q.symbol, q.current, q.change_percent, text_format::thousands(q.volume), q.rank});
    }
    return out;
}

// One usable row: the symbol in cell 0, the volume in cell 10, 1.00 elsewhere.
std::string data_row(const std::string& symbol, const std::string& volume) {
    std::string html = "<tr><td>" + symbol + "</td>";
    for (int c = 1; c < 10; ++c) {
        html += "<td>1.00</td>";
    }
    return html + "<td>" + volume + "</td></tr>";
}

std::string page_of(const std::string& rows, const std::string& table_class = "tbl") {
    return "<table class='" + table_class + "'><tr><th>SYMBOL</th></tr>" + rows + "</table>";
}

// A page of n usable rows; row i has volume volume_of(i).
template <typename VolumeOf>
std::string generated_page(int n, VolumeOf volume_of) {
    std::string rows;
    for (int i = 0; i < n; ++i) {
        rows += data_row("S" + std::to_string(i), std::to_string(volume_of(i)));
    }
    return page_of(rows);
}

// ---- clean_number -------------------------------------------------------------------------

struct number_case {
    const char* text;
    double expected;
};

// Readable case names, with bytes that are not printable ASCII written as \xNN.
void PrintTo(const number_case& c, std::ostream* os) {
    static constexpr char hex[] = "0123456789ABCDEF";
    *os << '[';
    for (const char ch : std::string_view(c.text)) {
        const auto b = static_cast<unsigned char>(ch);
        if (b > 0x20 && b < 0x7F) {
            *os << ch;
        } else {
            *os << "\\x" << hex[b >> 4] << hex[b & 15];
        }
    }
    *os << ']';
}

class clean_number_test : public ::testing::TestWithParam<number_case> {};

TEST_P(clean_number_test, reads_whole_text_as_a_decimal_or_gives_zero) {
    const number_case c = GetParam();
    const double got = clean_number(c.text);
    if (std::isinf(c.expected)) {
        EXPECT_EQ(got, c.expected) << '"' << c.text << '"';
    } else {
        EXPECT_DOUBLE_EQ(got, c.expected) << '"' << c.text << '"';
    }
}

constexpr double inf = std::numeric_limits<double>::infinity();

INSTANTIATE_TEST_SUITE_P(
    cases, clean_number_test,
    ::testing::Values(
        number_case{"1,234.50", 1234.5}, number_case{"-0.75%", -0.75}, number_case{"+2.5", 2.5},
        number_case{"56,532,151", 56532151.0}, number_case{"-", 0.0}, number_case{"N/A", 0.0},
        number_case{"", 0.0}, number_case{"None", 0.0}, number_case{" None ", 0.0},
        number_case{"12abc", 0.0}, number_case{"1 2", 0.0}, number_case{"\t 7 \n", 7.0},
        number_case{"\xC2\xA0"
                    "12.5\xC2\xA0",
                    12.5},
        number_case{", - %", 0.0}, number_case{"1e3", 1000.0}, number_case{"1.5E-2", 0.015},
        number_case{".5", 0.5}, number_case{"5.", 5.0}, number_case{"1e", 0.0},
        number_case{"e5", 0.0}, number_case{".", 0.0}, number_case{"+-1", 0.0},
        number_case{"--1", 0.0}, number_case{"0x1A", 0.0}, number_case{"inf", 0.0},
        number_case{"nan", 0.0}, number_case{"1_000", 0.0}, number_case{"1,2,3%", 123.0},
        number_case{"1e400", inf}, number_case{"-1e400", -inf}, number_case{"0.0001e-400", 0.0},
        number_case{"1000e-326", 1e-323}, number_case{"1000e-330", 0.0},
        number_case{"4.9e-324", 4.9e-324}));

// ---- parsing fixtures ---------------------------------------------------------------------

TEST(parse_market_watch, orders_by_volume_keeping_page_order_for_ties_and_reads_the_cells) {
    const market_watch_table t = parse_market_watch(fixture_text("market_watch_rows.html"), 100);
    // TEN has ten data cells; SECOND sits in the second "tbl" table; WIDE's extra cells are
    // ignored.
    const std::vector<row_view> expected = {
        {"WIDE", 5.1, 2.0, "56,532,151", 1}, {"TIEA", 0.0, 0.0, "5,000", 2},
        {"TIEB", 3.0, 0.0, "5,000", 3},      {"TIEC", 0.0, 0.0, "5,000", 4},
        {"abc", 1234.5, -0.75, "1,000", 5},  {"LOWV", 10.25, 2.5, "999", 6},
        {"DASH", 2.0, 0.0, "0", 7},          {"EMPTYVOL", 4.0, 0.0, "0", 8},
    };
    EXPECT_EQ(view(t), expected);
    // The span beside WIDE's link is its tag, not part of its symbol.
    EXPECT_EQ(t.rows[0].details.tags, std::vector<std::string>{"x"});
    EXPECT_EQ(t.columns(),
              (std::vector<std::string>{"Symbol", "Current", "Change %", "Volume", "Rank"}));

    const market_watch_table cut = parse_market_watch(fixture_text("market_watch_rows.html"), 3);
    EXPECT_EQ(view(cut), std::vector<row_view>(expected.begin(), expected.begin() + 3));
}

TEST(parse_market_watch, first_row_is_dropped_even_when_it_holds_data) {
    const market_watch_table t =
        parse_market_watch(fixture_text("market_watch_headed_by_data.html"), 100);
    EXPECT_EQ(view(t), (std::vector<row_view>{{"KEPT", 7.0, -1.73, "12", 1}}));
}

TEST(parse_market_watch, pages_without_usable_rows_give_an_empty_table_without_columns) {
    const std::string ten_cells =
        "<tr><td>A</td><td></td><td></td><td></td><td></td><td></td>"
        "<td></td><td>1.00</td><td></td><td>1.00</td></tr>";
    for (const std::string& page :
         {fixture_text("market_watch_heading_only.html"),
          std::string("<p>Down for maintenance</p>"), page_of(data_row("A", "5"), "tbls"),
          page_of(ten_cells), std::string()}) {
        const market_watch_table t = parse_market_watch(page, 100);
        EXPECT_TRUE(t.empty()) << page;
        EXPECT_TRUE(t.columns().empty()) << page;
    }
}

TEST(parse_market_watch, volumes_cut_toward_zero_and_saturate_at_the_bound) {
    const std::string page =
        page_of(data_row("NEG", "-12.9") + data_row("HUGE", "1e20") + data_row("INF", "1e400") +
                data_row("SMALLNEG", "-0.9") + data_row("BOUND", "999,999,999,999,999") +
                data_row("NEGINF", "-1e999"));
    const market_watch_table t = parse_market_watch(page, 100);
    const std::vector<row_view> expected = {
        {"HUGE", 1.0, 1.0, "1,000,000,000,000,000", 1},
        {"INF", 1.0, 1.0, "1,000,000,000,000,000", 2},
        {"BOUND", 1.0, 1.0, "999,999,999,999,999", 3},
        {"SMALLNEG", 1.0, 1.0, "0", 4},
        {"NEG", 1.0, 1.0, "-12", 5},
        {"NEGINF", 1.0, 1.0, "-1,000,000,000,000,000", 6},
    };
    EXPECT_EQ(view(t), expected);
}

TEST(parse_market_watch, a_price_or_change_beyond_a_double_reads_zero) {
    const std::string cells = "<td>0801</td><td>KSE</td><td>1</td><td>1</td><td>1</td><td>1</td>";
    const std::string page =
        page_of("<tr><td>HUGE</td>" + cells + "<td>1e999</td><td>0</td><td>-1e999%</td>" +
                "<td>5</td></tr>" + "<tr><td>FINE</td>" + cells +
                "<td>1e300</td><td>0</td><td>2.5</td><td>4</td></tr>");
    const market_watch_table t = parse_market_watch(page, 100);
    const std::vector<row_view> expected = {
        {"HUGE", 0.0, 0.0, "5", 1},
        {"FINE", 1e300, 2.5, "4", 2},
    };
    EXPECT_EQ(view(t), expected);
}

TEST(parse_market_watch, rows_whose_symbol_is_longer_than_64_characters_are_skipped) {
    const std::string at_bound(64, 'A');
    // 64 characters of two bytes each are still a symbol; the count is of characters.
    std::string wide;
    for (int i = 0; i < 64; ++i) {
        wide += "\xc3\x84";
    }
    const std::string page = page_of(data_row(at_bound, "3") + data_row(at_bound + "B", "2") +
                                     data_row(wide, "1") + data_row(std::string(20'000, 'Z'), "9"));
    const market_watch_table t = parse_market_watch(page, 100);
    ASSERT_EQ(t.rows.size(), 2u);
    EXPECT_EQ(t.rows[0].symbol, at_bound);
    EXPECT_EQ(t.rows[1].symbol, wide);
    EXPECT_EQ(t.skipped_long_symbols, 2u);
}

// gumbo decodes a reference past the last code point to a byte that is not UTF-8.
TEST(parse_market_watch,
     a_reference_past_the_last_code_point_in_a_symbol_reads_as_the_replacement) {
    std::string html = R"(<table class="tbl"><tr><td>h</td></tr><tr><td>AB&#2399999999;C</td>)";
    for (int i = 1; i <= 10; ++i) {
        html += "<td>" + std::to_string(i) + "</td>";
    }
    html += "</tr></table>";
    const market_watch_table t = parse_market_watch(html);
    ASSERT_EQ(t.rows.size(), 1u);
    EXPECT_EQ(t.rows[0].symbol,
              "AB\xEF\xBF\xBD"
              "C");
}

TEST(parse_market_watch, pages_past_the_parse_bounds_fail_with_a_clear_message) {
    // The table is whole and readable, so only the bound can make these fail.
    const std::string fine = page_of(data_row("OK", "1"));
    std::string spans;
    for (int i = 0; i < 40'000; ++i) {
        spans += "<span>";
    }
    std::string many;
    for (int i = 0; i < 210'000; ++i) {
        many += "<br>";
    }
    struct bound_case {
        std::string page;
        const char* message;
    };
    for (const bound_case& c : {bound_case{spans + fine, "Page nested too deeply"},
                                bound_case{fine + many, "Page has too many elements"}}) {
        try {
            (void)parse_market_watch(c.page, 100);
            ADD_FAILURE() << "no failure for " << c.message;
        } catch (const html_text::page_too_complex& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(parse_market_watch, limit_bounds_the_rows_and_ranks_have_no_gaps) {
    // Volumes interleave so the highest ones are spread over the page.
    const std::string page = generated_page(600, [](int i) { return (i * 7919) % 600 * 10; });
    const market_watch_table all = parse_market_watch(page, 1000);
    ASSERT_EQ(all.rows.size(), 600u);
    const market_watch_table top = parse_market_watch(page, DEFAULT_LIMIT);
    ASSERT_EQ(top.rows.size(), 100u);
    for (std::size_t i = 0; i < top.rows.size(); ++i) {
        EXPECT_EQ(top.rows[i].rank, static_cast<int>(i) + 1);
        EXPECT_EQ(top.rows[i].symbol, all.rows[i].symbol);
    }
    EXPECT_EQ(all.rows.front().volume, 5990);
    EXPECT_EQ(all.rows.back().volume, 0);
    EXPECT_EQ(all.rows.back().rank, 600);
    EXPECT_EQ(top.rows.back().volume, 5000);
    EXPECT_TRUE(parse_market_watch(page, 0).empty());

    // Many equal volumes: each group keeps the page order (a plain sort would shuffle them).
    const market_watch_table ties =
        parse_market_watch(generated_page(600, [](int i) { return i % 4; }), 1000);
    ASSERT_EQ(ties.rows.size(), 600u);
    for (std::size_t i = 0; i < ties.rows.size(); ++i) {
        const int group = 3 - static_cast<int>(i / 150);
        const int expected = group + 4 * static_cast<int>(i % 150);
        EXPECT_EQ(ties.rows[i].symbol, "S" + std::to_string(expected));
    }
}

TEST(parse_market_watch, reads_a_simulated_portal_page_in_its_volume_order) {
    portal_sim::market_model model(7, 500);
    const market_watch_table t = parse_market_watch(model.market_watch_page(), 1000);
    ASSERT_GT(t.rows.size(), 400u);
    std::size_t listed = 0;
    for (const portal_sim::quote& q : model.quotes()) {
        listed += q.listed ? 1 : 0;
    }
    EXPECT_EQ(t.rows.size(), listed);
    for (std::size_t i = 1; i < t.rows.size(); ++i) {
        EXPECT_GE(t.rows[i - 1].volume, t.rows[i].volume);
    }
    const portal_sim::quote* first = model.find(t.rows[0].symbol);
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(t.rows[0].current, static_cast<double>(first->current) / 100.0);
}

// ---- the exchange's real markup ---------------------------------------------------------

}  // namespace

// Found by gtest through the type's own namespace.
void PrintTo(const quote_details& d, std::ostream* os);
void PrintTo(const quote_details& d, std::ostream* os) {
    *os << "{tags";
    for (const std::string& t : d.tags) {
        *os << " " << t;
    }
    *os << "; '" << d.company << "' etf=" << d.is_etf << " sector=" << d.sector << " indices";
    for (const std::string& i : d.indices) {
        *os << " " << i;
    }
    *os << "; " << d.ldcp << " " << d.open << " " << d.high << " " << d.low << " " << d.change
        << " value " << d.value_traded << "}";
}

namespace {

// One row as the exchange writes it. The symbol cell is given whole; the other cells are built
// from the numbers as the page shows them (text with commas, data-order plain).
struct real_row {
    std::string symbol_cell;
    std::string sector = "0801";
    std::string indices = "ACI,ALLSHR,KSE100";
    std::string change_cells =
        R"(<td class="right change__text--pos" data-order="5.26"><i class="icon-up-dir"></i>5.26</td>)"
        R"(<td class="right change__text--pos" data-order="0.942"><i class="icon-up-dir"></i>0.94%</td>)";
    std::string ldcp_cell = R"(<td class="right" data-order="555.74">555.74</td>)";
};

std::string real_row_html(const real_row& r) {
    std::string html = "<tr>" + r.symbol_cell + "<td>" + r.sector + "</td><td>" + r.indices +
                       "</td>" + r.ldcp_cell;
    for (const char* price : {"556.00", "565.50", "550.25", "561.00"}) {
        html += std::string(R"(<td class="right" data-order=")") + price + "\">" + price + "</td>";
    }
    return html + r.change_cells + R"(<td class="right" data-order="146045">146,045</td></tr>)";
}

std::string real_page(const std::string& rows) {
    return R"(<table class="tbl" data-page-length="25"><thead class="tbl__head"><tr>)"
           R"(<th data-name="symbol">SYMBOL</th><th data-name="sector">SECTOR</th>)"
           R"(<th data-name="listed">LISTED IN</th><th data-name="ldcp">LDCP</th>)"
           R"(<th data-name="open">OPEN</th><th data-name="high">HIGH</th>)"
           R"(<th data-name="low">LOW</th><th data-name="close">CURRENT</th>)"
           R"(<th data-name="change">CHANGE</th><th data-name="percentChange">CHANGE (%)</th>)"
           R"(<th data-name="volume">VOLUME</th></tr></thead><tbody class="tbl__body">)" +
           rows + "</tbody></table>";
}

std::string link_cell(const std::string& symbol, const std::string& name,
                      const std::string& beside = "", const std::string& path = "/company/") {
    return "<td data-search=\"" + symbol + "\" data-order=\"" + symbol +
           "\">\n  <a class=\"tbl__symbol\" href=\"" + path + symbol + "\" data-title=\"" + name +
           "\"><strong>" + symbol + "</strong></a>\n" + beside + "</td>";
}

std::string tag_div(const std::string& tag) {
    return "  <div class=\"tag tag--skim tag--def\">" + tag + "</div>\n";
}

TEST(parse_market_watch, real_rows_give_the_link_text_as_symbol_and_keep_what_the_row_carries) {
    struct real_case {
        const char* name;
        real_row row;
        std::string symbol;
        double change_percent;
        quote_details details;
    };
    const quote_details base{
        {},    "",     false, "0801",        {"ACI", "ALLSHR", "KSE100"}, 555.74, 556.0,
        565.5, 550.25, 5.26,  561.0 * 146045};
    const auto with = [&](auto change) {
        quote_details d = base;
        change(d);
        return d;
    };
    const std::string unchanged =
        R"(<td class="right change__text--noc" data-order="0"><i class=""></i>0.00</td>)"
        R"(<td class="right change__text--noc" data-order="0"><i class=""></i>0.00%</td>)";
    const std::string unsigned_fall =
        R"(<td class="right change__text--neg" data-order="-5.26"><i class="icon-down-dir"></i>5.26</td>)"
        R"(<td class="right change__text--neg" data-order="-0.942"><i class="icon-down-dir"></i>0.94%</td>)";
    const std::vector<real_case> cases = {
        {"plain link",
         {link_cell("MTL", "Millat Tractors Limited")},
         "MTL",
         0.94,
         with([](quote_details& d) { d.company = "Millat Tractors Limited"; })},
        {"NC tag",
         {link_cell("HASCOL", "Hascol Petroleum Limited", tag_div("NC"))},
         "HASCOL",
         0.94,
         with([](quote_details& d) {
             d.company = "Hascol Petroleum Limited";
             d.tags = {"NC"};
         })},
        {"two tags and loose text",
         {link_cell("PSO", "Pakistan State Oil Company Limited",
                    tag_div("XD") + tag_div("XB") + " XR ")},
         "PSO",
         0.94,
         with([](quote_details& d) {
             d.company = "Pakistan State Oil Company Limited";
             d.tags = {"XD", "XB", "XR"};
         })},
        {"link inside a wrapper",
         {"<td><span><a href=\"/company/OGDC\">OGDC</a><em>XD</em></span></td>"},
         "OGDC",
         0.94,
         with([](quote_details& d) { d.tags = {"XD"}; })},
        {"ETF, no indices",
         {link_cell("MZNPETF", "Meezan Pakistan ETF", "", "/etf/"), "0837", ""},
         "MZNPETF",
         0.94,
         with([](quote_details& d) {
             d.company = "Meezan Pakistan ETF";
             d.is_etf = true;
             d.sector = "0837";
             d.indices = {};
         })},
        {"futures",
         {link_cell("OGDC-JULB", "Oil and Gas Development Company"), "JULB", ""},
         "OGDC-JULB",
         0.94,
         with([](quote_details& d) {
             d.company = "Oil and Gas Development Company";
             d.sector = "JULB";
             d.indices = {};
         })},
        {"entity in the name",
         {link_cell("TSBL", "Trust Securities &amp; Brokerage Limited", tag_div("XD"))},
         "TSBL",
         0.94,
         with([](quote_details& d) {
             d.company = "Trust Securities & Brokerage Limited";
             d.tags = {"XD"};
         })},
        {"unchanged",
         {link_cell("UNCH", "Unchanged Limited"), "0801", "ALLSHR", unchanged},
         "UNCH",
         0.0,
         with([](quote_details& d) {
             d.company = "Unchanged Limited";
             d.indices = {"ALLSHR"};
             d.change = 0.0;
         })},
        {"fall shown without its sign",
         {link_cell("FALL", "Falling Limited"), "0801", "ACI,ALLSHR,KSE100", unsigned_fall},
         "FALL",
         -0.94,
         with([](quote_details& d) {
             d.company = "Falling Limited";
             d.change = -5.26;
         })},
        {"empty number text read from data-order",
         {link_cell("EMPT", "Empty Cell Limited"), "0801", " ACI , ,KSE100 ",
          real_row{}.change_cells, R"(<td class="right" data-order="561"></td>)"},
         "EMPT",
         0.94,
         with([](quote_details& d) {
             d.company = "Empty Cell Limited";
             d.indices = {"ACI", "KSE100"};
             d.ldcp = 561.0;
         })},
        {"no link reads as before", {"<td> ABC <span>x</span></td>"}, "ABCx", 0.94, base},
        {"a link without text reads the whole cell",
         {"<td><a href=\"/company/\"><img src=\"s.png\"></a>ZED</td>"},
         "ZED",
         0.94,
         base},
    };
    for (const real_case& c : cases) {
        const market_watch_table t = parse_market_watch(real_page(real_row_html(c.row)), 100);
        ASSERT_EQ(t.rows.size(), 1u) << c.name;
        const market_quote& q = t.rows[0];
        EXPECT_EQ(q.symbol, c.symbol) << c.name;
        EXPECT_DOUBLE_EQ(q.current, 561.0) << c.name;
        EXPECT_DOUBLE_EQ(q.change_percent, c.change_percent) << c.name;
        EXPECT_EQ(q.volume, 146045) << c.name;
        EXPECT_EQ(q.details, c.details) << c.name;
    }
}

TEST(parse_market_watch, reads_the_pages_sector_list_when_it_has_one) {
    const std::string rows = real_row_html({link_cell("MTL", "Millat Tractors Limited")});
    const std::string list =
        R"(<form><select name="board"><option value="REG">Regular</option></select>)"
        R"(<select name="sector"><option value="">All Sectors</option>)"
        R"(<option value="0801">AUTOMOBILE ASSEMBLER</option>)"
        R"(<option value="0802"> AUTOMOBILE PARTS &amp; ACCESSORIES </option></select></form>)";
    const market_watch_table t = parse_market_watch(list + real_page(rows), 100);
    EXPECT_EQ(t.sectors, (std::vector<sector_name>{{"0801", "AUTOMOBILE ASSEMBLER"},
                                                   {"0802", "AUTOMOBILE PARTS & ACCESSORIES"}}));
    EXPECT_TRUE(parse_market_watch(real_page(rows), 100).sectors.empty());
}

// The list is the first select named "sector" in document order, wherever the page puts it, and
// only its own options count.
TEST(parse_market_watch, the_sector_list_is_the_first_one_named_sector_wherever_it_stands) {
    const std::string rows = real_row_html({link_cell("MTL", "Millat Tractors Limited")});
    const auto list = [](const std::string& name, const std::string& code) {
        return "<select name=\"" + name + "\"><option value=\"" + code + "\">" + code +
               "</option></select>";
    };
    struct sector_case {
        const char* name;
        std::string page;
        std::vector<std::string> codes;
    };
    const std::vector<sector_case> cases = {
        {"after the table", real_page(rows) + list("sector", "A"), {"A"}},
        {"a later list of another name is not read",
         list("board", "B") + list("sector", "A") + list("sector", "C"),
         {"A"}},
        {"the name's case counts",
         list("Sector", "B") + real_page(rows) + list("sector", "A"),
         {"A"}},
        {"inside a later table of the same class",
         real_page(rows) + "<table class=\"tbl\"><tr><td>" + list("sector", "A") +
             "</td></tr></table>",
         {"A"}},
        {"inside a template",
         "<template>" + list("sector", "A") + "</template>" + real_page(rows),
         {"A"}},
        {"none", real_page(rows) + list("board", "B"), {}},
    };
    for (const sector_case& c : cases) {
        const market_watch_table t = parse_market_watch(c.page, 100);
        std::vector<std::string> codes;
        for (const sector_name& s : t.sectors) {
            codes.push_back(s.code);
        }
        EXPECT_EQ(codes, c.codes) << c.name;
    }
}

// The simulated portal's real markup carries the plain markup's symbols and numbers, with ETF
// and futures rows and tags added: the reader must see the same market in both.
TEST(parse_market_watch, the_real_markup_reads_as_the_plain_one_symbol_for_symbol) {
    portal_sim::market_model real(9, 300);
    portal_sim::market_model plain(9, 300, portal_sim::markup::plain);
    bool saw_tag = false;
    bool saw_etf = false;
    bool saw_future = false;
    for (int step = 0; step < 12; ++step) {
        const market_watch_table r = parse_market_watch(real.market_watch_page(), 1000);
        const market_watch_table p = parse_market_watch(plain.market_watch_page(), 1000);
        std::vector<row_view> stocks;
        for (const market_quote& q : r.rows) {
            const portal_sim::quote* model = real.find(q.symbol);
            ASSERT_NE(model, nullptr) << q.symbol;
            EXPECT_EQ(q.details.tags, real.tags(*model)) << q.symbol;
            EXPECT_EQ(q.details.company, model->company);
            EXPECT_DOUBLE_EQ(q.details.ldcp, static_cast<double>(model->ldcp) / 100.0);
            EXPECT_DOUBLE_EQ(q.details.change,
                             static_cast<double>(model->current - model->ldcp) / 100.0);
            EXPECT_EQ(q.details.is_etf, model->is_etf);
            saw_tag |= !q.details.tags.empty();
            saw_etf |= model->is_etf;
            saw_future |= model->is_future;
            if (!model->is_etf && !model->is_future) {
                stocks.push_back(
                    {q.symbol, q.current, q.change_percent, text_format::thousands(q.volume), 0});
            }
        }
        std::vector<row_view> plain_rows = view(p);
        for (row_view& v : plain_rows) {
            v.rank = 0;
        }
        EXPECT_EQ(stocks, plain_rows) << "step " << step;
        EXPECT_EQ(r.sectors.size(), 31u);
        EXPECT_TRUE(p.sectors.empty());
    }
    EXPECT_TRUE(saw_tag);
    EXPECT_TRUE(saw_etf);
    EXPECT_TRUE(saw_future);
}

// ---- token extraction ---------------------------------------------------------------------

TEST(extract_portal_token, reads_only_a_well_formed_k_member_of_the_page_state) {
    const std::string token = "Ab3_-Ab3_-Ab3_-Ab3_-Ab3_-Ab3_-Ab3_-Ab3_-Ab3";  // 43 characters
    ASSERT_EQ(token.size(), 43u);
    struct token_case {
        std::string page;
        std::string expected;
    };
    const std::vector<token_case> cases = {
        {"<script>window.__ps = {\"lc\":\"en\",\"tz\":\"Asia/Karachi\",\"_k\":\"" + token +
             "\",\"rv\":\"1\"};</script>",
         token},
        {"<script>\nwindow.__ps={\"_k\" : \"" + token + "\"};\n</script>", token},
        {"<script>var other = {\"_k\":\"" + token + "\"};</script>", ""},
        {"<script>window.__ps = {\"_k\":\"" + token.substr(1) + "\"};</script>", ""},
        {"<script>window.__ps = {\"_k\":\"" + token + "x\"};</script>", ""},
        {"<script>window.__ps = {\"_k\":\"" + token.substr(1) + "!\"};</script>", ""},
        {"<script>window.__ps = {\"lc\":\"en\"};</script>", ""},
        {"<script>window.__ps = {\"_k\":\"" + token, ""},
        {"", ""},
        // The search resumes after an object it has read, so a marker inside it is skipped.
        {"<script>window.__ps = {\"a\":\"window.__ps={\"}; window.__ps = {\"_k\":\"" + token +
             "\"};</script>",
         token},
        // An object that never closes holds the rest of the page.
        {"<script>window.__ps={ window.__ps={ window.__ps = {\"_k\":\"" + token + "\"}", ""},
    };
    for (const token_case& c : cases) {
        EXPECT_EQ(extract_portal_token(c.page), c.expected) << c.page;
    }
}

// ---- over HTTP against the simulated portal -----------------------------------------------

class market_watch_http : public ::testing::Test {
  protected:
    static portal_sim::options plain_portal() {
        portal_sim::options o;
        o.require_token = false;
        o.token_rotation = 0s;
        return o;
    }

    std::string capture(const std::function<void()>& call) {
        const test::console_capture console;
        try {
            call();
        } catch (...) {
            output_ = console.text();
            throw;
        }
        return output_ = console.text();
    }

    static bool has_header(const server::request_record& r, const std::string& name) {
        for (const auto& [key, value] : r.headers) {
            if (strcasecmp(key.c_str(), name.c_str()) == 0) {
                return true;
            }
        }
        return false;
    }
    static std::string header(const server::request_record& r, const std::string& name) {
        for (const auto& [key, value] : r.headers) {
            if (strcasecmp(key.c_str(), name.c_str()) == 0) {
                return value;
            }
        }
        return {};
    }

    std::string output_;
};

TEST_F(market_watch_http, portal_without_token_sees_exactly_the_plain_request) {
    server portal(plain_portal());
    portal.start();
    portal.set_fixture("/market-watch", fixture_text("market_watch_rows.html"));

    // The configured address is the one the production entry point uses; a trailing "/" is not
    // doubled in the request.
    market_watch_table t;
    std::string out;
    {
        test::scoped_env portal_url("TICKMERE_PORTAL_URL", portal.base_url() + "/");
        out = capture([&] { t = get_market_watch(); });
    }

    EXPECT_EQ(out, "PSX Status: 200\n");
    EXPECT_EQ(view(t), view(parse_market_watch(fixture_text("market_watch_rows.html"), 100)));
    const auto log = portal.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "GET");
    EXPECT_EQ(log[0].target, "/market-watch");
    EXPECT_EQ(header(log[0], "User-Agent"), "Mozilla/5.0");
    EXPECT_FALSE(has_header(log[0], "X-Requested-With"));
    EXPECT_FALSE(has_header(log[0], "X-Req-Id"));
    EXPECT_FALSE(has_header(log[0], "Cookie"));
}

TEST_F(market_watch_http, error_statuses_fail_with_their_reason_and_print_nothing) {
    struct status_case {
        int status;
        const char* text;
    };
    for (const status_case c :
         {status_case{404, "HTTP 404 Not Found"}, status_case{503, "HTTP 503 Service Unavailable"},
          status_case{500, "HTTP 500 Internal Server Error"}}) {
        server portal(plain_portal());
        portal.start();
        server::fault f;
        f.what = fault_kind::status;
        f.status = c.status;
        portal.set_fault("/market-watch", f);
        try {
            capture([&] { get_market_watch_from(portal.base_url()); });
            ADD_FAILURE() << "no failure for " << c.status;
        } catch (const http_client::http_error& e) {
            EXPECT_EQ(e.status(), c.status);
            EXPECT_EQ(std::string(e.what()),
                      std::string(c.text) + " for url: " + portal.base_url() + "/market-watch");
        }
        EXPECT_EQ(output_, "");
    }
}

TEST_F(market_watch_http, a_stalled_portal_is_a_timeout) {
    server portal(plain_portal());
    portal.start();
    server::fault f;
    f.what = fault_kind::stall;
    f.delay = 10s;
    f.send_headers = true;
    portal.set_fault("/market-watch", f);
    EXPECT_THROW(capture([&] { get_market_watch_from(portal.base_url(), 100, 300ms); }),
                 http_client::timeout_error);
    EXPECT_EQ(output_, "");
    portal.stop();
}

TEST_F(market_watch_http, redirects_are_followed_and_charsets_decoded) {
    server portal(plain_portal());
    portal.start();
    server::fault redirect;
    redirect.what = fault_kind::redirect;
    redirect.location = "/moved/market-watch";
    portal.set_fault("/market-watch", redirect);
    // windows-1252: A0 is a no-break space around the symbol, C9 is an E with acute, 80 the euro.
    const std::string cells = "<td></td><td></td><td></td><td></td><td></td><td></td>";
    portal.set_fixture(
        "/moved/market-watch",
        "<table class=\"tbl\"><tr><th>S</th></tr><tr><td>\xA0\xA0"
        "CAF\xC9\x80\xA0</td>" +
            cells + "<td>1,234.50</td><td>+1.00</td><td>-0.75%</td><td>1,000.9</td></tr></table>",
        200, "text/html; charset=windows-1252");
    market_watch_table t;
    const std::string out = capture([&] { t = get_market_watch_from(portal.base_url()); });
    EXPECT_EQ(out, "PSX Status: 200\n");
    EXPECT_EQ(view(t),
              (std::vector<row_view>{{"CAF\xC3\x89\xE2\x82\xAC", 1234.5, -0.75, "1,000", 1}}));
}

TEST_F(market_watch_http, one_deadline_bounds_the_whole_handshake) {
    // Every request of the handshake (refusal, token page, retry) is held back 600 ms: each one
    // alone is far inside a 1.6 s deadline, the three together are not.
    const auto slow_handshake = [](std::uint64_t seed) {
        portal_sim::options o;
        o.seed = seed;  // a token no other test's portal handed out
        o.token_rotation = 0s;
        auto portal = std::make_unique<server>(o);
        portal->start();
        portal->set_fault("/market-watch", server::fault::stall_for(600ms).times(2));
        portal->set_fault("/", server::fault::stall_for(600ms).times(1));
        return portal;
    };
    struct deadline_case {
        std::chrono::milliseconds deadline;
        bool times_out;
    };
    for (const deadline_case c : {deadline_case{5s, false}, deadline_case{1600ms, true}}) {
        const auto portal = slow_handshake(c.times_out ? 90417 : 90418);
        download_limits limits;
        limits.timeout = 5s;
        limits.deadline = c.deadline;
        if (c.times_out) {
            EXPECT_THROW(capture([&] { get_market_watch_from(portal->base_url(), 100, limits); }),
                         http_client::timeout_error);
            EXPECT_EQ(output_, "");
        } else {
            market_watch_table t;
            capture([&] { t = get_market_watch_from(portal->base_url(), 100, limits); });
            EXPECT_EQ(output_, "PSX Status: 200\n");
            EXPECT_EQ(t.rows.size(), 100u);
        }
        // The retry went out in both cases: only the budget it was given differs.
        const auto log = portal->requests();
        ASSERT_EQ(log.size(), 3u) << c.deadline.count();
        EXPECT_EQ(log[1].path, "/");
        EXPECT_EQ(header(log[2], "X-Req-Id"), portal->current_token());
        portal->stop();
    }
}

TEST_F(market_watch_http, first_scan_reads_the_token_then_later_scans_send_it_from_the_start) {
    server portal;  // demands the handshake, like the real portal
    portal.start();
    market_watch_table t;
    const std::string out = capture([&] { t = get_market_watch_from(portal.base_url(), 1000); });
    EXPECT_EQ(out, "PSX Status: 200\n");
    EXPECT_GT(t.rows.size(), 400u);

    auto log = portal.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].path, "/market-watch");
    EXPECT_FALSE(has_header(log[0], "X-Req-Id"));
    EXPECT_EQ(log[1].path, "/");
    EXPECT_EQ(header(log[1], "User-Agent"), "Mozilla/5.0");
    EXPECT_FALSE(has_header(log[1], "X-Requested-With"));
    EXPECT_EQ(log[2].path, "/market-watch");
    EXPECT_EQ(header(log[2], "X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(header(log[2], "X-Req-Id"), portal.current_token());
    EXPECT_EQ(header(log[2], "User-Agent"), "Mozilla/5.0");

    portal.clear_requests();
    capture([&] { get_market_watch_from(portal.base_url()); });
    log = portal.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(header(log[0], "X-Req-Id"), portal.current_token());

    // A rotated token is refused once, refreshed from "/" and the request sent again.
    const std::string old_token = portal.current_token();
    portal.rotate_token();
    ASSERT_NE(portal.current_token(), old_token);
    portal.clear_requests();
    const std::string again = capture([&] { t = get_market_watch_from(portal.base_url()); });
    EXPECT_EQ(again, "PSX Status: 200\n");
    EXPECT_EQ(t.rows.size(), 100u);
    log = portal.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(header(log[0], "X-Req-Id"), old_token);
    EXPECT_EQ(log[1].path, "/");
    EXPECT_EQ(header(log[2], "X-Req-Id"), portal.current_token());
}

TEST_F(market_watch_http, without_a_token_on_the_home_page_the_original_refusal_is_seen) {
    server portal;
    portal.start();
    // "/" answers a page without window.__ps in one case, and fails outright in the other.
    for (const bool home_fails : {false, true}) {
        portal.clear_requests();
        portal.clear_faults();
        if (home_fails) {
            server::fault f;
            f.what = fault_kind::status;
            f.status = 500;
            portal.set_fault("/", f);
        } else {
            portal.set_fixture("/",
                               "<html><body><script>window.__other = {};</script></body></html>");
        }
        try {
            capture([&] { get_market_watch_from(portal.base_url()); });
            ADD_FAILURE() << "no failure";
        } catch (const http_client::http_error& e) {
            EXPECT_EQ(e.status(), 404);
            EXPECT_EQ(std::string(e.what()),
                      "HTTP 404 Not Found for url: " + portal.base_url() + "/market-watch");
        }
        EXPECT_EQ(output_, "");
        const auto log = portal.requests();
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(log[0].path, "/market-watch");
        EXPECT_EQ(log[1].path, "/");
    }
}

TEST_F(market_watch_http, two_threads_share_the_remembered_token) {
    server portal;
    portal.start();
    std::vector<std::size_t> sizes(4, 0);
    std::vector<std::string> errors(4);
    // Four threads print at once; every status line arrives whole.
    const test::console_capture console;
    {
        std::vector<std::thread> threads;
        for (std::size_t i = 0; i < sizes.size(); ++i) {
            threads.emplace_back([&, i] {
                try {
                    for (int k = 0; k < 3; ++k) {
                        sizes[i] = get_market_watch_from(portal.base_url(), 1000).rows.size();
                    }
                } catch (const std::exception& e) {
                    errors[i] = e.what();
                }
            });
        }
        for (std::thread& th : threads) {
            th.join();
        }
    }
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        EXPECT_EQ(errors[i], "");
        EXPECT_GT(sizes[i], 400u);
    }
    const auto statuses = console.texts(console_log::topic::portal_status);
    EXPECT_EQ(statuses.size(), 12u);
    EXPECT_TRUE(std::all_of(statuses.begin(), statuses.end(),
                            [](const std::string& t) { return t == "PSX Status: 200"; }));
}

}  // namespace
}  // namespace tickmere::market_watch

// Rendering of the simulated portal's pages. The company page is deliberately heavy (~75 KB) and
// carries numbers in its styles and scripts, as the real one does, so readers that do not leave
// those out get caught.

#include <algorithm>
#include <array>
#include <numeric>

#include "portal_sim/portal_sim.h"
#include "portal_sim/portal_sim_detail.h"

namespace tickmere::portal_sim {

namespace detail {

// Builds the simulated portal's HTML answers as strings: short error pages, the market-watch
// table, company pages and the home page. Prices stay integers in hundredths until money or
// plain_number turns them into text, both by way of two_decimals, which calls group_thousands when
// commas are wanted. The market table is returned bare, while the company and home pages are
// wrapped in head, navigation and footer. The market_model methods here are const: they read the
// quotes and step as they stand, and a company page takes its filler figures from a stream seeded
// by symbol.
std::string group_thousands(std::int64_t value) {
    const bool negative = value < 0;
    // Negating after the cast to unsigned keeps the lowest int64 value well defined, as its
    // magnitude does not fit in the signed type.
    auto magnitude =
        negative ? -static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three. For 1234567
        // that is at i = 1 (six left) and i = 4 (three left), giving 1,234,567.
        if (i != 0 && (digits.size() - i) % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

namespace {
// The sign is taken off before the split and put back at the end. Dividing -5 directly would give
// a whole part of 0 and lose the minus; this way it becomes -0.05.
std::string two_decimals(std::int64_t hundredths, bool grouped) {
    const bool negative = hundredths < 0;
    const auto magnitude = negative ? -hundredths : hundredths;
    const auto whole = magnitude / 100;
    const auto frac = magnitude % 100;
    std::string out = grouped ? group_thousands(whole) : std::to_string(whole);
    out += '.';
    // Both decimal digits are written separately so a leading zero survives: 1205 splits into 12
    // and 5 and reads 12.05.
    out += static_cast<char>('0' + frac / 10);
    out += static_cast<char>('0' + frac % 10);
    return negative ? "-" + out : out;
}
}  // namespace

// For text a person reads: 1234567 becomes 12,345.67.
std::string money(std::int64_t hundredths) {
    return two_decimals(hundredths, true);
}
// For data-order attributes and script data, where a thousands comma would break the number:
// 1234567 becomes 12345.67.
std::string plain_number(std::int64_t hundredths) {
    return two_decimals(hundredths, false);
}

// Works in one pass over the source, so the ampersands of the entities it writes are not escaped
// again. Single quotes are copied unchanged, so the result fits element text and double-quoted
// attributes only. Text that is already escaped must not be passed in.
std::string html_escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The token is pasted into a JSON string without escaping, so it must hold no quotes or
// backslashes. The alphabet given for make_token meets that.
std::string ps_script(const std::string& token) {
    return "<script>window.__ps = {\"lc\":\"en\",\"tz\":\"Asia/Karachi\",\"_k\":\"" + token +
           "\",\"rv\":\"1\"};</script>\n";
}

// The requested name is echoed back, so it is escaped here; callers pass it raw.
std::string not_found_page(const std::string& what) {
    return "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\"><title>404 Not "
           "Found</title>\n<style>body{font-family:sans-serif;margin:40px 60px}h1{font-size:28px}"
           "</style></head>\n<body><h1>404 Not Found</h1>\n<p>The page you requested (" +
           html_escape(what) +
           ") could not be found.</p>\n<p><a href=\"/\">Back to the data portal</a></p>"
           "</body></html>\n";
}

// The reason goes into the title and the heading unescaped, so it must be plain text such as a
// standard reason phrase.
std::string error_page(int status, const std::string& reason) {
    const auto title = std::to_string(status) + " " + reason;
    return "<!DOCTYPE html>\n<html><head><title>" + title + "</title></head>\n<body><h1>" + title +
           "</h1>\n<p>The data portal could not answer your request. Please try again "
           "later.</p></body></html>\n";
}

// Returns a bare fragment without html or body tags, as the market watch itself does, so only the
// missing table sets the two apart.
std::string no_table_page() {
    // A table of another class and a div of class tbl: neither is the market table.
    return "<div class=\"tbl\">\n<p class=\"notice\">The market watch is being updated. Please "
           "refresh in a moment.</p>\n<table class=\"tbl__empty\"><tr><td>No data</td></tr>"
           "</table>\n</div>\n";
}

}  // namespace detail

namespace {

using detail::em_dash;
using detail::html_escape;
using detail::money;
using detail::plain_number;

// Mixes each byte in by xor and then multiply, as FNV-1a does, so the order of the letters counts.
// Overflow wraps, which is defined for unsigned values. The step takes no part, so a symbol keeps
// the same seed throughout a session.
std::uint64_t symbol_seed(std::uint64_t seed, const std::string& symbol) {
    std::uint64_t h = 1469598103934665603ULL ^ seed;
    for (const unsigned char c : symbol)
        h = (h ^ c) * 1099511628211ULL;
    return h;
}

// Serves the plain table and the company page. The real table picks its classes itself because it
// names the unchanged case differently.
std::string change_class(std::int64_t change) {
    return change > 0   ? "change__text--pos"
           : change < 0 ? "change__text--neg"
                        : "change__text--neutral";
}

// Gives an empty string when the price is unchanged; callers add the space that follows the icon
// themselves.
std::string change_icon(std::int64_t change) {
    return change > 0   ? "<i class=\"icon-up-dir\"></i>"
           : change < 0 ? "<i class=\"icon-down-dir\"></i>"
                        : "";
}

// Change in percent as hundredths of a percent, rounded half away from zero.
std::int64_t change_percent(const quote& q) {
    // A zero last close would divide by zero, so such a quote reports no change.
    if (q.ldcp == 0)
        return 0;
    // Doubling both sides lets half a unit be added in whole numbers. With ldcp 800 and current
    // 801, num is 20000 and den 1600; (20000 + 800) / 1600 is 13, so 12.5 rounds up to 0.13%. A
    // fall is negated first, so it mirrors the rise and gives -13.
    const auto num = (q.current - q.ldcp) * 10000 * 2;
    const auto den = q.ldcp * 2;
    return num >= 0 ? (num + q.ldcp) / den : -((-num + q.ldcp) / den);
}

// Percentages are held in hundredths like prices, so money can format them: -1250 becomes -12.50%.
std::string percent_text(std::int64_t hundredths) {
    return money(hundredths) + "%";
}

// Shared by navigation and footer. The footer builds its link paths from the position in this
// list, so reordering the entries changes those addresses.
const std::array<const char*, 12> nav_sections{
    "Market Summary",   "Indices",       "Sector Summary", "Market Watch",
    "Company Profiles", "Announcements", "Downloads",      "Debt Market",
    "Derivatives",      "Listings",      "Trading Panel",  "Contact",
};

// Returns everything up to the closing head tag; the caller opens the body. The title is escaped
// here, so it must arrive raw.
std::string head(const std::string& title, const std::string& token) {
    std::string h =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>" +
        html_escape(title) +
        "</title>\n<link rel=\"stylesheet\" href=\"/css/app.css?v=3.14.159\">\n"
        "<link rel=\"icon\" href=\"/images/favicon-32x32.png\" sizes=\"32x32\">\n";
    h += "<style>\n";
    // The 16 entries match the factor 16 in n below. Changing the count without the factor would
    // make rules share or skip values of n.
    static const std::array<const char*, 16> classes{
        "stats",  "stats_item", "stats_label", "stats_value", "quote__close", "quote__change",
        "navbar", "nav__item",  "tabs__list",  "tabs__panel", "tbl__wrap",    "announce",
        "footer", "chart",      "profile",     "financials"};
    // Minified-looking rules full of numbers, like any real style sheet.
    for (int round = 0; round < 18; ++round) {
        for (std::size_t i = 0; i < classes.size(); ++i) {
            // Runs from 0 to 287 without repeats over the 18 rounds, so the remainders below vary
            // from rule to rule.
            const auto n = static_cast<int>(i) + round * 16;
            // Round 0 styles the class itself and later rounds a suffixed variant. For round 1 and
            // i = 1, n is 17: class stats_item--v1, margin 17px 4px, padding 12px and width 32.5%.
            // In the colour the product and remainder are worked out before the sum, which keeps
            // it at six digits, here 234623.
            h += "." + std::string(classes[i]) + (round ? "--v" + std::to_string(round) : "") +
                 "{margin:" + std::to_string(n % 24) + "px " + std::to_string(n % 13) +
                 "px;padding:" + std::to_string(4 + n % 9) + "px 52px;line-height:1." +
                 std::to_string(n % 7) + ";width:" + std::to_string(15 + n % 85) + ".5%;color:#" +
                 std::to_string(100000 + n * 7919 % 899999) + "}\n";
        }
        h += "@media (max-width:" + std::to_string(1280 - round * 96) +
             "px){.stats_item{width:" + std::to_string(50 - round) +
             "%}.chart{height:" + std::to_string(320 - round * 12) + "px}}\n";
    }
    h += "</style>\n";
    h += detail::ps_script(token);
    // Labels for the client-side widgets. Its numbers are placeholders, not a range.
    h += "<script>var i18n = {\"wk52\":\"52-Week Range\",\"sample\":\"1.00 - 9,999.00\","
         "\"cb\":\"Circuit Breaker\",\"dr\":\"Day Range\",\"refresh\":30000};</script>\n";
    h += "<script src=\"/js/app.js?v=3.14.159\" defer></script>\n</head>\n";
    return h;
}

// Writes twelve sections with six sub-links each, the same on company and home pages, adding bulk
// and stray numbers ahead of the quote.
std::string navigation() {
    std::string n =
        "<header class=\"navbar\">\n<a class=\"navbar__logo\" href=\"/\"><img "
        "src=\"/images/logo.svg\" alt=\"Data Portal\" width=\"180\" height=\"42\"></a>"
        "\n<nav><ul class=\"nav\">\n";
    for (const auto& section : nav_sections) {
        std::string slug = section;
        // Turns a title into a path: Market Watch becomes market-watch, so that section's main
        // link leads to the market-watch address.
        std::replace(slug.begin(), slug.end(), ' ', '-');
        // The parameter is unsigned char because tolower is undefined for negative values other
        // than EOF.
        std::transform(slug.begin(), slug.end(), slug.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        n += "<li class=\"nav__item\"><a href=\"/" + slug + "\">" + section +
             "</a>\n<ul class=\"nav__sub\">";
        for (int j = 1; j <= 6; ++j) {
            n += "<li><a href=\"/" + slug + "/" + std::to_string(j) + "\">" + section + " " +
                 std::to_string(j) + "</a></li>";
        }
        n += "</ul></li>\n";
    }
    n += "</ul></nav>\n<form class=\"search\" action=\"/search\"><input type=\"text\" name=\"q\" "
         "placeholder=\"Search symbol\" maxlength=\"12\"></form>\n</header>\n";
    return n;
}

// Closes only its own element; callers still have to end the body and the document.
std::string footer() {
    std::string f = "<footer class=\"footer\">\n<div class=\"footer__cols\">\n";
    for (std::size_t i = 0; i < nav_sections.size(); ++i) {
        f += "<div class=\"footer__col\"><h4>" + std::string(nav_sections[i]) + "</h4><ul>";
        for (int j = 1; j <= 4; ++j) {
            // Uses the section's index rather than its name, so the first link under Market Watch,
            // at index 3, is /f/3/1.
            f += "<li><a href=\"/f/" + std::to_string(i) + "/" + std::to_string(j) + "\">Link " +
                 std::to_string(j) + "</a></li>";
        }
        f += "</ul></div>\n";
    }
    f +=
        "</div>\n<p class=\"footer__copy\">&copy; 2026 Data Portal. Prices are delayed by at least "
        "5 minutes. Times in PKT (UTC+05:00).</p>\n</footer>\n";
    return f;
}

// Neither argument is escaped, because the 52-week label carries markup of its own. Callers must
// pass finished HTML.
std::string stat(const std::string& label, const std::string& value) {
    return "<div class=\"stats_item\"><div class=\"stats_label\">" + label +
           "</div><div class=\"stats_value\">" + value + "</div></div>\n";
}

}  // namespace

std::string market_model::render_market_watch() const {
    // Holds pointers into quotes_ to avoid copying. They stay valid because nothing in this const
    // call adds or removes quotes.
    std::vector<const quote*> rows;
    rows.reserve(quotes_.size());
    for (const auto& q : quotes_) {
        if (q.listed)
            rows.push_back(&q);
    }
    // Highest volume comes first, and equal volumes fall back to the symbol in ascending order, so
    // the same state gives the same row order. Both markups share this order, as the sort comes
    // before the choice of shape.
    std::stable_sort(rows.begin(), rows.end(), [](const quote* a, const quote* b) {
        return a->volume != b->volume ? a->volume > b->volume : a->symbol < b->symbol;
    });

    if (shape_ == markup::real) {
        return render_real_market_watch(rows);
    }

    std::string page;
    // Only an estimate to cut down reallocations; a longer page still grows as needed.
    page.reserve(rows.size() * 900 + 1024);
    // The step is written on the table so a reader can tell which state of the session it got.
    page += "<table class=\"tbl\" id=\"marketWatch\" data-step=\"" + std::to_string(step_) +
            "\">\n<thead class=\"tbl__head\">\n<tr>";
    // The eleven headings must stay in the order in which the row loop writes its cells.
    for (const char* h : {"SYMBOL", "SECTOR", "LISTED IN", "LDCP", "OPEN", "HIGH", "LOW", "CURRENT",
                          "CHANGE", "CHANGE (%)", "VOLUME"}) {
        page += "<th>";
        page += h;
        page += "</th>";
    }
    page += "</tr>\n</thead>\n<tbody class=\"tbl__body\">\n";
    for (const auto* q : rows) {
        const auto change = q->current - q->ldcp;
        const auto pct = change_percent(*q);
        const auto cls = change_class(change);
        page += "<tr data-code=\"" + q->symbol + "\">\n<!-- " + q->symbol + " -->\n";
        page += "<td><a class=\"tbl__symbol\" href=\"/company/" + q->symbol + "\"><strong>" +
                q->symbol + "</strong></a></td>\n";
        page += "<td>" + q->sector + "</td>\n<td>" + q->listed_in + "</td>\n";
        // This order is the LDCP, OPEN, HIGH, LOW, CURRENT run of the headings; moving a price
        // here would put it under the wrong one.
        for (const auto price : {q->ldcp, q->open, q->high, q->low, q->current}) {
            page += "<td class=\"right\" data-order=\"" + plain_number(price) + "\">" +
                    money(price) + "</td>\n";
        }
        // These two cells sit inside an HTML comment. A reader that searches the text for td tags
        // without dropping comments counts 13 cells in a row instead of 11.
        page += "<!-- <td class=\"right\">BID</td><td class=\"right\">ASK</td> -->\n";
        page += "<td class=\"right " + cls + "\" data-order=\"" + plain_number(change) + "\">" +
                change_icon(change) + " " + money(change) + "</td>\n";
        page += "<td class=\"right " + cls + "\" data-order=\"" + plain_number(pct) + "\">" +
                percent_text(pct) + "</td>\n";
        page += "<td class=\"right\" data-order=\"" + std::to_string(q->volume) + "\">" +
                detail::group_thousands(q->volume) + "</td>\n</tr>\n";
    }
    page += "</tbody>\n</table>\n";
    return page;
}

// The exchange's own shape: the sector list above the table, headings named by data-name, the
// symbol in a link carrying the company name with any status tag beside it, data-order on every
// number, and the change cells led by an icon (an empty one when unchanged).
std::string market_model::render_real_market_watch(const std::vector<const quote*>& rows) const {
    std::string page;
    page.reserve(rows.size() * 1100 + 4096);
    page +=
        "<div class=\"filters\">\n<select name=\"sector\" class=\"dropdown\">\n"
        "<option value=\"\">All Sectors</option>\n";
    // The option holds the sector code, the same kind of value the rows show, and the name appears
    // only here, so this list is how a reader maps a code to its name.
    for (const auto& [code, name] : sector_names()) {
        page += "<option value=\"" + code + "\">" + html_escape(name) + "</option>\n";
    }
    page += "</select>\n</div>\n";
    // Unlike the plain table this one has no id, so a reader has to find it by its class or
    // headings.
    page += "<table class=\"tbl\" data-page-length=\"25\" data-step=\"" + std::to_string(step_) +
            "\">\n<thead class=\"tbl__head\">\n<tr>";
    // Pairs each data-name with its visible label, in cell order. The two can differ: the column
    // labelled CURRENT is named close.
    static constexpr std::array<std::pair<const char*, const char*>, 11> headings{{
        {"symbol", "SYMBOL"},
        {"sector", "SECTOR"},
        {"listed", "LISTED IN"},
        {"ldcp", "LDCP"},
        {"open", "OPEN"},
        {"high", "HIGH"},
        {"low", "LOW"},
        {"close", "CURRENT"},
        {"change", "CHANGE"},
        {"percentChange", "CHANGE (%)"},
        {"volume", "VOLUME"},
    }};
    for (const auto& [name, label] : headings) {
        page += "<th data-name=\"" + std::string(name) + "\">" + label + "</th>";
    }
    page += "</tr>\n</thead>\n<tbody class=\"tbl__body\">\n";
    for (const auto* q : rows) {
        const auto change = q->current - q->ldcp;
        const auto pct = change_percent(*q);
        // The unchanged case is called noc here and neutral in change_class, so the two cannot be
        // swapped without altering the markup.
        const std::string cls = change > 0   ? "change__text--pos"
                                : change < 0 ? "change__text--neg"
                                             : "change__text--noc";
        const std::string icon = change > 0   ? "<i class=\"icon-up-dir\"></i>"
                                 : change < 0 ? "<i class=\"icon-down-dir\"></i>"
                                              : "<i class=\"\"></i>";
        // The page sorts the percentage on three decimals.
        const auto pct_order = q->ldcp == 0 ? std::int64_t{0} : change * 100000 / q->ldcp;
        // pct_order is in thousandths of a percent, cut toward zero rather than rounded. The
        // digits are taken without the sign, so that the zero padding does not land in front of a
        // minus.
        std::string pct_order_text = std::to_string(pct_order < 0 ? -pct_order : pct_order);
        // Pads to four digits so that one is left before the point: a change of 1 on an ldcp of
        // 800 gives 125, then 0125, then 0.125, while the visible text rounds to 0.13%. No change
        // gives 0.000.
        pct_order_text.insert(0, pct_order_text.size() < 4 ? 4 - pct_order_text.size() : 0, '0');
        pct_order_text.insert(pct_order_text.size() - 3, ".");
        if (pct_order < 0)
            pct_order_text.insert(0, "-");
        // Funds link to another path than companies, so a reader that expects only /company/ links
        // would miss their rows.
        const std::string path = q->is_etf ? "/etf/" : "/company/";
        page += "<tr>\n<td data-search=\"" + q->symbol + "\" data-order=\"" + q->symbol +
                "\">\n  <a class=\"tbl__symbol\" href=\"" + path + q->symbol + "\" data-title=\"" +
                html_escape(q->company) + "\"><strong>" + q->symbol + "</strong></a>\n";
        // Tags share the cell with the link, so the symbol has to be read from the link or the
        // attributes, not from the whole cell's text. A quote without tags adds nothing here.
        for (const auto& tag : tags(*q)) {
            page += "  <div class=\"tag tag--skim tag--def\">" + tag + "</div>\n";
        }
        page += "</td>\n<td>" + q->sector + "</td>\n<td>" + q->listed_in + "</td>\n";
        for (const auto price : {q->ldcp, q->open, q->high, q->low, q->current}) {
            page += "<td class=\"right\" data-order=\"" + plain_number(price) + "\">" +
                    money(price) + "</td>\n";
        }
        page += "<td class=\"right " + cls + "\" data-order=\"" + plain_number(change) + "\">" +
                icon + money(change) + "</td>\n";
        // The sort value has three cut decimals and the text two rounded ones, so they need not
        // agree in the last digit.
        page += "<td class=\"right " + cls + "\" data-order=\"" + pct_order_text + "\">" + icon +
                percent_text(pct) + "</td>\n";
        page += "<td class=\"right\" data-order=\"" + std::to_string(q->volume) + "\">" +
                detail::group_thousands(q->volume) + "</td>\n</tr>\n";
    }
    page += "</tbody>\n</table>\n";
    return page;
}

// For use without a server: fills in the model's fixed page token and otherwise behaves as the
// overload below.
std::string market_model::company_page(const std::string& symbol) const {
    return company_page(symbol, make_token_for_page());
}

std::string market_model::company_page(const std::string& symbol, const std::string& token) const {
    const auto* q = find(symbol);
    // An unknown symbol gives an empty string, not an error page; the caller decides how to
    // answer.
    if (!q)
        return {};
    // A local stream, separate from the one that moves the market, so rendering a page does not
    // disturb the session. Adding or moving a draw below can change the later figures for the same
    // seed.
    auto rs = symbol_seed(seed_, symbol);
    const auto change = q->current - q->ldcp;
    const auto pct = change_percent(*q);
    // The band is 7.5% of the last close, rounded to the nearest hundredth and never below 1.00.
    // An ldcp of 10000 gives 750, so 92.50 to 107.50; an ldcp of 500 gives 38, which is raised to
    // 100, so 4.00 to 6.00.
    const auto band = std::max<std::int64_t>((q->ldcp * 750 + 5000) / 10000, 100);

    // The company name goes in unescaped because head escapes the whole title; escaping it here
    // too would double the entities.
    std::string p = head(q->symbol + " - " + q->company + " | Data Portal", token);
    p += "<body class=\"company\">\n" + navigation();
    p += "<main class=\"container\">\n<section class=\"quote\">\n<div class=\"quote__name\">" +
         html_escape(q->company) + "</div>\n<div class=\"quote__sector\">SECTOR " + q->sector +
         "</div>\n<div class=\"quote__close\">Rs." + money(q->current) +
         "</div>\n<div class=\"quote__change " + change_class(change) + "\">" +
         change_icon(change) + " " + money(change) + " (" + percent_text(pct) +
         ")</div>\n<div class=\"quote__date\">As of step " + std::to_string(step_) +
         "</div>\n</section>\n";

    p += "<div class=\"tabs\"><ul class=\"tabs__list\"><li class=\"active\">REG</li><li>FUT</li>"
         "<li>CSF</li><li>ODL</li></ul>\n<div class=\"tabs__panel active\" data-name=\"REG\">\n"
         "<div class=\"stats\">\n";
    p += stat("OPEN", money(q->open));
    p += stat("HIGH", money(q->high));
    p += stat("LOW", money(q->low));
    p += stat("VOLUME", detail::group_thousands(q->volume));
    // The lower limit stops at 0.01, since the minimum band can exceed a very low price: an ldcp
    // of 60 would otherwise give -0.40.
    p += stat("CIRCUIT BREAKER", money(std::max<std::int64_t>(q->ldcp - band, 1)) + " " + em_dash +
                                     " " + money(q->ldcp + band));
    p += stat("DAY RANGE", money(q->low) + " " + em_dash + " " + money(q->high));
    p += stat("52-WEEK RANGE <span class=\"tooltip\" title=\"Based on closing prices\">^</span>",
              money(q->week_low) + " " + em_dash + " " + money(q->week_high));
    p += stat("LDCP", money(q->ldcp));
    // The bounds are in hundredths as well, so 800 to 3500 reads as 8.00% to 35.00%.
    p += stat("VAR", plain_number(detail::uniform(rs, 800, 3500)) + "%");
    p += stat("HAIRCUT", plain_number(detail::uniform(rs, 1500, 5000)) + "%");
    p += stat("P/E RATIO (TTM) **", plain_number(detail::uniform(rs, 150, 4200)));
    p += stat("1-YEAR CHANGE **", percent_text(detail::uniform(rs, -4000, 9000)));
    p += stat("YTD CHANGE **", percent_text(detail::uniform(rs, -3000, 6000)));
    p += "</div>\n</div>\n";
    // With REG these make four panels in the same order as the tab list. The script at the end of
    // the page pairs tabs and panels by position and loops to 4, so a new tab needs a change in
    // all three places.
    for (const char* tab : {"FUT", "CSF", "ODL"}) {
        p += "<div class=\"tabs__panel\" data-name=\"" + std::string(tab) +
             "\"><p class=\"empty\">No " + tab + " market for this symbol today.</p></div>\n";
    }
    p += "</div>\n";

    // Daily closes for the chart, inside the 52-week range.
    p += "<div class=\"chart\" id=\"chart\"></div>\n<script>window.__chart = {\"symbol\":\"" +
         q->symbol + "\",\"series\":[";
    // At least 1, so the upper bound of the draw stays above zero when the 52-week high and low
    // are equal.
    const auto span = std::max<std::int64_t>(q->week_high - q->week_low, 1);
    for (int day = 0; day < 250; ++day) {
        const auto close = q->week_low + detail::uniform(rs, 0, span);
        // The time is computed in seconds and turned into milliseconds by appending three zeros as
        // text, which keeps the sum within an int. The comma comes before every entry but the
        // first, so the array has no trailing one.
        p += (day ? ",[" : "[") + std::to_string(1735689600 + day * 86400) + "000," +
             plain_number(close) + "," + std::to_string(detail::uniform(rs, 1000, 9000000)) + "]";
    }
    p += "]};</script>\n";

    p += "<section class=\"profile\"><h2>Company Profile</h2>\n";
    for (int para = 0; para < 6; ++para) {
        p += "<p>" + html_escape(q->company) +
             " was incorporated as a public limited company and is listed on the exchange under "
             "the symbol " +
             q->symbol + ". Its principal activity is described in its annual report for " +
             std::to_string(2016 + para) + ", with registered offices and " +
             std::to_string(detail::uniform(rs, 120, 9000)) + " employees. The board met " +
             std::to_string(detail::uniform(rs, 4, 12)) + " times during the year.</p>\n";
    }
    // Shares are a whole count and are only grouped, while free float and market cap are
    // hundredths and get two decimals: 100000000 shows as 1,000,000.00.
    p += "<dl class=\"profile__keys\"><dt>Shares</dt><dd>" +
         detail::group_thousands(detail::uniform(rs, 10000000, 4000000000)) +
         "</dd><dt>Free Float</dt><dd>" + percent_text(detail::uniform(rs, 500, 7500)) +
         "</dd><dt>Market Cap (000's)</dt><dd>" +
         money(detail::uniform(rs, 100000000, 90000000000)) + "</dd></dl>\n</section>\n";

    p += "<section class=\"announce\"><h2>Announcements</h2>\n<table class=\"announce__tbl\">"
         "<thead><tr><th>DATE</th><th>TIME</th><th>TITLE</th><th>DOCUMENT</th></tr></thead>"
         "<tbody>\n";
    static const std::array<const char*, 6> titles{"Financial Results for the Quarter Ended",
                                                   "Board Meeting Notice",
                                                   "Transmission of Annual Report",
                                                   "Material Information",
                                                   "Credit of Interim Dividend",
                                                   "Book Closure Notice"};
    // Rows are computed from a alone, without drawing on rs, so every company shows the same
    // announcements. Row 1 gets month 8, day 12, the second title and document 200037.
    for (int a = 0; a < 135; ++a) {
        const auto month = 1 + (a * 7) % 12;
        // Stays between 1 and 28, so the date exists in whichever month it is paired with.
        const auto day = 1 + (a * 11) % 28;
        p += "<tr><td>" + std::string(month < 10 ? "0" : "") + std::to_string(month) + "/" +
             (day < 10 ? "0" : "") + std::to_string(day) + "/2026</td><td>" +
             std::to_string(9 + a % 8) + ":" + std::to_string(10 + a % 50) + " AM</td><td>" +
             titles[static_cast<std::size_t>(a) % titles.size()] + " " +
             std::to_string(2020 + a % 7) + "</td><td><a href=\"/download/document/" +
             std::to_string(200000 + a * 37) +
             ".pdf\" target=\"_blank\">PDF</a> <a href=\"/announcements/" +
             std::to_string(900000 + a * 13) + "\">View</a></td></tr>\n";
    }
    p += "</tbody></table>\n</section>\n";

    p += "<section class=\"financials\"><h2>Financials</h2>\n<table class=\"financials__tbl\">"
         "<thead><tr><th></th>";
    for (int y = 2021; y <= 2026; ++y)
        p += "<th>" + std::to_string(y) + "</th>";
    p += "</tr></thead><tbody>\n";
    for (const char* row : {"Sales", "Gross Profit", "Profit after Taxation", "EPS", "Total Assets",
                            "Total Liabilities", "Dividend (%)"}) {
        p += "<tr><td>" + std::string(row) + "</td>";
        // Six cells to match the six year headings above; the two loops must change together.
        for (int y = 0; y < 6; ++y) {
            // The range starts below zero, so any row can show a negative amount, down to about
            // -50,000.00.
            p += "<td>" + money(detail::uniform(rs, -5000000, 900000000)) + "</td>";
        }
        p += "</tr>\n";
    }
    p += "</tbody></table>\n</section>\n</main>\n" + footer();
    p += "<script>document.querySelectorAll('.tabs__list li').forEach(function(t,i){t.onclick="
         "function(){var p=document.querySelectorAll('.tabs__panel');for(var j=0;j<4;j++)"
         "p[j].classList.toggle('active',j===i);};});</script>\n</body>\n</html>\n";
    return p;
}

std::string market_model::home_page(const std::string& token) const {
    // An empty token means the page is rendered without a server, so the model's fixed one is
    // used.
    std::string p = head("Data Portal", token.empty() ? make_token_for_page() : token);
    p += "<body class=\"home\">\n" + navigation();
    p += "<main class=\"container\">\n<section class=\"indices\"><h2>Indices</h2>\n"
         "<table class=\"indices__tbl\"><thead><tr><th>INDEX</th><th>CURRENT</th><th>CHANGE</th>"
         "</tr></thead><tbody>\n";
    std::int64_t total_volume = 0;
    // Symbols off the market watch add no volume, though the symbol count further down includes
    // them, as it is simply the size of quotes_.
    for (const auto& q : quotes_)
        total_volume += q.listed ? q.volume : 0;
    // Base values are in hundredths like the prices, so 11245033 shows as 112,450.33.
    const std::array<std::pair<const char*, std::int64_t>, 5> indices{{{"KSE100", 11245033},
                                                                       {"ALLSHR", 7012377},
                                                                       {"KSE30", 3453110},
                                                                       {"KMI30", 16799001},
                                                                       {"BKTI", 2299043}}};
    for (const auto& [name, base] : indices) {
        // The value depends on the step alone, not on the quotes. It climbs 13.37 a step and falls
        // back before reaching 400.00 above its base: at step 30, 40110 leaves 110, so 1.10 is
        // added.
        const auto value = base + (step_ * 1337) % 40000;
        // The change is worked out on its own, not from successive values, and runs from -25.00 to
        // 24.99. At step 10, 970 - 2500 is -1530, shown as -15.30 for every index.
        p += "<tr><td><a href=\"/indices/" + std::string(name) + "\">" + name + "</a></td><td>" +
             money(value) + "</td><td>" + money((step_ * 97) % 5000 - 2500) + "</td></tr>\n";
    }
    p += "</tbody></table>\n</section>\n<section class=\"summary\"><h2>Market Summary</h2>\n<p>"
         "Volume: " +
         detail::group_thousands(total_volume) +
         "</p>\n<p>Symbols: " + std::to_string(quotes_.size()) +
         "</p>\n<p><a href=\"/market-watch\">Open the market watch</a></p>\n</section>\n</main>\n" +
         footer() + "</body>\n</html>\n";
    return p;
}

}  // namespace tickmere::portal_sim

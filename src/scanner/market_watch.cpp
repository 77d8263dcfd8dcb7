#include "scanner/market_watch.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <mutex>
#include <optional>

#include "core/console_log.h"
#include "core/json_depth.h"
#include "core/number_text.h"
#include "core/settings.h"
#include "core/text_format.h"
#include "scanner/html_text.h"
#include "scanner/http_client.h"

namespace tickmere::market_watch {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// Only past the end of numbers that fit a double; no cell of the real page comes near it.
double finite_or_zero(double v) {
    return std::isfinite(v) ? v : 0.0;
}

std::size_t code_points(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

struct parsed_quote {
    market_quote quote;
    double volume = 0.0;  // the whole number the order is decided on
};

// The symbol and the tags of a symbol cell. The exchange's page puts the symbol in a link and a
// status tag (XD, NC, ...) after it in the same cell; joining the cell's text would make PSO and
// its XD tag one symbol, PSOXD, unknown to every store and list.
struct symbol_cell {
    std::string symbol;
    std::vector<std::string> tags;
    html_text::element link;  // the symbol's link; no node when the cell has none
};

void collect_tags(html_text::element node, html_text::element link,
                  std::vector<std::string>& tags) {
    for (const html_text::element child : html_text::children(node)) {
        if (child.node() == link.node()) {
            continue;
        }
        if (html_text::contains(child, link)) {
            collect_tags(child, link, tags);
            continue;
        }
        std::string tag = html_text::cell_text(child);
        if (!tag.empty()) {
            tags.push_back(std::move(tag));
        }
    }
}

symbol_cell read_symbol_cell(html_text::element cell) {
    symbol_cell out;
    const html_text::element link = html_text::first_descendant(cell, "a");
    out.link = link;
    if (link) {
        out.symbol = html_text::cell_text(link);
    }
    if (out.symbol.empty()) {
        out.symbol = html_text::cell_text(cell);
        return out;
    }
    collect_tags(cell, link, out.tags);
    return out;
}

// A cell's number from its text; the data-order attribute (the plain number the page sorts by)
// serves when the text holds none, as when it is empty or cut short. text is the caller's
// buffer, kept from cell to cell.
double cell_number(html_text::element cell, std::string& text) {
    text.clear();
    html_text::append_text(cell, "", text);
    std::erase_if(text, [](char c) { return c == ',' || c == '%'; });
    if (const auto reading = number_text::read_decimal(text_format::strip_view(text))) {
        return reading->value;
    }
    return clean_number(cell.attribute_view("data-order"));
}

// A change shown without its sign beside a falling marker is a fall.
double signed_change(html_text::element cell, double value) {
    if (value <= 0.0) {
        return value;
    }
    const bool falling = cell.has_class("change__text--neg") ||
                         html_text::any_descendant_has_class(cell, "i", "icon-down-dir");
    return falling ? -value : value;
}

std::vector<std::string> split_indices(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        if (comma == std::string::npos) {
            comma = text.size();
        }
        std::string name = text_format::strip(std::string_view(text).substr(start, comma - start));
        if (!name.empty()) {
            out.push_back(std::move(name));
        }
        start = comma + 1;
    }
    return out;
}

void read_details(const std::vector<html_text::element>& cells, html_text::element link,
                  market_quote& quote, double volume, std::string& text) {
    quote_details& d = quote.details;
    if (link) {
        // Stripped, then repaired: the same text as the other way round, with one copy.
        d.company =
            text_format::repair_utf8(text_format::strip_view(link.attribute_view("data-title")));
        d.is_etf = link.attribute_view("href").find("/etf/") != std::string_view::npos;
    }
    d.sector = html_text::cell_text(cells[1]);
    d.indices = split_indices(html_text::cell_text(cells[2]));
    d.ldcp = finite_or_zero(cell_number(cells[3], text));
    d.open = finite_or_zero(cell_number(cells[4], text));
    d.high = finite_or_zero(cell_number(cells[5], text));
    d.low = finite_or_zero(cell_number(cells[6], text));
    d.change = finite_or_zero(signed_change(cells[8], cell_number(cells[8], text)));
    d.value_traded = finite_or_zero(quote.current * volume);
}

// The page's <select name="sector"> list; the first such list when there are several.
std::vector<sector_name> read_sector_list(html_text::element root) {
    std::vector<sector_name> out;
    const html_text::element select = html_text::first_descendant(root, "select", "name", "sector");
    for (const html_text::element option : html_text::descendants(select, "option")) {
        std::string code = text_format::strip(option.attribute_view("value"));
        std::string name = html_text::text(option, " ");
        if (!code.empty() && !name.empty()) {
            out.push_back({std::move(code), std::move(name)});
        }
    }
    return out;
}

// The portal hands out a token that rotates; it is kept per portal address so one portal's token
// is never sent to another.
class token_memory {
  public:
    std::optional<std::string> get(const std::string& base_url) {
        std::lock_guard lock(mutex_);
        const auto it = tokens_.find(base_url);
        if (it == tokens_.end()) {
            return std::nullopt;
        }
        return it->second;
    }
    void put(const std::string& base_url, const std::string& token) {
        std::lock_guard lock(mutex_);
        tokens_[base_url] = token;
    }
    void forget(const std::string& base_url) {
        std::lock_guard lock(mutex_);
        tokens_.erase(base_url);
    }

  private:
    std::mutex mutex_;
    std::map<std::string, std::string> tokens_;
};

token_memory& remembered_tokens() {
    static token_memory memory;
    return memory;
}

// One download may take up to three requests (refused, token page, retry); the deadline
// bounds all of them together, so a portal that trickles every answer cannot hold the caller
// for three deadlines.
class download_budget {
  public:
    explicit download_budget(const download_limits& limits)
        : limits_(limits), end_(std::chrono::steady_clock::now() + limits.deadline) {}

    const download_limits& limits() const { return limits_; }

    // What is left of the deadline for the next request; a spent budget is a time-out.
    std::chrono::milliseconds remaining(const std::string& url) const {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            throw http_client::timeout_error(
                "Timed out: the download took longer than " +
                std::to_string(limits_.deadline.count()) +
                " milliseconds for url: " + http_client::shown_url(url));
        }
        return left;
    }

  private:
    download_limits limits_;
    std::chrono::steady_clock::time_point end_;
};

http_client::request_options plain_request(const download_budget& budget, const std::string& url) {
    http_client::request_options o;
    o.user_agent = USER_AGENT;
    o.connect_timeout = budget.limits().timeout;
    o.idle_timeout = budget.limits().timeout;
    o.deadline = budget.remaining(url);
    o.abandon = budget.limits().abandon;
    return o;
}

http_client::request_options token_request(const download_budget& budget, const std::string& url,
                                           const std::string& token) {
    http_client::request_options o = plain_request(budget, url);
    o.headers = {{"X-Requested-With", "XMLHttpRequest"}, {"X-Req-Id", token}};
    return o;
}

bool is_refusal(const http_client::http_error& e) {
    return e.status() == 403 || e.status() == 404;
}

// The token from the portal's home page; nothing when the page cannot be had or has none.
std::optional<std::string> fetch_token(http_client::session& s, const std::string& base_url,
                                       const download_budget& budget) {
    try {
        const std::string home = base_url + "/";
        const std::string token =
            extract_portal_token(s.get(home, plain_request(budget, home)).body);
        if (!token.empty()) {
            return token;
        }
    } catch (const http_client::abandoned_error&) {
        throw;
    } catch (const http_client::http_failure&) {
        // The caller reports the refusal that sent it here, not this.
    }
    return std::nullopt;
}

http_client::response download(const std::string& base_url, const download_limits& limits) {
    const std::string url = base_url + MARKET_WATCH_PATH;
    http_client::session s;
    const download_budget budget(limits);
    token_memory& memory = remembered_tokens();
    const std::optional<std::string> known = memory.get(base_url);
    try {
        return s.get(url, known ? token_request(budget, url, *known) : plain_request(budget, url));
    } catch (const http_client::http_error& refused) {
        if (!is_refusal(refused)) {
            throw;
        }
        const std::optional<std::string> token = fetch_token(s, base_url, budget);
        if (!token) {
            if (known) {
                // The portal no longer publishes a token: the next call starts plain again.
                memory.forget(base_url);
            }
            throw;
        }
        memory.put(base_url, *token);
        return s.get(url, token_request(budget, url, *token));
    }
}

bool is_token_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || is_digit(c) || c == '_' || c == '-';
}

// From the "{" at start, the end of the object literal (one past its "}"), minding strings.
std::size_t object_end(std::string_view text, std::size_t start) {
    int depth = 0;
    for (std::size_t i = start; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            i = json_depth::string_end(text, i) - 1;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string_view::npos;
}

}  // namespace

std::vector<std::string> market_watch_table::columns() const {
    if (rows.empty()) {
        return {};
    }
    return {"Symbol", "Current", "Change %", "Volume", "Rank"};
}

double clean_number(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (char c : value) {
        if (c != ',' && c != '%') {
            text += c;
        }
    }
    // "", "-" and "None" are no numbers either; beyond the double range reads as +-inf or +-0.
    const auto reading = number_text::read_decimal(text_format::strip_view(text));
    return reading ? reading->value : 0.0;
}

market_watch_table parse_market_watch(std::string_view html, int limit) {
    market_watch_table table;
    const html_text::document doc(html);
    table.sectors = read_sector_list(doc.root());
    const html_text::element tbl = html_text::first_table_with_class(doc.root(), TABLE_CLASS);
    if (!tbl) {
        return table;
    }
    const std::vector<html_text::element> rows = html_text::rows(tbl);
    std::vector<parsed_quote> quotes;
    quotes.reserve(rows.size());
    // One buffer of cells and one of cell text serve every row.
    std::vector<html_text::element> cells;
    std::string text;
    // The first row is the heading, whatever cells it holds.
    for (std::size_t r = 1; r < rows.size(); ++r) {
        html_text::data_cells(rows[r], cells);
        if (cells.size() < MIN_DATA_CELLS) {
            continue;
        }
        parsed_quote q;
        symbol_cell symbol = read_symbol_cell(cells[0]);
        if (code_points(symbol.symbol) > MAX_SYMBOL_LENGTH) {
            ++table.skipped_long_symbols;
            continue;
        }
        q.quote.symbol = std::move(symbol.symbol);
        q.quote.details.tags = std::move(symbol.tags);
        const html_text::element link = symbol.link;
        q.quote.current = finite_or_zero(cell_number(cells[7], text));
        q.quote.change_percent =
            finite_or_zero(signed_change(cells[9], cell_number(cells[9], text)));
        const double volume = cell_number(cells[10], text);
        q.volume = std::clamp(std::trunc(volume), -MAX_VOLUME, MAX_VOLUME);
        if (q.volume == 0.0) {
            q.volume = 0.0;  // -0.9 cuts to -0.0, which must still read "0"
        }
        read_details(cells, link, q.quote, q.volume, text);
        quotes.push_back(std::move(q));
    }
    std::stable_sort(
        quotes.begin(), quotes.end(),
        [](const parsed_quote& a, const parsed_quote& b) { return a.volume > b.volume; });
    const std::size_t keep =
        limit > 0 ? std::min(quotes.size(), static_cast<std::size_t>(limit)) : 0;
    table.rows.reserve(keep);
    for (std::size_t i = 0; i < keep; ++i) {
        market_quote quote = std::move(quotes[i].quote);
        // Whole and within MAX_VOLUME, so exact in 64 bits.
        quote.volume = static_cast<std::int64_t>(quotes[i].volume);
        quote.rank = static_cast<int>(i) + 1;
        table.rows.push_back(std::move(quote));
    }
    return table;
}

std::string extract_portal_token(std::string_view page) {
    static constexpr std::string_view marker = "window.__ps";
    // One pass: a search resumes after the object it has read, and an object that never closes
    // ends the search, so no byte is read twice for every marker before it.
    std::size_t next = 0;
    for (std::size_t at = page.find(marker); at != std::string_view::npos;
         at = page.find(marker, next)) {
        next = at + marker.size();
        std::size_t i = next;
        while (i < page.size() &&
               (page[i] == ' ' || page[i] == '\t' || page[i] == '\n' || page[i] == '\r')) {
            ++i;
        }
        if (i >= page.size() || page[i] != '=') {
            continue;
        }
        const std::size_t open = page.find_first_not_of(" \t\r\n", i + 1);
        if (open == std::string_view::npos || page[open] != '{') {
            continue;
        }
        const std::size_t end = object_end(page, open);
        if (end == std::string_view::npos) {
            return {};
        }
        next = end;
        // The object holds plain string members; find "_k" and read its string value.
        const std::string_view object = page.substr(open, end - open);
        static constexpr std::string_view key = "\"_k\"";
        const std::size_t k = object.find(key);
        if (k == std::string_view::npos) {
            continue;
        }
        std::size_t v = object.find_first_not_of(" \t\r\n", k + key.size());
        if (v == std::string_view::npos || object[v] != ':') {
            continue;
        }
        v = object.find_first_not_of(" \t\r\n", v + 1);
        if (v == std::string_view::npos || object[v] != '"') {
            continue;
        }
        const std::size_t close = object.find('"', v + 1);
        if (close == std::string_view::npos) {
            continue;
        }
        const std::string_view token = object.substr(v + 1, close - v - 1);
        if (token.size() == 43 && std::all_of(token.begin(), token.end(), is_token_char)) {
            return std::string(token);
        }
    }
    return {};
}

market_watch_table get_market_watch_from(const std::string& base_url, int limit,
                                         std::chrono::milliseconds timeout) {
    download_limits limits;
    limits.timeout = timeout;
    return get_market_watch_from(base_url, limit, limits);
}

market_watch_table get_market_watch_from(const std::string& base_url, int limit,
                                         const download_limits& limits) {
    return get_market_watch_page_from(base_url, limit, limits).table;
}

market_watch_page get_market_watch_page_from(const std::string& base_url, int limit,
                                             const download_limits& limits) {
    http_client::response r = download(base_url, limits);
    console_log::write(console_log::topic::portal_status,
                       "PSX Status: " + std::to_string(r.status));
    market_watch_page page;
    page.table = parse_market_watch(r.body, limit);
    if (page.table.skipped_long_symbols > 0) {
        console_log::write(console_log::topic::skipped_rows,
                           "Skipped " + std::to_string(page.table.skipped_long_symbols) +
                               " rows whose symbol is longer than " +
                               std::to_string(MAX_SYMBOL_LENGTH) + " characters");
    }
    page.text = std::move(r.body);
    return page;
}

market_watch_page get_market_watch_page(int limit) {
    return get_market_watch_page_from(portal_base_url(), limit);
}

market_watch_table get_market_watch(int limit) {
    return get_market_watch_from(portal_base_url(), limit);
}

}  // namespace tickmere::market_watch

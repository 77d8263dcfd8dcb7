#pragma once
// The market-watch reader: downloads the portal's market watch and parses it into quotes
// ordered by traded volume, highest first.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "scanner/http_client.h"

namespace tickmere::market_watch {

// What a row of the exchange's page carries beside the scan's own values. It lives in memory
// only: the daily log, the history and the 52-week store keep their columns.
struct quote_details {
    // Status tags shown after the symbol's link in its cell ("XD", "NC"), in page order.
    std::vector<std::string> tags;
    std::string company;  // the link's data-title, character references decoded
    bool is_etf = false;  // the link goes to an /etf/ page
    // Cell 1: the sector code ("0801"); a futures row holds its contract month here.
    std::string sector;
    std::vector<std::string> indices;  // cell 2, split on commas ("ALLSHR", "KSE100")
    double ldcp = 0.0;                 // last day's closing price
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double change = 0.0;        // current - LDCP as the page shows it
    double value_traded = 0.0;  // current x volume, in rupees
    bool operator==(const quote_details&) const = default;
};

struct market_quote {
    std::string symbol;           // Symbol
    double current = 0.0;         // Current
    double change_percent = 0.0;  // Change %
    std::int64_t volume = 0;      // Volume, whole; its text form is "1,234,567"
    int rank = 0;                 // Rank, from 1
    quote_details details;
};

// One entry of the page's own sector list: <option value="0801">AUTOMOBILE ASSEMBLER</option>.
struct sector_name {
    std::string code;
    std::string name;
    bool operator==(const sector_name&) const = default;
};

struct market_watch_table {
    std::vector<market_quote> rows;
    // The page's <select name="sector"> list, in page order; empty when the page has none.
    std::vector<sector_name> sectors;
    // Rows left out because their symbol cell was longer than MAX_SYMBOL_LENGTH.
    std::size_t skipped_long_symbols = 0;
    bool empty() const { return rows.empty(); }
    // "Symbol", "Current", "Change %", "Volume", "Rank" for a non-empty table; none when empty.
    std::vector<std::string> columns() const;
};

// Page path appended to the portal base address, and the reader's fixed request values.
inline constexpr const char* MARKET_WATCH_PATH = "/market-watch";
inline constexpr const char* USER_AGENT = "Mozilla/5.0";
inline constexpr int REQUEST_TIMEOUT_SECONDS =
    static_cast<int>(http_client::REQUEST_TIMEOUT.count());
inline constexpr int DEFAULT_LIMIT = 100;
// The most rows a whole-market download keeps: the scan's and the full 52-week update's.
inline constexpr int FULL_MARKET_LIMIT = 1000;
inline constexpr const char* TABLE_CLASS = "tbl";
inline constexpr std::size_t MIN_DATA_CELLS = 11;
// A longer symbol cell holds no symbol; its row is skipped.
inline constexpr std::size_t MAX_SYMBOL_LENGTH = 64;
// Volumes saturate here (the whole exchange trades about 1e9 shares a day).
inline constexpr double MAX_VOLUME = 1e15;

// Downloads the market watch from the configured portal and returns at most limit quotes, highest
// volume first. Prints "PSX Status: {code}" for an answer that is not an error status. Throws the
// HTTP client's failures (http_client::http_failure and its kinds); a page without the table or
// without usable rows gives an empty table.
//
// The portal refuses a plain request (404, or 403) unless it carries X-Requested-With and an
// X-Req-Id token published in "window.__ps" on its HTML pages. The reader then reads the token
// from "/" and retries once; the token is kept (per portal address, shared by all threads) for
// later calls, which send it from the start and refresh it once when it is refused.
market_watch_table get_market_watch(int limit = DEFAULT_LIMIT);

// The same for an explicit portal address (scheme and host, no trailing "/") and time-out, which
// bounds connecting and each wait for data.
market_watch_table get_market_watch_from(
    const std::string& base_url, int limit = DEFAULT_LIMIT,
    std::chrono::milliseconds timeout = std::chrono::seconds(REQUEST_TIMEOUT_SECONDS));

// The bounds of one download; the defaults are the production ones.
struct download_limits {
    // Connecting and each wait for data.
    std::chrono::milliseconds timeout = std::chrono::seconds(REQUEST_TIMEOUT_SECONDS);
    // The whole download, handshake included, so a page that keeps trickling in cannot hold
    // the caller.
    std::chrono::milliseconds deadline = http_client::request_options{}.deadline;
    // Set by another thread to give the download up (http_client::abandoned_error).
    const std::atomic<bool>* abandon = nullptr;
};

// The same with every bound of the download given (tests use short ones).
market_watch_table get_market_watch_from(const std::string& base_url, int limit,
                                         const download_limits& limits);

// One download's page text (decoded to UTF-8) with the table parsed from it, for a caller that
// keeps the page as well (the session recorder).
struct market_watch_page {
    std::string text;
    market_watch_table table;
};

// get_market_watch, keeping the page text.
market_watch_page get_market_watch_page(int limit = DEFAULT_LIMIT);
market_watch_page get_market_watch_page_from(const std::string& base_url, int limit,
                                             const download_limits& limits = {});

// Parses a market-watch page without any download: the first table of class "tbl", its first
// row dropped, rows with fewer than 11 data cells or an over-long symbol skipped, stable-sorted
// by volume, cut to limit. When the symbol cell holds a link, the symbol is the link's text and
// every other element or text in the cell is one status tag; a cell without a link (or with
// an empty one) reads whole, as a symbol without tags. A price or change that does not fit a double
// reads 0; a volume saturates at MAX_VOLUME. A page past the parse bounds throws
// html_text::page_too_complex.
market_watch_table parse_market_watch(std::string_view html, int limit = DEFAULT_LIMIT);

// One cell text to a number; 0 for anything that is not entirely a decimal number once ","
// and "%" are removed and white space stripped ("1,234.50" -> 1234.5, "12abc" -> 0, "-" -> 0).
// Beyond the double range it reads as +-infinity or +-0. Unlike breakout_52week::clean_number,
// which takes the first number anywhere in a text, the whole cell must be the number.
double clean_number(std::string_view value);

// The _k member of the page's "window.__ps = {...};" when it is 43 characters of letters, digits,
// "_" and "-"; "" otherwise. A marker inside an earlier object is part of that object, and an
// object that never closes ends the search (one pass over the page).
std::string extract_portal_token(std::string_view page);

}  // namespace tickmere::market_watch

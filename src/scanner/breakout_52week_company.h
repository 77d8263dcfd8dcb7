#pragma once
// The company-page 52-week reader: finds the range in a page's text, downloads one symbol's
// company page, and keeps the store up to date with every good download.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "core/clock.h"
#include "scanner/breakout_52week_types.h"
#include "scanner/http_client.h"

namespace tickmere::breakout_52week {

// Company pages live under PORTAL_BASE_URL + COMPANY_PATH + {symbol}.
inline constexpr std::string_view COMPANY_PATH = "/company/";
inline constexpr const char* COMPANY_USER_AGENT =
    "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 Chrome/120.0 Safari/537.36";
inline constexpr std::chrono::seconds REQUEST_TIMEOUT{15};

// (low, high) from the first of the two range patterns that gives a pair with both numbers
// above 0; (0.0, 0.0) when neither does. Text that is not valid UTF-8 is repaired first.
std::pair<double, double> extract_52_week_range(std::string_view page_text);

// The text a page shows: every text piece in document order, except inside script, style and
// template elements and comments, stripped of Unicode white space, empty pieces dropped,
// joined with one blank.
std::string page_text(std::string_view html);

// The symbol as one URL path segment: every byte except ASCII letters, digits, "-", "_" and
// "~" percent-encoded, so a symbol read from a page can never reach another path.
std::string encode_path_segment(std::string_view symbol);

// How a download is made; the defaults are the production ones.
struct fetch_options {
    std::string base_url;                                 // "" means portal_base_url()
    const clock* time_source = nullptr;                   // nullptr means the system clock
    std::chrono::milliseconds timeout = REQUEST_TIMEOUT;  // connecting and each wait for data
    // When set and true, the download ends with http_client::abandoned_error, which passes to
    // the caller instead of becoming a status.
    const std::atomic<bool>* abandon = nullptr;
};

// One download of the symbol's company page. Never throws: every failure becomes a status
// ("INVALID SYMBOL", "RANGE NOT FOUND", "TIMEOUT", "NETWORK ERROR: ...", "PARSER ERROR: ...").
week52_record fetch_52_week_range(std::string_view symbol, http_client::session& session,
                                  const fetch_options& options = {});
week52_record fetch_52_week_range(std::string_view symbol);

// Downloads the symbol's page and saves a good result into the store at once; on a failed
// download returns the stored record marked "OLD CACHE" (the file is not written), or the
// failure when nothing usable is stored. The download runs outside the store lock. Throws only
// when the store holds a malformed member for the symbol or the data folder cannot be created.
// A good result is not saved when another writer saved the symbol's member while the download
// ran: that member is newer than this lookup.
week52_record get_52_week_range(std::string_view symbol, http_client::session& session,
                                const fetch_options& options = {});
week52_record get_52_week_range(std::string_view symbol);

// Where one lookup stands in the order of the store's writes, for a caller that merges later.
struct lookup_writes {
    std::uint64_t before = 0;  // writes_so_far() as the lookup began, before its download
    std::uint64_t saved = 0;   // the lookup's own save of the symbol; 0 when it saved nothing
};
week52_record get_52_week_range(std::string_view symbol, http_client::session& session,
                                const fetch_options& options, lookup_writes& writes);

}  // namespace tickmere::breakout_52week

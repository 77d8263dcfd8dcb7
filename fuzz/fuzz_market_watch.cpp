// Bytes as a downloaded market-watch page: the table parser and the token reader.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text_format.h"
#include "fuzz_check.h"
#include "scanner/html_text.h"
#include "scanner/market_watch.h"

namespace mw = tickmere::market_watch;
using tickmere::fuzz::require;

namespace {

// After an optional minus sign, places are counted from the right: a comma belongs where the
// characters left, this one included, are a multiple of 4. In "1,234" index 1 has 4 left and must
// be the comma; in "1234" index 0 has 4 left, so its digit fails.
bool whole_number_text(std::string_view v) {
    if (!v.empty() && v.front() == '-') {
        v.remove_prefix(1);
    }
    // Catches a lone minus sign as well as empty text.
    if (v.empty()) {
        return false;
    }
    // Digits with a comma before every group of three counted from the right.
    for (std::size_t k = 0; k < v.size(); ++k) {
        const bool comma_place = (v.size() - k) % 4 == 0;
        if (comma_place != (v[k] == ',') || (!comma_place && (v[k] < '0' || v[k] > '9'))) {
            return false;
        }
    }
    // ",234" gets through the loop, since its first character stands at a comma place.
    return v.front() != ',';
}

// Empty is accepted because arbitrary bytes need not hold a token; anything else must have the
// full length.
bool token_shape(const std::string& t) {
    if (t.empty()) {
        return true;
    }
    if (t.size() != 43) {
        return false;
    }
    for (char c : t) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);

    // The token reader never parses the page, so it runs on pages past the bounds as well.
    require(token_shape(mw::extract_portal_token(html)), "token is empty or 43 token characters");

    mw::market_watch_table full;
    try {
        full = mw::parse_market_watch(html, 1000);
    } catch (const tickmere::html_text::page_too_complex&) {
        return 0;  // a failed scan with the bound's message
    }
    require(full.rows.size() <= 1000, "at most limit rows");
    require(full.columns().empty() == full.empty(), "columns only for a non-empty table");
    // Infinity lets the first row pass whatever its volume; equal volumes pass too, so only a rise
    // from one row to the next aborts.
    double previous_volume = INFINITY;
    for (std::size_t i = 0; i < full.rows.size(); ++i) {
        const mw::market_quote& q = full.rows[i];
        require(q.rank == static_cast<int>(i) + 1, "ranks count from 1 in row order");
        require(!std::isnan(q.current) && !std::isnan(q.change_percent),
                "cell numbers are never NaN");
        const auto volume = static_cast<double>(q.volume);
        require(std::abs(volume) <= mw::MAX_VOLUME, "volume saturates at MAX_VOLUME");
        require(whole_number_text(tickmere::text_format::thousands(q.volume)),
                "volume's text is a whole number with comma thousands");
        require(volume <= previous_volume, "rows ordered by volume, highest first");
        previous_volume = volume;
        require(tickmere::fuzz::valid_utf8(q.symbol), "symbol is valid UTF-8");
        require(std::isfinite(q.current) && std::isfinite(q.change_percent),
                "cell numbers are finite");
        // size() counts bytes and a UTF-8 character takes up to four, hence the factor.
        require(q.symbol.size() <= 4 * mw::MAX_SYMBOL_LENGTH, "symbols are at most 64 characters");
    }

    // A smaller limit cuts the same stable order: its rows are the first rows of the full table.
    const int limit = static_cast<int>(size % 6) - 1;
    // The limit follows the input's length and runs from -1 to 4: 12 bytes give -1, 17 give 4.
    // These bytes have already parsed within the bounds, so an exception here is left uncaught and
    // ends the run as a crash.
    const mw::market_watch_table cut = mw::parse_market_watch(html, limit);
    // The sign is tested first because a negative limit turned into size_t would be huge, and min
    // would pick the full row count.
    const std::size_t expected = limit > 0 ? std::min<std::size_t>(full.rows.size(), limit) : 0;
    require(cut.rows.size() == expected, "limit cuts to min(rows, limit), none for limit <= 0");
    for (std::size_t i = 0; i < cut.rows.size(); ++i) {
        const mw::market_quote& a = cut.rows[i];
        const mw::market_quote& b = full.rows[i];
        // Plain == works on the doubles since the loop over the full table has ruled out NaN,
        // which is unequal to itself.
        require(a.symbol == b.symbol && a.current == b.current &&
                    a.change_percent == b.change_percent && a.volume == b.volume &&
                    a.rank == b.rank,
                "a cut table is a prefix of the full one");
    }

    return 0;
}

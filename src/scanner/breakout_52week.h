#pragma once
// The 52-week rules: where a price stands against a stored 52-week high, and the number cleaner
// that the rules and the company-page reader share. Pure functions; nothing is downloaded.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/text_format.h"
#include "scanner/breakout_52week_types.h"

namespace tickmere::breakout_52week {

// Percent below the high that still counts as near.
inline constexpr double NEAR_PERCENTAGE = 1.0;
// A price less than this below the high (or equal to it) is at the high.
inline constexpr double EQUALITY_TOLERANCE = 0.001;

// Full statuses, and the short forms shown in the Breakout column.
inline constexpr std::string_view STATUS_NEW_BREAKOUT = "NEW 52W BREAKOUT";
inline constexpr std::string_view STATUS_AT_HIGH = "AT 52W HIGH";
inline constexpr std::string_view STATUS_NEAR_HIGH = "NEAR 52W HIGH";
inline constexpr std::string_view STATUS_BELOW_HIGH = "BELOW 52W HIGH";
inline constexpr std::string_view STATUS_NO_DATA = "NO DATA";

inline constexpr std::string_view SHORT_BREAKOUT = "BREAKOUT";
inline constexpr std::string_view SHORT_AT_HIGH = "AT HIGH";
inline constexpr std::string_view SHORT_NEAR = "NEAR";
inline constexpr std::string_view SHORT_BELOW = "BELOW";

// Where a price stands against its stored 52-week high. The texts above are this state's edges;
// none is a row that was never judged, and its texts are empty.
enum class week52_state : std::uint8_t { none, no_data, below, near_high, at_high, breakout };

// "NEW 52W BREAKOUT", ... for the Breakout Full column and the rules; "NO DATA" for no data,
// "" for none.
std::string_view full_text(week52_state s);
// "BREAKOUT", "AT HIGH", "NEAR", "BELOW" for the Breakout column; "NO DATA" for no data, "" for
// none.
std::string_view short_text(week52_state s);
// The state a full status text names; anything else is no data.
week52_state state_from_full_text(std::string_view full_status);
// At or above the high: a new breakout or at the high.
inline bool is_at_or_above_high(week52_state s) {
    return s == week52_state::breakout || s == week52_state::at_high;
}
inline bool is_near_high(week52_state s) {
    return s == week52_state::near_high;
}

// Text shown for a high or distance when there is no high above 0.
inline constexpr std::string_view NO_VALUE_TEXT = text_format::no_value;

struct breakout_result {
    double distance_percent = 0.0;  // (price - high) / high * 100, rounded to two decimals
    week52_state state = week52_state::no_data;  // full_text gives its status text
    bool is_breakout = false;                    // at or above the high
};

// Where a listed price stands against its stored high, without the texts: the scan judges every
// row with it and makes the texts only for the rows it shows or alerts on.
struct week52_standing {
    std::optional<double> high;  // the stored high; none when there is no high above 0
    double distance = 0.0;       // distance_percent of the classification
    week52_state state = week52_state::no_data;
    bool is_breakout = false;
};

// "1,250.50" or "--"
std::string high_text(const week52_standing& s);
// "+0.85%" or "--"
std::string distance_text(const week52_standing& s);

// The first "-"?digits("."digits)? in the text once "," and the "Rs." / "RS." / "Rs" currency
// marks are removed and white space trimmed; 0.0 when there is none or it is beyond the double
// range. Unlike market_watch::clean_number, which reads the whole cell or gives 0, this one
// searches a company page's text and takes the first number it finds ("Rs. 64.6 (high)" -> 64.6).
double clean_number(std::string_view value);
// A number goes through its shortest text form, so it reads as the text rule gives it.
double clean_number(double value);

std::string_view short_status(std::string_view full_status);

breakout_result calculate_breakout_status(double current_price, double week_high,
                                          double near_percentage = NEAR_PERCENTAGE);

// Looks the symbol, already in upper case, up in the map; a missing or malformed member is no
// data.
week52_standing get_52week_standing(const week52_map& map, const std::string& upper_symbol,
                                    double current_price);

}  // namespace tickmere::breakout_52week

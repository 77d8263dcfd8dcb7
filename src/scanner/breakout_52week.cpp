/*
 * Judges a price against a 52-week high and gives back a state, a distance and a breakout flag.
 * get_52week_standing takes the high from the map and passes it with the price to
 * calculate_breakout_status, which sends both through clean_number before comparing them. The
 * state travels as an enum; full_text, short_text, high_text and distance_text make the display
 * texts from it separately. Nothing is kept between calls, so the functions need no set order.
 */
#include "scanner/breakout_52week.h"

#include <charconv>
#include <cmath>
#include <system_error>

#include "core/number_text.h"
#include "core/text_format.h"

namespace tickmere::breakout_52week {
namespace {

// pos stays put after an erase, so marks standing side by side all go. The argument what must not
// be empty: find would match at pos forever.
void remove_all(std::string& s, std::string_view what) {
    std::string::size_type pos = 0;
    while ((pos = s.find(what, pos)) != std::string::npos) {
        s.erase(pos, what.size());
    }
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

}  // namespace

double clean_number(std::string_view value) {
    std::string text(value);
    // Order matters: "Rs." before "Rs", so "Rs.64" loses its dot with the mark.
    for (std::string_view mark : {",", "Rs.", "RS.", "Rs"}) {
        remove_all(text, mark);
    }
    const std::string s = text_format::strip(text);

    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n; ++i) {
        std::size_t start = i;
        std::size_t j = i;
        // A minus counts only directly before a digit: "- 5" reads as 5, and "--5" as -5 from the
        // second minus.
        if (s[j] == '-') {
            ++j;
        }
        if (j >= n || !is_digit(s[j])) {
            continue;
        }
        while (j < n && is_digit(s[j])) {
            ++j;
        }
        // The dot is taken only with a digit after it, so "64." reads as 64 and "1.2.3" as 1.2.
        if (j + 1 < n && s[j] == '.' && is_digit(s[j + 1])) {
            j += 2;
            while (j < n && is_digit(s[j])) {
                ++j;
            }
        }
        // A run of digits beyond the double range reads as 0 here, not as infinity.
        const auto reading =
            number_text::read_decimal(std::string_view(s).substr(start, j - start));
        return reading && reading->where == number_text::range::within ? reading->value : 0.0;
    }
    return 0.0;
}

double clean_number(double value) {
    // In the plain decimal range the shortest text reads back as the same double, so the text
    // round trip can be skipped; outside it the exponent form reads differently.
    const double magnitude = std::fabs(value);
    if (value == 0.0 || (magnitude >= 1e-4 && magnitude < 1e16)) {
        return value;
    }
    // The scan stops at the exponent's "e", so 2.5e-07 comes back as 2.5.
    return clean_number(text_format::shortest(value));
}

std::string_view full_text(week52_state s) {
    switch (s) {
        case week52_state::breakout:
            return STATUS_NEW_BREAKOUT;
        case week52_state::at_high:
            return STATUS_AT_HIGH;
        case week52_state::near_high:
            return STATUS_NEAR_HIGH;
        case week52_state::below:
            return STATUS_BELOW_HIGH;
        case week52_state::no_data:
            return STATUS_NO_DATA;
        case week52_state::none:
            break;
    }
    return {};
}

std::string_view short_text(week52_state s) {
    switch (s) {
        case week52_state::breakout:
            return SHORT_BREAKOUT;
        case week52_state::at_high:
            return SHORT_AT_HIGH;
        case week52_state::near_high:
            return SHORT_NEAR;
        case week52_state::below:
            return SHORT_BELOW;
        case week52_state::no_data:
            return STATUS_NO_DATA;
        case week52_state::none:
            break;
    }
    return {};
}

// "NO DATA", the empty text and unknown texts all fall through to no_data, so none does not
// survive a round trip through full_text.
week52_state state_from_full_text(std::string_view full_status) {
    for (week52_state s : {week52_state::breakout, week52_state::at_high, week52_state::near_high,
                           week52_state::below}) {
        if (full_status == full_text(s)) {
            return s;
        }
    }
    return week52_state::no_data;
}

std::string_view short_status(std::string_view full_status) {
    return short_text(state_from_full_text(full_status));
}

breakout_result calculate_breakout_status(double current_price, double week_high,
                                          double near_percentage) {
    const double price = clean_number(current_price);
    const double high = clean_number(week_high);
    breakout_result result;
    // Also guards the division below; the result keeps its defaults: no_data, distance 0, no
    // breakout.
    if (price <= 0 || high <= 0) {
        return result;
    }
    const double d = (price - high) / high * 100;
    // Rounded for the result only; the near test uses d itself. At price 98.996 and high 100, d is
    // -1.004: the distance reads -1.00, yet the state is below.
    result.distance_percent = text_format::round2(d);
    // Tested before the tolerance, so against a high of 100 a price of 100.0005 is a breakout
    // while 99.9995 is at the high.
    if (price > high) {
        result.state = week52_state::breakout;
        result.is_breakout = true;
    } else if (std::fabs(price - high) < EQUALITY_TOLERANCE) {
        result.state = week52_state::at_high;
        result.is_breakout = true;
    } else if (std::fabs(d) <= near_percentage) {
        result.state = week52_state::near_high;
    } else {
        result.state = week52_state::below;
    }
    return result;
}

std::string high_text(const week52_standing& s) {
    return text_format::thousands2_or_none(s.high);
}

std::string distance_text(const week52_standing& s) {
    // The high decides, not the distance, since 0 is also a real distance for a price equal to its
    // high.
    return text_format::signed_percent_or_none(s.high ? std::optional(s.distance) : std::nullopt);
}

week52_standing get_52week_standing(const week52_map& map, const std::string& upper_symbol,
                                    double current_price) {
    const double week_high = map.week_high(upper_symbol);
    const breakout_result result =
        calculate_breakout_status(current_price, week_high, NEAR_PERCENTAGE);

    week52_standing standing;
    standing.distance = result.distance_percent;
    standing.state = result.state;
    standing.is_breakout = result.is_breakout;
    // Depends on the high alone: with a price of 0 the state is no_data, but the high is still
    // there to show.
    if (week_high > 0) {
        standing.high = week_high;
    }
    return standing;
}

}  // namespace tickmere::breakout_52week

#pragma once
// The system's text forms for numbers and times, in one place.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/clock.h"

namespace tickmere::text_format {

// The platform's text line end, used by every file the system writes.
#ifdef _WIN32
inline constexpr std::string_view line_end = "\r\n";
#else
inline constexpr std::string_view line_end = "\n";
#endif

// Shortest text that reads back as the same double, ".0" for whole values, exponent form
// (signed, at least two digits) below 1e-4 and from 1e16: 64.6, 100.0, 2e-05, 1e+16.
std::string shortest(double v);

// Correct rounding of the exact double to two decimals, ties to even (2.675 -> 2.67).
double round2(double v);

// Two decimals, correctly rounded: "2.67", "-0.00" for a small negative.
std::string fixed2(double v);

// Sign always shown, two decimals: "+2.35", "-0.00", "+0.00".
std::string signed_fixed2(double v);

// signed_fixed2 followed by "%": "+2.35%".
std::string signed_percent(double v);

// Comma thousands, two decimals: "1,250.50".
std::string thousands2(double v);

// Shown where a number is missing, such as a 52-week high not stored.
inline constexpr std::string_view no_value = "--";
// thousands2 and signed_percent of a number that may be missing ("--").
std::string thousands2_or_none(std::optional<double> v);
std::string signed_percent_or_none(std::optional<double> v);

// Comma thousands whole number: "1,250", "-500"; with show_sign also "+1,250", "+0".
std::string thousands(std::int64_t v, bool show_sign = false);

// Times, local: "%I:%M:%S %p" (01..12 with AM/PM), "%H:%M:%S", "%Y-%m-%d",
// "%Y-%m-%d %H:%M:%S", and ISO "YYYY-MM-DDTHH:MM:SS[.ffffff]" (fraction left out when 0).
std::string time_12h(const local_fields& t);
std::string time_24h(const local_fields& t);
std::string date(const local_fields& t);
std::string date_time(const local_fields& t);
std::string iso(const local_fields& t);

inline std::string time_12h(time_point t) {
    return time_12h(to_local(t));
}
inline std::string time_24h(time_point t) {
    return time_24h(to_local(t));
}
inline std::string date(time_point t) {
    return date(to_local(t));
}
inline std::string date_time(time_point t) {
    return date_time(to_local(t));
}
inline std::string iso(time_point t) {
    return iso(to_local(t));
}

// Upper case of ASCII letters only; other bytes unchanged.
std::string upper(std::string s);
// Strips Unicode white space (ASCII space, tab, line ends, U+00A0, U+2000..U+200A, ...) at both
// ends of UTF-8 text.
std::string strip(std::string_view s);
// The same without a copy: the part of s that strip keeps.
std::string_view strip_view(std::string_view s);
// Number of Unicode code points of UTF-8 text.
std::size_t code_points(std::string_view s);
// Repairs text that is not valid UTF-8: every invalid byte becomes U+FFFD.
std::string repair_utf8(std::string_view s);
// Whether s is valid UTF-8, so that repair_utf8 would keep it as it is.
bool valid_utf8(std::string_view s);

}  // namespace tickmere::text_format

#include "core/number_text.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <system_error>

namespace tickmere::number_text {

namespace {

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

bool is_sign(char c) {
    return c == '+' || c == '-';
}

// Whether the whole text is a number, and whether it has neither fraction nor exponent.
struct shape {
    bool ok = false;
    bool whole = true;
};

shape shape_of(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && is_sign(s[i])) {
        ++i;
    }
    std::size_t digits = 0;
    while (i < s.size() && is_digit(s[i])) {
        ++i;
        ++digits;
    }
    bool whole = true;
    if (i < s.size() && s[i] == '.') {
        whole = false;
        ++i;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0) {
        return {};
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        whole = false;
        ++i;
        if (i < s.size() && is_sign(s[i])) {
            ++i;
        }
        std::size_t exponent_digits = 0;
        while (i < s.size() && is_digit(s[i])) {
            ++i;
            ++exponent_digits;
        }
        if (exponent_digits == 0) {
            return {};
        }
    }
    return {i == s.size(), whole};
}

// For a decimal text out of the double range: whether its first significant digit stands at
// the units or above, which makes it too large rather than too small.
bool at_least_one(std::string_view s) {
    const std::size_t start = is_sign(s.front()) ? 1 : 0;
    const std::size_t mantissa_end = std::min(s.find_first_of("eE"), s.size());
    const std::string_view mantissa = s.substr(start, mantissa_end - start);
    // The power of ten of the digit under inspection, from the first one on.
    long long place = static_cast<long long>(std::min(mantissa.find('.'), mantissa.size())) - 1;
    for (char c : mantissa) {
        if (c == '.') {
            continue;
        }
        if (c != '0') {
            break;
        }
        --place;
    }
    long long exponent = 0;
    bool negative = false;
    for (std::size_t i = mantissa_end + 1; i < s.size(); ++i) {
        if (s[i] == '-') {
            negative = true;
        } else if (s[i] != '+') {
            // Saturates far beyond any double's range.
            exponent = std::min<long long>(exponent * 10 + (s[i] - '0'), 1'000'000'000);
        }
    }
    return place + (negative ? -exponent : exponent) >= 0;
}

}  // namespace

bool is_decimal(std::string_view s) {
    return shape_of(s).ok;
}

bool is_whole(std::string_view s) {
    const shape sh = shape_of(s);
    return sh.ok && sh.whole;
}

std::optional<reading> read_decimal(std::string_view s) {
    if (!is_decimal(s)) {
        return std::nullopt;
    }
    const bool negative = s.front() == '-';
    // from_chars takes a leading "-" but no "+".
    const std::string_view digits = s.front() == '+' ? s.substr(1) : s;
    reading out;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), out.value);
    if (ec == std::errc::result_out_of_range) {
        const bool large = at_least_one(s);
        out.where = large ? range::overflow : range::underflow;
        const double magnitude = large ? std::numeric_limits<double>::infinity() : 0.0;
        out.value = negative ? -magnitude : magnitude;
    } else if (ec != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return out;
}

}  // namespace tickmere::number_text

#include "core/text_format.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace tickmere::text_format {

namespace {

std::string to_chars_text(double v, std::chars_format fmt) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, fmt);
    return std::string(buf, res.ptr);
}

// Exact decimal value of the double rounded to two places, ties to even ("-0.00" keeps its sign).
std::string exact_fixed2(double v) {
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 2);
    return std::string(buf, res.ptr);
}

// Inserts "," between groups of three digits of the integer part of a plain decimal text.
std::string group_thousands(const std::string& text) {
    std::size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    std::size_t end = text.find('.');
    if (end == std::string::npos) {
        end = text.size();
    }
    std::string out = text.substr(0, start);
    std::size_t digits = end - start;
    for (std::size_t i = 0; i < digits; ++i) {
        if (i != 0 && (digits - i) % 3 == 0) {
            out += ',';
        }
        out += text[start + i];
    }
    out += text.substr(end);
    return out;
}

std::string two(int v) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%02d", v);
    return buf;
}

}  // namespace

std::string shortest(double v) {
    if (std::isnan(v)) {
        return "nan";
    }
    if (std::isinf(v)) {
        return v < 0 ? "-inf" : "inf";
    }
    double mag = std::fabs(v);
    if (mag != 0.0 && (mag < 1e-4 || mag >= 1e16)) {
        return to_chars_text(v, std::chars_format::scientific);
    }
    std::string text = to_chars_text(v, std::chars_format::fixed);
    if (text.find('.') == std::string::npos) {
        text += ".0";
    }
    return text;
}

namespace {

// round2 of a magnitude in [2^-10, 2^44) without the decimal text, in whole numbers: a is m * 2^-s
// exactly, so 100 * a is 100m / 2^s, rounded to a whole n with ties to even as the text is; and
// n / 100 is the double nearest the decimal n / 100, which is what reading that text gives.
double round2_whole(double a) {
    const auto bits = std::bit_cast<std::uint64_t>(a);
    const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
    const int s = 1075 - static_cast<int>(bits >> 52);  // 9..62 over the range
    const std::uint64_t hundred_m = 100 * m;            // below 2^60
    std::uint64_t n = hundred_m >> s;
    const std::uint64_t rest = hundred_m - (n << s);
    const std::uint64_t half = std::uint64_t{1} << (s - 1);
    if (rest > half || (rest == half && (n & 1) != 0)) {
        ++n;
    }
    return static_cast<double>(n) / 100.0;  // n is below 2^51: exact
}

}  // namespace

double round2(double v) {
    if (!std::isfinite(v)) {
        return v;
    }
    // The decimal text is exact for every double but a long conversion; percentages and prices
    // lie where the whole-number form gives the same double.
    const double a = std::fabs(v);
    if (a >= 0x1p-10 && a < 0x1p44) {
        return std::copysign(round2_whole(a), v);
    }
    std::string text = exact_fixed2(v);
    double out = 0.0;
    std::from_chars(text.data(), text.data() + text.size(), out);
    return out;
}

std::string fixed2(double v) {
    return exact_fixed2(v);
}

std::string signed_fixed2(double v) {
    std::string text = exact_fixed2(v);
    if (text.empty() || text[0] != '-') {
        text.insert(text.begin(), '+');
    }
    return text;
}

std::string signed_percent(double v) {
    return signed_fixed2(v) + "%";
}

std::string thousands2(double v) {
    if (!std::isfinite(v)) {
        return shortest(v);
    }
    return group_thousands(exact_fixed2(v));
}

std::string thousands2_or_none(std::optional<double> v) {
    return v ? thousands2(*v) : std::string(no_value);
}

std::string signed_percent_or_none(std::optional<double> v) {
    return v ? signed_percent(*v) : std::string(no_value);
}

std::string thousands(std::int64_t v, bool show_sign) {
    std::string text = group_thousands(std::to_string(v));
    if (show_sign && v >= 0) {
        text.insert(text.begin(), '+');
    }
    return text;
}

std::string time_12h(const local_fields& t) {
    int hour = t.hour % 12;
    if (hour == 0) {
        hour = 12;
    }
    return two(hour) + ":" + two(t.minute) + ":" + two(t.second) + (t.hour < 12 ? " AM" : " PM");
}

std::string time_24h(const local_fields& t) {
    return two(t.hour) + ":" + two(t.minute) + ":" + two(t.second);
}

std::string date(const local_fields& t) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-", t.year);
    return buf + two(t.month) + "-" + two(t.day);
}

std::string date_time(const local_fields& t) {
    return date(t) + " " + time_24h(t);
}

std::string iso(const local_fields& t) {
    std::string text = date(t) + "T" + time_24h(t);
    if (t.microsecond != 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, ".%06d", t.microsecond);
        text += buf;
    }
    return text;
}

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

namespace {

// Decodes one code point at s[i]; returns its length, or 0 when the bytes are not valid UTF-8.
std::size_t decode(std::string_view s, std::size_t i, char32_t& cp) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char b0 = byte(i);
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    std::size_t len = 0;
    char32_t min = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + len > s.size()) {
        return 0;
    }
    for (std::size_t k = 1; k < len; ++k) {
        unsigned char b = byte(i + k);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
           c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
           c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace

std::string strip(std::string_view s) {
    return std::string(strip_view(s));
}

std::string_view strip_view(std::string_view s) {
    // ASCII bytes are read on the spot: most text is ASCII, and an ASCII byte is always a code
    // point of its own, never part of a longer one.
    const auto ascii_space = [](unsigned char b) {
        return (b >= 0x09 && b <= 0x0D) || (b >= 0x1C && b <= 0x20);
    };
    std::size_t begin = 0;
    while (begin < s.size()) {
        const auto b = static_cast<unsigned char>(s[begin]);
        if (b < 0x80) {
            if (!ascii_space(b)) {
                break;
            }
            ++begin;
            continue;
        }
        char32_t cp = 0;
        std::size_t len = decode(s, begin, cp);
        if (len == 0 || !is_space(cp)) {
            break;
        }
        begin += len;
    }
    // From the back while the bytes are ASCII; a longer code point there means reading forward.
    std::size_t end = s.size();
    while (end > begin) {
        const auto b = static_cast<unsigned char>(s[end - 1]);
        if (b >= 0x80) {
            break;
        }
        if (!ascii_space(b)) {
            return s.substr(begin, end - begin);
        }
        --end;
    }
    if (end == begin) {
        return s.substr(begin, 0);
    }
    // Find the end of the last code point that is not white space.
    end = begin;
    std::size_t i = begin;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t len = decode(s, i, cp);
        if (len == 0) {
            len = 1;
            end = i + 1;
        } else if (!is_space(cp)) {
            end = i + len;
        }
        i += len;
    }
    return s.substr(begin, end - begin);
}

std::size_t code_points(std::string_view s) {
    std::size_t n = 0;
    for (char c : s) {
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            ++n;
        }
    }
    return n;
}

bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        if (static_cast<unsigned char>(s[i]) < 0x80) {
            ++i;
            continue;
        }
        char32_t cp = 0;
        const std::size_t len = decode(s, i, cp);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string repair_utf8(std::string_view s) {
    if (valid_utf8(s)) {
        return std::string(s);  // nearly every text: one copy, no code point at a time
    }
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t len = decode(s, i, cp);
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            i += 1;
        } else {
            out.append(s.substr(i, len));
            i += len;
        }
    }
    return out;
}

}  // namespace tickmere::text_format

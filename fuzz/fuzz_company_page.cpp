// Bytes as a downloaded company page: the page text, the 52-week range read from it (and from raw
// bytes, which the reader repairs itself), and the symbol's URL path segment.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/text_format.h"
#include "fuzz_check.h"
#include "scanner/breakout_52week_company.h"
#include "scanner/html_text.h"

namespace b52 = tickmere::breakout_52week;
using tickmere::fuzz::require;

namespace {

void check_range(std::pair<double, double> r) {
    const bool none = r.first == 0.0 && r.second == 0.0;
    const bool found =
        r.first > 0.0 && r.second > 0.0 && std::isfinite(r.first) && std::isfinite(r.second);
    require(none || found, "range is (0, 0) or two finite numbers above 0");
}

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;  // lower-case hex is not the form we write
}

// Only unreserved characters and %XX escapes, and decoding gives back every input byte.
void check_path_segment(std::string_view symbol) {
    const std::string encoded = b52::encode_path_segment(symbol);
    std::string decoded;
    for (std::size_t i = 0; i < encoded.size(); ++i) {
        const char c = encoded[i];
        if (c == '%') {
            require(i + 2 < encoded.size(), "escape has two digits");
            const int hi = hex_value(encoded[i + 1]);
            const int lo = hex_value(encoded[i + 2]);
            require(hi >= 0 && lo >= 0, "escape digits are upper-case hex");
            decoded += static_cast<char>(hi * 16 + lo);
            i += 2;
            continue;
        }
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~';
        require(unreserved, "only unreserved characters stay unescaped");
        decoded += c;
    }
    require(decoded == symbol, "the segment decodes to the symbol");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view html(reinterpret_cast<const char*>(data), size);

    std::string text;
    try {
        text = b52::page_text(html);
    } catch (const tickmere::html_text::page_too_complex&) {
        return 0;  // past the parse bounds: the reader reports it as a parser error
    }
    require(tickmere::fuzz::valid_utf8(text), "page text is valid UTF-8");
    require(tickmere::text_format::strip(text) == text, "page text has no white space at its ends");
    check_range(b52::extract_52_week_range(text));
    check_range(b52::extract_52_week_range(html));

    // A symbol is short; the first bytes stand for one read off a page.
    check_path_segment(html.substr(0, 64));
    return 0;
}

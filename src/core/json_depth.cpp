/*
 * Measures bracket nesting in one forward pass, without parsing or recursion, so even very deep
 * text costs no stack.
 */
#include "core/json_depth.h"

#include <stdexcept>
#include <string>

namespace tickmere::json_depth {

std::size_t string_end(std::string_view text, std::size_t quote) {
    for (std::size_t i = quote + 1; i < text.size(); ++i) {
        if (text[i] == '\\') {
            ++i;
        } else if (text[i] == '"') {
            return i + 1;
        }
    }
    return text.size();
}

bool within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            // Lands on the closing quote, and the loop's ++i then steps past it; an unclosed
            // string ends the scan.
            i = string_end(text, i) - 1;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            // A stray closer at depth 0 is ignored, since the unsigned count would wrap: "]["
            // reaches depth 1.
            --depth;
        }
    }
    return true;
}

void require_within(std::string_view text, std::size_t max_depth) {
    if (!within(text, max_depth)) {
        throw std::runtime_error("JSON nested more than " + std::to_string(max_depth) +
                                 " levels deep");
    }
}

}  // namespace tickmere::json_depth

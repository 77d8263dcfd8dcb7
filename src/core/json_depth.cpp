#include "core/json_depth.h"

#include <stdexcept>
#include <string>

namespace tickmere::json_depth {

bool within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_depth) {
                return false;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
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

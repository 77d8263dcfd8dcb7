#pragma once
// A bound on how deep a stored JSON file may nest. nlohmann's writer recurses once per level, so
// a file nested thousands deep would load and then crash the next save; past the bound the file
// is unreadable instead.
#include <cstddef>
#include <string_view>

namespace tickmere::json_depth {

// The store nests two deep and the My Stocks list one; the bound leaves room for hand edits.
inline constexpr std::size_t MAX_JSON_DEPTH = 64;

// Whether the arrays and objects of text nest at most max_depth deep (brackets inside strings do
// not count). Says nothing about whether the text is valid JSON.
bool within(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

// From the '"' at quote, one past the string's closing '"' (a backslash escapes the character
// after it); text.size() when the string is not closed. For walks over JSON text that must not
// count brackets inside strings.
std::size_t string_end(std::string_view text, std::size_t quote);

// Throws std::runtime_error("JSON nested more than 64 levels deep") when not within.
void require_within(std::string_view text, std::size_t max_depth = MAX_JSON_DEPTH);

}  // namespace tickmere::json_depth

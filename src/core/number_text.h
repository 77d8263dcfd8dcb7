#pragma once
// The one reader of decimal number texts. The cleaners of the scanner, the engine, the history
// database and the manual 52-week entry each strip what their inputs carry (commas, "%", "+",
// blanks) and then read what is left here.
#include <optional>
#include <string_view>

namespace tickmere::number_text {

// The grammar: an optional sign, digits with an optional fraction (at least one digit in all),
// an optional exponent with an optional sign. Nothing else is a number: not "inf", "nan",
// "0x10" or " 1".
bool is_decimal(std::string_view s);
// A decimal text with neither a fraction nor an exponent.
bool is_whole(std::string_view s);

enum class range { within, overflow, underflow };

struct reading {
    double value = 0.0;  // beyond the double range: +-infinity (overflow) or +-0 (underflow)
    range where = range::within;
};

// Reads a text of the grammar exactly as from_chars rounds it; nullopt for any other text.
std::optional<reading> read_decimal(std::string_view s);

}  // namespace tickmere::number_text

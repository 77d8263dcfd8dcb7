#pragma once
// Test rows are written with the texts the table shows; these read them back into the row's
// typed fields, so a case table stays readable.
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/scan_row.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"

namespace tickmere::test_support {

// A whole number as the table shows it ("1,250,000", "-500", "+0"); anything else is 0.
inline std::int64_t whole_of(std::string_view text) {
    std::string digits;
    for (char c : text) {
        if (c != ',' && c != '+') {
            digits += c;
        }
    }
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    return ec == std::errc() && end == digits.data() + digits.size() ? v : 0;
}

inline scan_rules::signal_kind signal_of(std::string_view text) {
    return scan_rules::signal_from_text(text);
}

// The 52-week state whose short (Breakout column) text this is; anything else is none.
inline breakout_52week::week52_state week52_of(std::string_view short_text) {
    using breakout_52week::week52_state;
    for (week52_state s : {week52_state::breakout, week52_state::at_high, week52_state::near_high,
                           week52_state::below, week52_state::no_data}) {
        if (short_text == breakout_52week::short_text(s)) {
            return s;
        }
    }
    return week52_state::none;
}

// The movement a Status text shows: "NEW", "-", "UP 37→34→32", "DOWN ...", "MIX ...". A text of
// no other form is none with no ranks (rank jumps are not part of the text and stay 0).
inline scan_rules::movement movement_of(std::string_view status) {
    using scan_rules::trail_direction;
    scan_rules::movement m;
    if (status == scan_rules::STATUS_NEW) {
        m.direction = trail_direction::new_entry;
        return m;
    }
    const std::pair<std::string_view, trail_direction> words[] = {{"UP ", trail_direction::up},
                                                                  {"DOWN ", trail_direction::down},
                                                                  {"MIX ", trail_direction::mix}};
    for (const auto& [word, direction] : words) {
        if (!status.starts_with(word)) {
            continue;
        }
        std::string_view rest = status.substr(word.size());
        while (!rest.empty()) {
            int rank = 0;
            const auto [end, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), rank);
            if (ec != std::errc()) {
                return {};
            }
            m.points.push_back(rank);
            rest.remove_prefix(static_cast<std::size_t>(end - rest.data()));
            if (rest.starts_with(scan_rules::TRAIL_ARROW)) {
                rest.remove_prefix(scan_rules::TRAIL_ARROW.size());
            }
        }
        m.direction = direction;
        return m;
    }
    return m;
}

// Sets a row's Status from its text.
inline void set_status(scan_row& row, std::string_view status) {
    const scan_rules::movement m = movement_of(status);
    row.direction = m.direction;
    row.trail = m.points;
}

}  // namespace tickmere::test_support

#pragma once
// Test rows are written with the texts the table shows; these read them back into the row's
// typed fields, so a case table stays readable.
#include <string_view>

#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"

namespace tickmere::test_support {

inline scan_rules::signal_kind signal_of(std::string_view text) {
    return scan_rules::signal_from_text(text);
}

// The 52-week state whose short (Breakout column) text this is; anything else is none.
inline breakout_52week::week52_state week52_of(std::string_view short_text) {
    using breakout_52week::week52_state;
    for (week52_state s : {week52_state::breakout, week52_state::at_high, week52_state::near,
                           week52_state::below, week52_state::no_data}) {
        if (short_text == breakout_52week::short_text(s)) {
            return s;
        }
    }
    return week52_state::none;
}

}  // namespace tickmere::test_support

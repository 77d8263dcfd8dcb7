#include "engine/scan_rules.h"

#include <algorithm>

#include "core/text_format.h"
#include "scanner/breakout_52week.h"

namespace tickmere::scan_rules {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.starts_with(prefix);
}

bool at_or_above_high(std::string_view breakout_status) {
    return breakout_status == breakout_52week::STATUS_NEW_BREAKOUT ||
           breakout_status == breakout_52week::STATUS_AT_HIGH;
}

}  // namespace

movement start_rank_trail(rank_trail_map& trails, const std::string& symbol, int rank) {
    rank_trail& trail = trails[symbol];
    trail.assign(1, rank);
    return {std::string(STATUS_NEW), 0};
}

movement update_rank_trail(rank_trail& trail, int rank) {
    if (trail.empty() || trail.back() != rank) {
        trail.push_back(rank);
    }
    if (trail.size() > MAX_RANK_TRAIL_POINTS) {
        trail.erase(trail.begin(), trail.end() - MAX_RANK_TRAIL_POINTS);
    }
    if (trail.size() < 2) {
        return {std::string(STATUS_NONE), 0};
    }
    bool all_up = true;
    bool all_down = true;
    for (std::size_t i = 1; i < trail.size(); ++i) {
        const int step = trail[i] - trail[i - 1];
        all_up = all_up && step < 0;
        all_down = all_down && step > 0;
    }
    movement m;
    m.rank_jump = std::max(trail.front() - trail.back(), 0);
    m.status = all_up ? "UP " : all_down ? "DOWN " : "MIX ";
    for (std::size_t i = 0; i < trail.size(); ++i) {
        if (i > 0) {
            m.status += TRAIL_ARROW;
        }
        m.status += std::to_string(trail[i]);
    }
    return m;
}

movement update_rank_trail(rank_trail_map& trails, const std::string& symbol, int rank) {
    return update_rank_trail(trails[symbol], rank);
}

void apply_status_hold(status_memory_map& memory, const std::string& symbol, movement& m,
                       time_point now) {
    if (m.status == STATUS_NEW) {
        return;
    }
    if (m.status != STATUS_NONE) {
        memory.insert_or_assign(symbol, status_memory_entry{m.status, m.rank_jump, now});
        return;
    }
    auto it = memory.find(symbol);
    if (it == memory.end()) {
        return;
    }
    if (now - it->second.time <= std::chrono::seconds(STATUS_KEEP_SECONDS)) {
        m.status = it->second.status;
        m.rank_jump = it->second.rank_jump;
    } else {
        memory.erase(it);
    }
}

int calculate_score(std::string_view status, bool volume_surge, double change_percent,
                    int rank_jump, double percent_move, std::string_view breakout_status) {
    int score = 0;
    if (status == STATUS_NEW)
        score += 20;
    if (starts_with(status, "UP"))
        score += 20;
    if (starts_with(status, "DOWN"))
        score -= 10;
    if (volume_surge)
        score += 25;
    if (change_percent > 0) {
        score += 20;
    } else if (change_percent < 0) {
        score -= 8;
    }
    if (rank_jump >= RANK_JUMP_BIG) {
        score += 20;
    } else if (rank_jump >= RANK_JUMP_NOTICE) {
        score += 10;
    }
    if (is_recovery_move(percent_move)) {
        score += 15;
    } else if (percent_move <= -RECOVERY_MOVE_PERCENT) {
        score -= 10;
    }
    if (at_or_above_high(breakout_status)) {
        score += 35;
    } else if (breakout_status == breakout_52week::STATUS_NEAR_HIGH) {
        score += 20;
    }
    return std::clamp(score, 0, 100);
}

signal_kind get_signal(int score) {
    if (score >= 80)
        return signal_kind::strong_watch;
    if (score >= 50)
        return signal_kind::watch;
    return signal_kind::weak;
}

bool is_watch_signal(signal_kind signal) {
    return signal == signal_kind::strong_watch || signal == signal_kind::watch;
}

const char* signal_text(signal_kind s) {
    switch (s) {
        case signal_kind::strong_watch:
            return SIGNAL_STRONG_WATCH.data();
        case signal_kind::watch:
            return SIGNAL_WATCH.data();
        case signal_kind::weak:
            return SIGNAL_WEAK.data();
        case signal_kind::none:
            break;
    }
    return "";
}

signal_kind signal_from_text(std::string_view text) {
    for (signal_kind s : {signal_kind::strong_watch, signal_kind::watch, signal_kind::weak}) {
        if (text == signal_text(s)) {
            return s;
        }
    }
    return signal_kind::none;
}

std::string build_reason(std::string_view status, bool volume_surge, double change_percent,
                         int rank_jump, double percent_move, std::string_view breakout_status) {
    std::string out;
    auto add = [&out](std::string_view word) {
        if (!out.empty()) {
            out += " + ";
        }
        out += word;
    };
    if (status == STATUS_NEW)
        add("New Entry");
    if (starts_with(status, "UP"))
        add("Rank Improving");
    if (volume_surge)
        add("Volume Surge");
    if (change_percent > 0)
        add("Positive Change");
    if (rank_jump >= RANK_JUMP_NOTICE)
        add("Rank Jump +" + std::to_string(rank_jump));
    if (is_recovery_move(percent_move))
        add("% Recovery +" + text_format::fixed2(percent_move));
    if (at_or_above_high(breakout_status)) {
        add("52W Breakout");
    } else if (breakout_status == breakout_52week::STATUS_NEAR_HIGH) {
        add("Near 52W High");
    }
    if (out.empty()) {
        out = "No strong signal";
    }
    return out;
}

std::string rank_info(std::string_view status, int rank) {
    if (status == STATUS_NEW) {
        return "NEW → " + std::to_string(rank);
    }
    if (status == STATUS_NONE) {
        return std::to_string(rank);
    }
    std::string out(status);
    for (std::string_view word : {"UP ", "DOWN ", "MIX "}) {
        std::string::size_type pos = 0;
        while ((pos = out.find(word, pos)) != std::string::npos) {
            out.erase(pos, word.size());
        }
    }
    return out;
}

}  // namespace tickmere::scan_rules

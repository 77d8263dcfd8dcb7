/*
 * Turns a symbol's ranks and the numbers of one scan into a movement, a score, a signal and their
 * texts. The rank enters the trail first, the direction is read off the trail, and the hold may
 * then replace an empty movement with a remembered one; score, reason and status work from that
 * result. The trails and remembered movements live in maps the caller owns. Score and reason test
 * the same facts separately, so a changed condition must be kept in step in both.
 */
#include "engine/scan_rules.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "core/text_format.h"
#include "scanner/breakout_52week.h"

namespace tickmere::scan_rules {
namespace {

void append_number(std::string& out, int v) {
    // Sixteen characters hold the longest 32-bit int with its sign, so the conversion cannot run
    // out of room.
    char buf[16];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr);
}

// Every rank of the table's status and rank info goes through here: the ranks are written into
// a buffer on the stack and the text is made once.
std::string joined(std::string_view head, const rank_trail& points) {
    std::string out(head);
    char buf[64];
    char* end = buf;
    constexpr std::size_t room = 11 + TRAIL_ARROW.size();  // an arrow and the longest int
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Checked before each rank, so the arrow and number below always fit; a full buffer is
        // emptied into the text first. "37→34→32" takes 12 bytes in UTF-8 and goes out in one
        // piece.
        if (static_cast<std::size_t>(buf + sizeof buf - end) < room) {
            out.append(buf, end);
            end = buf;
        }
        if (i > 0) {
            end = std::copy(TRAIL_ARROW.begin(), TRAIL_ARROW.end(), end);
        }
        end = std::to_chars(end, buf + sizeof buf, points[i]).ptr;
    }
    out.append(buf, end);
    return out;
}

}  // namespace

movement start_rank_trail(rank_trail_map& trails, const std::string& symbol, int rank) {
    rank_trail& trail = trails[symbol];
    // Drops the ranks from an earlier listing but keeps the vector's storage.
    trail.assign(1, rank);
    return {trail_direction::new_entry, {}, 0};
}

movement update_rank_trail(rank_trail& trail, int rank) {
    // An unchanged rank adds no point, which keeps neighbours different. The trail is empty when
    // the map has only just created it.
    if (trail.empty() || trail.back() != rank) {
        trail.push_back(rank);
    }
    // Keeps the newest five: 40, 38, 37, 35, 34 followed by 33 becomes 38, 37, 35, 34, 33.
    if (trail.size() > MAX_RANK_TRAIL_POINTS) {
        trail.erase(trail.begin(), trail.end() - MAX_RANK_TRAIL_POINTS);
    }
    // A single point has no step to judge. From two points on there is a direction, even in a scan
    // where the rank stands still.
    if (trail.size() < 2) {
        return {};
    }
    bool all_up = true;
    bool all_down = true;
    for (std::size_t i = 1; i < trail.size(); ++i) {
        // Rank 1 is the top, so a negative step is a climb. 37, 34, 32 is up; 37, 34, 36 is mixed.
        const int step = trail[i] - trail[i - 1];
        all_up = all_up && step < 0;
        all_down = all_down && step > 0;
    }
    movement m;
    // Measured over the whole trail, not the last step: 37, 34, 32 gives 5. A net fall gives 0.
    m.rank_jump = std::max(trail.front() - trail.back(), 0);
    m.direction = all_up     ? trail_direction::up
                  : all_down ? trail_direction::down
                             : trail_direction::mix;
    m.points = trail;
    return m;
}

movement update_rank_trail(rank_trail_map& trails, const std::string& symbol, int rank) {
    return update_rank_trail(trails[symbol], rank);
}

void apply_status_hold(status_memory_map& memory, const std::string& symbol, movement& m,
                       time_point now) {
    if (m.direction == trail_direction::new_entry) {
        return;
    }
    auto it = memory.find(symbol);
    if (m.direction != trail_direction::none) {
        if (it == memory.end()) {
            memory.emplace(symbol, status_memory_entry{m, now});
        } else {
            // Assigned in place, so the remembered trail keeps its storage from scan to scan.
            it->second.move = m;
            it->second.time = now;
        }
        return;
    }
    if (it == memory.end()) {
        return;
    }
    // Showing a held movement does not renew its time, so the hold ends by the age of the computed
    // one: at 300 seconds it still shows, after that it is erased.
    if (now - it->second.time <= std::chrono::seconds(STATUS_KEEP_SECONDS)) {
        m = it->second.move;
    } else {
        memory.erase(it);
    }
}

// Adds the weights and clamps only at the end, so penalties can cancel points above 100. Up, a
// surge, a positive change, a jump of 5, a move of 2.5 and near the high make 20+25+20+10+15+20 =
// 110, given as 100.
int calculate_score(trail_direction direction, bool volume_surge, double change_percent,
                    int rank_jump, double percent_move, breakout_52week::week52_state week52) {
    namespace w = score_weight;
    int score = 0;
    if (direction == trail_direction::new_entry)
        score += w::NEW_ENTRY;
    if (direction == trail_direction::up)
        score += w::RANK_UP;
    if (direction == trail_direction::down)
        score += w::RANK_DOWN;
    if (volume_surge)
        score += w::VOLUME_SURGE;
    if (change_percent > 0) {
        score += w::PRICE_UP;
    } else if (change_percent < 0) {
        score += w::PRICE_DOWN;
    }
    // The larger threshold is tested first and only one weight counts: a jump of 12 earns 20, not
    // 30.
    if (rank_jump >= RANK_JUMP_BIG) {
        score += w::BIG_RANK_JUMP;
    } else if (rank_jump >= RANK_JUMP_NOTICE) {
        score += w::NOTICED_RANK_JUMP;
    }
    if (is_recovery_move(percent_move)) {
        score += w::RECOVERY;
    } else if (percent_move <= -RECOVERY_MOVE_PERCENT) {
        score += w::SLIDE;
    }
    if (breakout_52week::is_at_or_above_high(week52)) {
        score += w::AT_52WEEK_HIGH;
    } else if (breakout_52week::is_near_high(week52)) {
        score += w::NEAR_52WEEK_HIGH;
    }
    return std::clamp(score, w::MIN_SCORE, w::MAX_SCORE);
}

// Tested from the top down: 80 is Strong Watch, 79 is Watch and 49 is Weak.
signal_kind get_signal(int score) {
    if (score >= STRONG_WATCH_SCORE)
        return signal_kind::strong_watch;
    if (score >= WATCH_SCORE)
        return signal_kind::watch;
    return signal_kind::weak;
}

bool is_watch_signal(signal_kind signal) {
    return signal == signal_kind::strong_watch || signal == signal_kind::watch;
}

const char* signal_text(signal_kind s) {
    switch (s) {
        case signal_kind::strong_watch:
            // data() can serve as a C string here because these views cover whole string literals,
            // which end in a null.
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
    // Compares with signal_text itself, so reading and writing share one set of texts. The match
    // is exact, including case.
    for (signal_kind s : {signal_kind::strong_watch, signal_kind::watch, signal_kind::weak}) {
        if (text == signal_text(s)) {
            return s;
        }
    }
    return signal_kind::none;
}

// Names only the facts in a symbol's favour. Falls that cost points in the score are left out, so
// a symbol that only falls gets the fallback text.
std::string build_reason(trail_direction direction, bool volume_surge, double change_percent,
                         int rank_jump, double percent_move, breakout_52week::week52_state week52) {
    std::string out;
    auto add = [&out](std::string_view word) {
        if (!out.empty()) {
            out += " + ";
        }
        out += word;
    };
    if (direction == trail_direction::new_entry)
        add("New Entry");
    if (direction == trail_direction::up)
        add("Rank Improving");
    if (volume_surge)
        add("Volume Surge");
    if (change_percent > 0)
        add("Positive Change");
    // Both jump sizes share this wording, as the number itself tells them apart.
    if (rank_jump >= RANK_JUMP_NOTICE)
        add("Rank Jump +" + std::to_string(rank_jump));
    if (is_recovery_move(percent_move))
        add("% Recovery +" + text_format::fixed2(percent_move));
    if (breakout_52week::is_at_or_above_high(week52)) {
        add("52W Breakout");
    } else if (breakout_52week::is_near_high(week52)) {
        add("Near 52W High");
    }
    if (out.empty()) {
        out = "No strong signal";
    }
    return out;
}

std::string status_text(trail_direction direction, const rank_trail& points) {
    switch (direction) {
        case trail_direction::new_entry:
            return std::string(STATUS_NEW);
        case trail_direction::up:
            return joined("UP ", points);
        case trail_direction::down:
            return joined("DOWN ", points);
        case trail_direction::mix:
            return joined("MIX ", points);
        case trail_direction::none:
            break;
    }
    return std::string(STATUS_NONE);
}

std::string rank_info(const movement& m, int rank) {
    if (m.direction == trail_direction::new_entry) {
        std::string out = "NEW → ";
        append_number(out, rank);
        return out;
    }
    if (m.direction == trail_direction::none) {
        std::string out;
        append_number(out, rank);
        return out;
    }
    // A held movement shows its remembered ranks here; the rank passed in is not used.
    return joined({}, m.points);
}

}  // namespace tickmere::scan_rules

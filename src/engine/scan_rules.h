#pragma once
// The movement and signal rules that judge one symbol in one scan: the rank trail with its
// status hold, the score, the signal and the reason text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "scanner/breakout_52week.h"

namespace tickmere::scan_rules {

inline constexpr std::size_t MAX_RANK_TRAIL_POINTS = 5;
inline constexpr int STATUS_KEEP_SECONDS = 300;

// A % move since first seen of at least this much is a recovery; a fall of as much costs points.
inline constexpr double RECOVERY_MOVE_PERCENT = 2.0;
// A rank jump of at least this much earns points, a reason and a notification.
inline constexpr int RANK_JUMP_NOTICE = 5;
inline constexpr int RANK_JUMP_BIG = 10;

inline bool is_recovery_move(double percent_move) {
    return percent_move >= RECOVERY_MOVE_PERCENT;
}

inline constexpr std::string_view STATUS_NEW = "NEW";
inline constexpr std::string_view STATUS_NONE = "-";
inline constexpr std::string_view TRAIL_ARROW = "→";

inline constexpr std::string_view SIGNAL_STRONG_WATCH = "Strong Watch";
inline constexpr std::string_view SIGNAL_WATCH = "Watch";
inline constexpr std::string_view SIGNAL_WEAK = "Weak";

// The signal a score earns; none is a row that was never judged (or an unreadable stored text).
enum class signal_kind : std::uint8_t { none, weak, watch, strong_watch };

// "Strong Watch", "Watch", "Weak"; "" for none. The texts the log, database and table show.
const char* signal_text(signal_kind s);
// The signal read from its stored or displayed text; anything else is none.
signal_kind signal_from_text(std::string_view text);

// Ranks oldest first, at most MAX_RANK_TRAIL_POINTS, neighbours always different.
using rank_trail = std::vector<int>;

// Which way a symbol's trail has gone: none ("-", too short or its hold has passed), a new entry
// ("NEW"), or steadily up, steadily down or mixed.
enum class trail_direction : std::uint8_t { none, new_entry, up, down, mix };

struct movement {
    trail_direction direction = trail_direction::none;
    rank_trail points;  // the ranks the status shows; empty for none and a new entry
    int rank_jump = 0;
};

// The Status column's text: "NEW", "-", "UP 37→34→32", "DOWN ...", "MIX ...".
std::string status_text(trail_direction direction, const rank_trail& points);
inline std::string status_text(const movement& m) {
    return status_text(m.direction, m.points);
}

struct status_memory_entry {
    movement move;    // never none or a new entry
    time_point time;  // the scan that computed it
};

using rank_trail_map = std::unordered_map<std::string, rank_trail>;
using status_memory_map = std::unordered_map<std::string, status_memory_entry>;

// A symbol new in the list: its trail starts again at this rank.
movement start_rank_trail(rank_trail_map& trails, const std::string& symbol, int rank);

// Records the rank in the symbol's trail and reads the movement off the trail.
movement update_rank_trail(rank_trail_map& trails, const std::string& symbol, int rank);
movement update_rank_trail(rank_trail& trail, int rank);

// Remembers a real movement; gives a "-" the remembered one for up to STATUS_KEEP_SECONDS after
// it was computed, and forgets it once that has passed. A new entry is neither stored nor replaced.
void apply_status_hold(status_memory_map& memory, const std::string& symbol, movement& m,
                       time_point now);

// What each fact adds to (or takes from) a symbol's score; the sum is clamped to 0..100.
namespace score_weight {
inline constexpr int NEW_ENTRY = 20;
inline constexpr int RANK_UP = 20;
inline constexpr int RANK_DOWN = -10;
inline constexpr int VOLUME_SURGE = 25;
inline constexpr int PRICE_UP = 20;
inline constexpr int PRICE_DOWN = -8;
inline constexpr int BIG_RANK_JUMP = 20;      // a jump of RANK_JUMP_BIG places or more
inline constexpr int NOTICED_RANK_JUMP = 10;  // of RANK_JUMP_NOTICE places or more
inline constexpr int RECOVERY = 15;
inline constexpr int SLIDE = -10;  // a move of RECOVERY_MOVE_PERCENT or more downwards
inline constexpr int AT_52WEEK_HIGH = 35;
inline constexpr int NEAR_52WEEK_HIGH = 20;
inline constexpr int MIN_SCORE = 0;
inline constexpr int MAX_SCORE = 100;
}  // namespace score_weight

int calculate_score(trail_direction direction, bool volume_surge, double change_percent,
                    int rank_jump, double percent_move, breakout_52week::week52_state week52);

// The lowest scores of the two watch signals; below WATCH_SCORE the signal is Weak.
inline constexpr int STRONG_WATCH_SCORE = 80;
inline constexpr int WATCH_SCORE = 50;

signal_kind get_signal(int score);
// Strong Watch or Watch: the signals the watch list and the Hidden Gems count.
bool is_watch_signal(signal_kind signal);

std::string build_reason(trail_direction direction, bool volume_surge, double change_percent,
                         int rank_jump, double percent_move, breakout_52week::week52_state week52);

// "NEW → 12" for a new symbol, "12" without movement, otherwise the trail alone ("37→34→32").
std::string rank_info(const movement& m, int rank);

}  // namespace tickmere::scan_rules

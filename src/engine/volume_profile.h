#pragma once
// Relative volume: each symbol's running volume per five-minute slot of each session, kept as
// the scans come in, and today's volume measured against the same time of day of the sessions
// before. No Qt here.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "engine/session_time.h"

namespace tickmere::volume_profile {

inline constexpr int SLOT_MINUTES = 5;
inline constexpr int SLOTS_PER_DAY = 24 * 60 / SLOT_MINUTES;
inline constexpr int DEFAULT_RVOL_SESSIONS = 10;
// Fewer sessions with a reading at this time of day give no ratio: one day says little.
inline constexpr int MIN_RVOL_SESSIONS = 2;
// A slot without a reading in a session (the application was not running then).
inline constexpr std::int64_t NO_READING = -1;

// The slot of a minute after local midnight (0..SLOTS_PER_DAY-1).
int slot_of(int minute);

// One symbol's running volume at the last reading of each slot of one session, NO_READING
// where the session has none; as long as the session's last slot with a reading.
using slot_volumes = std::vector<std::int64_t>;

struct rvol_reading {
    // Today's volume over the average; none with fewer than MIN_RVOL_SESSIONS sessions or an
    // average of 0.
    std::optional<double> ratio;
    int sessions = 0;      // sessions averaged (at most the number asked for)
    double average = 0.0;  // their mean volume by this slot
    bool operator==(const rvol_reading&) const = default;
};

// "2.7×"; "—" without a ratio.
std::string rvol_text(const rvol_reading& reading);
// What the row's tool tip says: "RVol 2.7× (1,250,000 against 463,000 on average by this time
// over 10 sessions)" or "RVol —: 1 session with a reading by this time; 2 needed".
std::string rvol_tip(const rvol_reading& reading, std::int64_t volume_now);

// Sessions are named by their day key (year * 10000 + month * 100 + day).
class profile {
  public:
    // A reading of one symbol: its running volume as the page gives it (the day's whole volume,
    // so a restart of the application takes up where it stood). A later reading in the same
    // slot replaces the earlier one; a slot's value is its last reading.
    void observe(int day_key, int slot, std::string_view symbol, std::int64_t volume);

    // One symbol's stored session, as read back from storage; replaces what is held for it.
    void put_session(int day_key, std::string_view symbol, slot_volumes volumes);

    // The symbol's volume by the end of slot, averaged over the last sessions before day_key
    // in which it traded (a positive volume at its last reading) and which have a reading in
    // that slot: a session cut short, or with the application stopped at that time, does not
    // count for it. At most sessions_wanted sessions, newest first.
    rvol_reading rvol(std::string_view symbol, std::int64_t volume_now, int day_key, int slot,
                      int sessions_wanted) const;

    // One symbol's volumes in a session; null when it has none.
    const slot_volumes* session(std::string_view symbol, int day_key) const;
    // Takes in what storage held: a symbol's stored slot fills only a slot this profile has no
    // reading for (the scans since start-up are newer).
    void merge_stored(const profile& stored);

    // Every symbol's volumes in a session, by symbol.
    std::vector<std::pair<std::string, slot_volumes>> session_rows(int day_key) const;
    // Every session held, oldest first.
    std::vector<int> sessions() const;
    // Past limit symbols, forgets those without a reading in day_key's slot (the symbols the
    // latest scan did not list), so names that come and go cannot grow the profile without end.
    void forget_unlisted(int day_key, int slot, std::size_t limit);
    // Keeps only the newest keep sessions.
    void keep_newest(std::size_t keep);
    // Forgets these sessions of every symbol.
    void drop_sessions(const std::vector<int>& day_keys);
    // Every session newer holds replaces this profile's session of that day whole (a symbol
    // newer does not hold for that day is gone from it). Nothing is copied or freed: newer is
    // left holding what was replaced, to be freed off the window's thread.
    void replace_sessions(profile& newer);
    // newer's readings of day_key win over this profile's, which fill the slots newer has none
    // for; newer is left holding this profile's old sessions of that day.
    void overlay_day(profile& newer, int day_key);
    std::size_t symbol_count() const { return symbols_.size(); }

  private:
    // Newest session first, so a read walks only as far back as it needs.
    using by_session = std::map<int, slot_volumes, std::greater<>>;
    struct hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const {
            return std::hash<std::string_view>{}(s);
        }
    };
    std::unordered_map<std::string, by_session, hash, std::equal_to<>> symbols_;
};

// Scans into a profile, as the application takes them and as a rebuild from the recordings
// replays them, so both give the same profile: a scan's time names its session and slot, every
// row's volume goes into that slot, and past a bound the symbols it does not list are forgotten.
class scan_feed {
  public:
    // A scan read at t comes next. When it opens another slot or day than the scan before it,
    // the day of that scan: it is whole up to there, the moment to save it.
    std::optional<int> start_scan(time_point t);
    // One row of the scan; symbol in upper case.
    void observe(std::string_view symbol, std::int64_t volume) {
        profile_.observe(day_, slot_, symbol, volume);
    }
    // After the scan's last row: the profile kept as bounded as the engine's memories.
    void end_scan(std::size_t symbol_limit) { profile_.forget_unlisted(day_, slot_, symbol_limit); }

    int day() const { return day_; }    // of the last scan; 0 before the first
    int slot() const { return slot_; }  // of the last scan; -1 before the first
    profile& held() { return profile_; }
    const profile& held() const { return profile_; }

  private:
    profile profile_;
    session_time::local_clock local_;
    int day_ = 0;
    int slot_ = -1;
};

}  // namespace tickmere::volume_profile

/*
 * Keeps each symbol's running volume by time slot and session, and measures the current volume
 * against the mean at the same slot of earlier sessions. Scans enter through scan_feed, which
 * turns a scan's time into the day and slot that observe and forget_unlisted then work with, so
 * start_scan comes before a scan's rows and end_scan after them. Whole sessions enter by
 * put_session and merge_stored, or by replace_sessions and overlay_day, which swap slot vectors
 * between two profiles. The session maps run newest first, and both rvol and keep_newest depend on
 * that order.
 */
#include "engine/volume_profile.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text_format.h"

namespace tickmere::volume_profile {

namespace {

// One decimal, whatever the process locale ("2.7").
std::string one_decimal(double v) {
    char buffer[64];
    const auto [end, error] =
        std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 1);
    return error == std::errc() ? std::string(buffer, end) : std::string("0.0");
}

// Searches from the back, as readings are cumulative and the latest one is the session's volume so
// far. An empty or unread session gives NO_READING, which is -1, so rvol's test for at most 0
// rules out unread and untraded sessions alike.
std::int64_t last_reading(const slot_volumes& volumes) {
    const auto it = std::find_if(volumes.rbegin(), volumes.rend(),
                                 [](std::int64_t v) { return v != NO_READING; });
    return it == volumes.rend() ? NO_READING : *it;
}

// The slots held has no reading for take older's.
void fill_gaps(slot_volumes& held, const slot_volumes& older) {
    // Grown first so that the loop can index held by older's slots. With -1 for a gap, held {5,
    // -1} and older {4, 7, 9} give {5, 7, 9}.
    if (held.size() < older.size()) {
        held.resize(older.size(), NO_READING);
    }
    for (std::size_t i = 0; i < older.size(); ++i) {
        if (held[i] == NO_READING) {
            held[i] = older[i];
        }
    }
}

}  // namespace

// Integer division picks the slot: minute 574 (09:34) gives 114, which covers minutes 570 to 574.
// The clamp keeps a minute outside the day in range, so 1440 gives 287.
int slot_of(int minute) {
    return std::clamp(minute / SLOT_MINUTES, 0, SLOTS_PER_DAY - 1);
}

std::string rvol_text(const rvol_reading& reading) {
    if (!reading.ratio) {
        return "\u2014";
    }
    return one_decimal(*reading.ratio) + "\u00d7";
}

std::string rvol_tip(const rvol_reading& reading, std::int64_t volume_now) {
    if (!reading.ratio) {
        if (reading.sessions >= MIN_RVOL_SESSIONS) {
            return "RVol \u2014: no volume by this time in its last " +
                   std::to_string(reading.sessions) + " sessions";
        }
        return "RVol \u2014: " + std::to_string(reading.sessions) +
               (reading.sessions == 1 ? " session" : " sessions") +
               " with a reading by this time; " + std::to_string(MIN_RVOL_SESSIONS) + " needed";
    }
    return "RVol " + rvol_text(reading) + " (" + text_format::thousands(volume_now) + " against " +
           text_format::thousands(static_cast<std::int64_t>(std::llround(reading.average))) +
           " on average by this time over " + std::to_string(reading.sessions) + " sessions)";
}

void profile::observe(int day_key, int slot, std::string_view symbol, std::int64_t volume) {
    if (slot < 0 || slot >= SLOTS_PER_DAY || volume < 0) {
        return;
    }
    auto it = symbols_.find(symbol);
    if (it == symbols_.end()) {
        it = symbols_.emplace(std::string(symbol), by_session{}).first;
    }
    slot_volumes& volumes = it->second[day_key];
    const auto at = static_cast<std::size_t>(slot);
    // The vector grows only as far as the slot written, and the slots jumped over are marked as
    // gaps, so its length is not the same for every session and readers must test it before they
    // index.
    if (volumes.size() <= at) {
        volumes.resize(at + 1, NO_READING);
    }
    volumes[at] = volume;
}

void profile::forget_unlisted(int day_key, int slot, std::size_t limit) {
    // Past limit, a symbol goes with all its past sessions unless it has a reading in this very
    // slot. It must run after the scan's last row, or symbols still to come would look unlisted.
    // Listed symbols stay even if they alone exceed limit.
    if (symbols_.size() <= limit || slot < 0) {
        return;
    }
    const auto at = static_cast<std::size_t>(slot);
    std::erase_if(symbols_, [&](const auto& entry) {
        const auto day = entry.second.find(day_key);
        return day == entry.second.end() || day->second.size() <= at ||
               day->second[at] == NO_READING;
    });
}

void profile::put_session(int day_key, std::string_view symbol, slot_volumes volumes) {
    if (volumes.size() > static_cast<std::size_t>(SLOTS_PER_DAY)) {
        volumes.resize(static_cast<std::size_t>(SLOTS_PER_DAY));
    }
    auto it = symbols_.find(symbol);
    if (it == symbols_.end()) {
        it = symbols_.emplace(std::string(symbol), by_session{}).first;
    }
    it->second[day_key] = std::move(volumes);
}

// Walks back from the session before day_key and averages this slot over the sessions that count.
// With readings of 400, none and 600 and a volume of 1,000 now, two sessions count, the average is
// 500 and the ratio 2.0. The session count and average are filled in even where the ratio is
// withheld, as rvol_tip explains its absence from the count.
rvol_reading profile::rvol(std::string_view symbol, std::int64_t volume_now, int day_key, int slot,
                           int sessions_wanted) const {
    rvol_reading out;
    const auto it = symbols_.find(symbol);
    if (it == symbols_.end() || slot < 0) {
        return out;
    }
    const auto at = static_cast<std::size_t>(slot);
    double sum = 0.0;
    // Sessions are newest first; today's and any later one are skipped.
    for (auto s = it->second.upper_bound(day_key);
         s != it->second.end() && out.sessions < sessions_wanted; ++s) {
        const slot_volumes& volumes = s->second;
        // A session that ended before this slot has no element there, so the length is tested
        // before the index. A reading of 0 in a session that traded later does count, and lowers
        // the average.
        if (at >= volumes.size() || volumes[at] == NO_READING || last_reading(volumes) <= 0) {
            continue;
        }
        sum += static_cast<double>(volumes[at]);
        ++out.sessions;
    }
    if (out.sessions == 0) {
        return out;
    }
    out.average = sum / out.sessions;
    if (out.sessions >= MIN_RVOL_SESSIONS && out.average > 0.0) {
        out.ratio = static_cast<double>(std::max<std::int64_t>(volume_now, 0)) / out.average;
    }
    return out;
}

void profile::merge_stored(const profile& stored) {
    for (const auto& [symbol, sessions] : stored.symbols_) {
        by_session& mine = symbols_[symbol];
        for (const auto& [day, volumes] : sessions) {
            fill_gaps(mine[day], volumes);
        }
    }
}

const slot_volumes* profile::session(std::string_view symbol, int day_key) const {
    const auto it = symbols_.find(symbol);
    if (it == symbols_.end()) {
        return nullptr;
    }
    const auto s = it->second.find(day_key);
    return s == it->second.end() ? nullptr : &s->second;
}

std::vector<std::pair<std::string, slot_volumes>> profile::session_rows(int day_key) const {
    std::vector<std::pair<std::string, slot_volumes>> out;
    for (const auto& [symbol, sessions] : symbols_) {
        if (const auto s = sessions.find(day_key); s != sessions.end()) {
            out.emplace_back(symbol, s->second);
        }
    }
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    return out;
}

std::vector<int> profile::sessions() const {
    std::vector<int> days;
    for (const auto& [symbol, sessions] : symbols_) {
        for (const auto& [day, volumes] : sessions) {
            days.push_back(day);
        }
    }
    std::sort(days.begin(), days.end());
    days.erase(std::unique(days.begin(), days.end()), days.end());
    return days;
}

void profile::keep_newest(std::size_t keep) {
    const std::vector<int> days = sessions();
    if (keep == 0) {
        symbols_.clear();
        return;
    }
    if (days.size() <= keep) {
        return;
    }
    // With days 1 to 5 held and keep 2 this is days[3], day 4; the newest-first map has 3, 2 and 1
    // after it, so upper_bound starts the range to erase. Days are counted over all symbols, so a
    // single symbol may be left with fewer than keep.
    const int oldest_kept = days[days.size() - keep];
    for (auto it = symbols_.begin(); it != symbols_.end();) {
        auto& by = it->second;
        by.erase(by.upper_bound(oldest_kept), by.end());
        it = by.empty() ? symbols_.erase(it) : std::next(it);
    }
}

void profile::drop_sessions(const std::vector<int>& day_keys) {
    for (auto it = symbols_.begin(); it != symbols_.end();) {
        for (int day : day_keys) {
            it->second.erase(day);
        }
        it = it->second.empty() ? symbols_.erase(it) : std::next(it);
    }
}

void profile::replace_sessions(profile& newer) {
    const std::vector<int> days = newer.sessions();  // in order
    // A symbol's session of a replaced day that newer does not hold is taken out whole.
    profile gone;
    for (auto it = symbols_.begin(); it != symbols_.end();) {
        const auto found = newer.symbols_.find(it->first);
        const by_session* theirs = found == newer.symbols_.end() ? nullptr : &found->second;
        for (auto s = it->second.begin(); s != it->second.end();) {
            const int day = s->first;
            // Moved on before extract takes the node out, after which s would no longer be a
            // position in this map.
            ++s;
            if (std::binary_search(days.begin(), days.end(), day) &&
                (theirs == nullptr || !theirs->contains(day))) {
                // The node waits in gone and not in newer, because the swap loop below visits all
                // of newer and would bring the session straight back.
                gone.symbols_[it->first].insert(it->second.extract(day));
            }
        }
        it = it->second.empty() ? symbols_.erase(it) : std::next(it);
    }
    // Every session newer holds changes places with this profile's.
    for (auto& [symbol, sessions] : newer.symbols_) {
        by_session& mine = symbols_[symbol];
        for (auto& [day, volumes] : sessions) {
            std::swap(mine[day], volumes);
        }
    }
    for (auto& [symbol, sessions] : gone.symbols_) {
        // newer has no session of this symbol and day, which is why it went into gone, so the
        // insert cannot collide.
        by_session& left = newer.symbols_[symbol];
        while (!sessions.empty()) {
            left.insert(sessions.extract(sessions.begin()));
        }
    }
}

void profile::overlay_day(profile& newer, int day_key) {
    for (auto& [symbol, sessions] : newer.symbols_) {
        const auto theirs = sessions.find(day_key);
        if (theirs == sessions.end()) {
            continue;
        }
        slot_volumes& mine = symbols_[symbol][day_key];
        // Filled before the swap, while the two versions are still apart: {10, 20} here and {-1,
        // 25} in newer give {10, 25}. Symbols that newer lacks are not visited and keep their day.
        fill_gaps(theirs->second, mine);
        std::swap(mine, theirs->second);
    }
}

std::optional<int> scan_feed::start_scan(time_point t) {
    const session_time::local_clock::reading local = local_.read(t);
    const int slot = slot_of(local.minute);
    std::optional<int> closed;
    // slot_ is -1 until the first scan, so that one closes nothing. The day is compared as well,
    // since scans on two days can share a slot.
    if (slot_ >= 0 && (slot != slot_ || local.day_key != day_)) {
        closed = day_;
    }
    day_ = local.day_key;
    slot_ = slot;
    return closed;
}

}  // namespace tickmere::volume_profile

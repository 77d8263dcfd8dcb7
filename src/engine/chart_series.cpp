/*
 * Keeps each scan's rows as small samples per symbol and rebuilds chart points from them on
 * request. A sample holds no time, only its scan's position in a shared list of scan times, and
 * that number also shows where scans are missing. Scans must be added in time order; extend then
 * converts just the samples a caller lacks and marks the changes among them.
 */
#include "engine/chart_series.h"

#include <algorithm>
#include <limits>

#include "core/text_format.h"
#include "engine/scan_engine.h"
#include "scanner/breakout_52week.h"

namespace tickmere::chart_series {

session_sample sample_of(const scan_row& row) {
    session_sample s;
    s.price = row.current;
    s.volume = clean_volume(row.volume);
    s.rank = static_cast<std::uint16_t>(
        std::clamp(row.rank, 0, static_cast<int>(std::numeric_limits<std::uint16_t>::max())));
    s.signal = row.signal;
    s.at_or_above_high = breakout_52week::is_at_or_above_high(row.breakout);
    return s;
}

void add_markers(series& s, std::size_t from, int top_limit) {
    // Point 0 has nothing before it to compare with, while a later `from` is compared with the
    // point already in the series.
    for (std::size_t i = std::max<std::size_t>(from, 1); i < s.points.size(); ++i) {
        const point& before = s.points[i - 1];
        const point& p = s.points[i];
        if (p.signal != before.signal) {
            s.markers.push_back({marker_kind::signal_changed, i});
        }
        if (p.at_or_above_high && !before.at_or_above_high) {
            s.markers.push_back({marker_kind::breakout, i});
        }
        // With a limit of 20, a move from rank 20 to 21 is marked, but one from 21 to 22 is not.
        if (p.rank > top_limit && before.rank <= top_limit) {
            s.markers.push_back({marker_kind::left_top, i});
        }
    }
}

static_assert(sizeof(session_sample) == 24, "a trading day of 1000 symbols must stay small");

void session_store::add_scan(const scan_outcome& outcome, time_point when) {
    // Taken before the push, so the number is this scan's own index in scan_times_.
    const auto scan = static_cast<std::uint32_t>(scan_times_.size());
    scan_times_.push_back(when);
    for (const scan_row& row : outcome.all_market_rows) {
        session_sample s = sample_of(row);
        s.scan = scan;
        sample_list& samples = by_symbol_[text_format::upper(row.symbol)];
        // A symbol listed twice under one upper-case name keeps its last row, as the scan does.
        if (!samples.empty() && samples.back().scan == scan) {
            samples.back() = s;
        } else {
            samples.push_back(s);
        }
    }
    // Bounded like the engine's own memories: a page that invents symbols every scan must not
    // grow the session without end.
    if (by_symbol_.size() > SYMBOL_MEMORY_LIMIT) {
        // Past the limit, symbols this scan did not list are forgotten, and one that returns later
        // starts a new series.
        std::erase_if(by_symbol_, [scan](const auto& entry) {
            return entry.second.empty() || entry.second.back().scan != scan;
        });
    }
}

void session_store::add_failed_scan(time_point when) {
    // The time uses up a scan number without samples, so samples numbered 4 and 6 around it show a
    // gap.
    scan_times_.push_back(when);
}

std::size_t session_store::samples(const std::string& upper_symbol) const {
    const auto it = by_symbol_.find(upper_symbol);
    return it == by_symbol_.end() ? 0 : it->second.size();
}

// Counts the scan times and the sample blocks; the map's own nodes and key strings are left out.
std::size_t session_store::sample_bytes() const {
    std::size_t n = scan_times_.capacity() * sizeof(time_point);
    for (const auto& [symbol, samples] : by_symbol_) {
        n += samples.bytes();
    }
    return n;
}

point session_store::point_of(const session_sample& s) const {
    point p;
    p.time = scan_times_[s.scan];
    p.price = s.price;
    p.volume = s.volume;
    p.rank = s.rank;
    p.signal = s.signal;
    p.at_or_above_high = s.at_or_above_high;
    return p;
}

series session_store::of(const std::string& upper_symbol, int top_limit) const {
    series out;
    if (!extend(out, upper_symbol, top_limit)) {
        out = {};
    }
    return out;
}

bool session_store::extend(series& s, const std::string& upper_symbol, int top_limit) const {
    const auto it = by_symbol_.find(upper_symbol);
    const std::size_t from = s.points.size();
    if (it == by_symbol_.end()) {
        return from == 0;
    }
    const sample_list& samples = it->second;
    // The last point in s must carry the time of the sample at the same position; fewer samples or
    // another time means s belongs to a series since dropped.
    if (samples.size() < from ||
        (from > 0 && scan_times_[samples[from - 1].scan] != s.points.back().time)) {
        return false;
    }
    if (from == 0) {
        s.points.reserve(samples.size());
    }
    for (std::size_t i = from; i < samples.size(); ++i) {
        point p = point_of(samples[i]);
        p.gap_before = i > 0 && samples[i].scan != samples[i - 1].scan + 1;
        s.points.push_back(p);
    }
    add_markers(s, from, top_limit);
    return true;
}

}  // namespace tickmere::chart_series

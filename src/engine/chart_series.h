#pragma once
// The points a symbol chart draws: the session's scans kept in memory for every listed symbol,
// and the same shape read back from the history database. No Qt here; the chart window turns a
// series into drawn lines, bars and markers.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "engine/scan_row.h"
#include "engine/scan_rules.h"

namespace tickmere::chart_series {

// The engine's signal, so a chart point and a scan row never disagree on what a signal is.
using scan_rules::signal_from_text;
using scan_rules::signal_kind;
using scan_rules::signal_text;

struct point {
    time_point time;
    double price = 0.0;
    std::int64_t volume = 0;
    int rank = 0;
    signal_kind signal = signal_kind::none;
    bool at_or_above_high = false;  // the price at or above the stored 52-week high
    // Nothing is drawn between the previous point and this one: the symbol was not listed, or
    // a scan failed, in between.
    bool gap_before = false;

    bool operator==(const point&) const = default;
};

enum class marker_kind : std::uint8_t { signal_changed, breakout, left_top };

struct marker {
    marker_kind kind = marker_kind::signal_changed;
    std::size_t index = 0;  // the point it stands on

    bool operator==(const marker&) const = default;
};

struct series {
    std::vector<point> points;    // oldest first
    std::vector<marker> markers;  // by point, in the order signal, breakout, left Top
};

// Markers of points[from..]: a signal different from the previous point's; a price that reaches
// the 52-week high from below it; a rank past the Top that was inside it at the previous point.
void add_markers(series& s, std::size_t from, int top_limit);

// One scan's values of one symbol as the session keeps them: 24 bytes, so a trading day of
// 1000 symbols stays small.
struct session_sample {
    double price = 0.0;
    std::int64_t volume = 0;
    std::uint32_t scan = 0;  // index into the session's scans
    std::uint16_t rank = 0;
    signal_kind signal = signal_kind::none;
    bool at_or_above_high = false;
};

// One symbol's samples in fixed blocks: a day's series grows without the doubling of a vector,
// which would leave half its room spare and free ever larger blocks the heap cannot hand back.
class sample_list {
  public:
    static constexpr std::size_t BLOCK = 128;  // a power of two: see push_back

    void push_back(const session_sample& s) {
        // The first block grows as a vector does (up to BLOCK exactly, a power of two), so a
        // symbol listed a few times stays small; the later ones are full-sized at once.
        if (blocks_.empty()) {
            blocks_.emplace_back();
        } else if (blocks_.back().size() == BLOCK) {
            blocks_.emplace_back().reserve(BLOCK);
        }
        blocks_.back().push_back(s);
        ++size_;
    }
    session_sample& back() { return blocks_.back().back(); }
    const session_sample& back() const { return blocks_.back().back(); }
    const session_sample& operator[](std::size_t i) const { return blocks_[i / BLOCK][i % BLOCK]; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // The bytes its blocks take, spare room included.
    std::size_t bytes() const {
        std::size_t n = blocks_.capacity() * sizeof(std::vector<session_sample>);
        for (const auto& block : blocks_) {
            n += block.capacity() * sizeof(session_sample);
        }
        return n;
    }

  private:
    std::vector<std::vector<session_sample>> blocks_;
    std::size_t size_ = 0;
};

// Every scan of this run, good or failed, and each listed symbol's samples. Fed from the scans'
// outcomes only.
class session_store {
  public:
    // A successful scan: one sample for every row of all_market_rows.
    void add_scan(const scan_outcome& outcome, time_point when);
    // A scan that failed: no samples, and a gap in every series across it.
    void add_failed_scan(time_point when);

    // The symbol's series (upper case), oldest first, with gaps and markers.
    series of(const std::string& upper_symbol, int top_limit) const;
    // Appends to s, which is what of() gave earlier, the points and markers the symbol gained
    // since, so a scan costs its own points, not the whole day's. False, with s untouched, when
    // s is no longer a start of the symbol's series (it was forgotten and listed anew).
    bool extend(series& s, const std::string& upper_symbol, int top_limit) const;
    // How many scans listed the symbol.
    std::size_t samples(const std::string& upper_symbol) const;
    std::size_t scans() const { return scan_times_.size(); }
    std::size_t symbols() const { return by_symbol_.size(); }
    // The bytes the samples take, with their vectors' spare room.
    std::size_t sample_bytes() const;

  private:
    point point_of(const session_sample& s) const;

    std::vector<time_point> scan_times_;
    std::unordered_map<std::string, sample_list> by_symbol_;
};

// The single place where a row's signal and 52-week state are read for the chart.
session_sample sample_of(const scan_row& row);

}  // namespace tickmere::chart_series

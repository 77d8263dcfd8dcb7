#pragma once
// A chart's bars: the readings of a series (scans or history snapshots) grouped into open, high,
// low, close bars of one to sixty minutes, each with the volume traded in it, and the day's
// VWAP and a moving average over them. Built one reading at a time, so a scan costs its own
// reading. No Qt here.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/chart_series.h"
#include "engine/session_time.h"

namespace tickmere::chart_bars {

struct bar {
    time_point start;  // the bar's clock-aligned start
    time_point first;  // its first and last reading
    time_point last;
    double open = 0.0;
    double high = 0.0;
    double low = 0.0;
    double close = 0.0;
    // Traded in the bar: the rise of the day's running volume over the day's highest reading
    // before it; the day's first reading counts whole, as everything the day traded until then.
    std::int64_t volume = 0;
    int rank = 0;  // at the last reading
    chart_series::signal_kind signal = chart_series::signal_kind::none;
    int day_key = 0;
    // Readings are missing before this bar (a failed scan, a pause), or it opens a new day.
    bool gap_before = false;
    std::size_t first_point = 0;  // indices into the series the readings came from
    std::size_t last_point = 0;

    bool operator==(const bar&) const = default;
};

class builder {
  public:
    explicit builder(int minutes) : minutes_(minutes) {}

    // The reading at index `index` of its series; readings come oldest first.
    void add(const chart_series::point& p, std::size_t index);
    // points[from..], each through add.
    void add_all(const std::vector<chart_series::point>& points, std::size_t from);

    const std::vector<bar>& bars() const { return bars_; }
    int minutes() const { return minutes_; }

  private:
    int minutes_;
    std::vector<bar> bars_;
    session_time::local_clock clock_;
    int day_ = 0;
    std::int64_t day_high_volume_ = 0;  // the day's highest running volume so far
};

// The volume-weighted average price of each bar's day up to and including it, from each bar's
// typical price (high + low + close) / 3 and its traded volume; none while the day has traded
// nothing.
std::vector<std::optional<double>> vwap(const std::vector<bar>& bars);

// The simple average of the last `period` closes; none for the first period - 1 bars.
std::vector<std::optional<double>> moving_average(const std::vector<bar>& bars, int period);

// The bar holding the reading at a series index (bars and readings both in time order).
std::optional<std::size_t> bar_of_point(const std::vector<bar>& bars, std::size_t point);

}  // namespace tickmere::chart_bars

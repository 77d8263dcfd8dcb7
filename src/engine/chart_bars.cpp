/*
 * Turns a time-ordered run of readings into price bars, then derives averages from the finished
 * bars. The builder carries the current day and that day's highest running volume from call to
 * call, so readings must arrive once each and in order. A reading either updates the last bar or
 * opens a new one; earlier bars are not touched again.
 */
#include "engine/chart_bars.h"

#include <algorithm>

namespace tickmere::chart_bars {

void builder::add(const chart_series::point& p, std::size_t index) {
    const session_time::local_clock::reading r = clock_.read(p.time);
    std::int64_t traded = 0;
    const bool new_day = r.day_key != day_;
    // With running volumes of 100, 90 and 130 in one day, the traded amounts are 100, 0 and 30,
    // because the mark stays at 100 through the dip.
    if (new_day) {
        day_ = r.day_key;
        traded = std::max<std::int64_t>(p.volume, 0);
        day_high_volume_ = traded;
    } else {
        // A running total that drops (a bad reading) trades nothing; the next good one is
        // measured from the highest before it, so no volume counts twice.
        traded = std::max<std::int64_t>(p.volume - day_high_volume_, 0);
        day_high_volume_ = std::max(day_high_volume_, p.volume);
    }
    // With 15-minute bars, a reading at minute 33 and second 30 falls in slot 2, so the start lies
    // 3.5 minutes before it.
    const int slot = r.minute / minutes_;
    const time_point start = p.time - std::chrono::duration_cast<time_point::duration>(
                                          std::chrono::duration<double, std::ratio<60>>(
                                              (r.minute - slot * minutes_) + r.second / 60.0));
    if (!new_day && !bars_.empty() && !p.gap_before &&
        bars_.back().start + std::chrono::minutes(minutes_) > p.time) {
        bar& b = bars_.back();
        b.last = p.time;
        b.high = std::max(b.high, p.price);
        b.low = std::min(b.low, p.price);
        b.close = p.price;
        b.volume += traded;
        b.rank = p.rank;
        b.signal = p.signal;
        b.last_point = index;
        return;
    }
    // A gap inside one bar's minutes still starts a bar of its own, so no line or candle
    // bridges readings that are missing.
    bar b;
    b.start = start;
    b.first = b.last = p.time;
    b.open = b.high = b.low = b.close = p.price;
    b.volume = traded;
    b.rank = p.rank;
    b.signal = p.signal;
    b.day_key = r.day_key;
    b.gap_before = !bars_.empty() && (p.gap_before || new_day);
    b.first_point = b.last_point = index;
    bars_.push_back(b);
}

void builder::add_all(const std::vector<chart_series::point>& points, std::size_t from) {
    for (std::size_t i = from; i < points.size(); ++i) {
        add(points[i], i);
    }
}

std::vector<std::optional<double>> vwap(const std::vector<bar>& bars) {
    std::vector<std::optional<double>> out;
    out.reserve(bars.size());
    int day = 0;
    double value = 0.0;
    double volume = 0.0;
    for (const bar& b : bars) {
        if (b.day_key != day) {
            day = b.day_key;
            value = 0.0;
            volume = 0.0;
        }
        // Typical prices of 10 and 13 with volumes of 100 and 200 give (1000 + 2600) / 300 = 12; a
        // later bar of that day without volume repeats the 12.
        const double v = static_cast<double>(b.volume);
        value += (b.high + b.low + b.close) / 3.0 * v;
        volume += v;
        out.push_back(volume > 0 ? std::optional<double>(value / volume) : std::nullopt);
    }
    return out;
}

std::vector<std::optional<double>> moving_average(const std::vector<bar>& bars, int period) {
    std::vector<std::optional<double>> out(bars.size());
    if (period < 1) {
        return out;
    }
    const auto n = static_cast<std::size_t>(period);
    double sum = 0.0;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        sum += bars[i].close;
        // Dropping the close that leaves the window keeps this to one pass: with period 3, bar 3
        // removes bar 0 and leaves bars 1 to 3.
        if (i >= n) {
            sum -= bars[i - n].close;
        }
        if (i + 1 >= n) {
            out[i] = sum / static_cast<double>(n);
        }
    }
    return out;
}

std::optional<std::size_t> bar_of_point(const std::vector<bar>& bars, std::size_t point) {
    const auto it = std::lower_bound(bars.begin(), bars.end(), point,
                                     [](const bar& b, std::size_t p) { return b.last_point < p; });
    // The search gives the first bar ending at or after the point; if that bar also starts after
    // it, the index lies in no bar.
    if (it == bars.end() || it->first_point > point) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(it - bars.begin());
}

}  // namespace tickmere::chart_bars

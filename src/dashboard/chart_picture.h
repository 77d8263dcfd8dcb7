#pragma once
// What a symbol chart's panes show, worked out from its bars: where each bar stands on the time
// map, the VWAP and moving average, the three panes' scales with the 52-week levels, the markers,
// and the readout of one bar. The window keeps one picture and its canvas paints it.
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/chart_axis.h"
#include "engine/chart_bars.h"
#include "engine/chart_series.h"
#include "engine/session_time.h"

namespace tickmere::dashboard {

// The stored 52-week low and high of a symbol, when it has a record.
struct week52_range {
    double low = 0.0;
    double high = 0.0;
};

struct chart_picture {
    std::vector<chart_bars::bar> bars;
    std::vector<double> bar_x;  // each bar's centre, in the map's minutes
    std::vector<std::optional<double>> vwap;
    std::vector<std::optional<double>> average;
    session_time::time_map map;
    int bar_minutes = 5;
    chart_axis::price_axis price;
    std::vector<chart_axis::tick> volume_ticks;
    double volume_top = 1.0;
    std::vector<chart_axis::tick> rank_ticks;
    double rank_worst = 10.0;
    struct mark {
        std::size_t bar = 0;
        double price = 0.0;
        chart_series::marker_kind kind = chart_series::marker_kind::signal_changed;
    };
    std::vector<mark> marks;
    bool candles = true;
    bool show_vwap = true;
    bool show_average = true;
    int average_bars = 20;
    QString empty_text;  // shown instead of bars when there are none
    // Counts the times the bars were built from the start: older bars change only then.
    std::uint64_t generation = 0;
};

// Fills the picture from the bars built over the shown readings. `today` draws them on the
// clock (the map follows the bars); otherwise the picture's map, set from the sessions, stays.
void fill_picture(chart_picture& pic, const std::vector<chart_bars::bar>& bars,
                  const chart_series::series& shown, bool today,
                  const std::optional<week52_range>& week52, int average_bars);

// The readings of a history series that fall inside the map's sessions (the portal repeats its
// last page all night), with a gap marked where closed time was left out and the markers moved
// to the readings kept.
chart_series::series on_trading_time(const chart_series::series& all,
                                     const session_time::time_map& map);

// "10:35:00 AM  ·  O 9.99  H …  ·  Vol …  ·  Rank 3", the date first when asked.
QString bar_readout(const chart_picture& pic, std::size_t bar, bool with_date);

}  // namespace tickmere::dashboard

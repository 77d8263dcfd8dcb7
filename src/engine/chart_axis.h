#pragma once
// The rules of a chart's axes: round tick steps, the price pane's range on the shown bars with
// the 52-week high and low drawn inside it or named at its edge, and time labels that never
// repeat. No Qt here; the chart window measures its texts and paints.
#include <optional>
#include <string>
#include <vector>

#include "engine/session_time.h"

namespace tickmere::chart_axis {

struct tick {
    double value = 0.0;
    std::string text;

    bool operator==(const tick&) const = default;
};

// The step from 1, 2, 5 times a power of ten (never below `smallest`) that gives at most
// `most` steps over the range.
double round_step(double range, int most, double smallest);
// Every multiple of the step inside [low, high], written with as many decimals as the step has.
std::vector<tick> ticks(double low, double high, double step);

// An edge marker: a 52-week level outside the shown range, named with its distance from the
// last price ("52W high 9.25 ▲ +12.4 %").
struct edge_marker {
    bool at_top = false;
    std::string text;

    bool operator==(const edge_marker&) const = default;
};

struct week52_levels {
    double low = 0.0;
    double high = 0.0;
};

struct price_axis {
    double low = 0.0;
    double high = 0.0;
    std::vector<tick> ticks;
    // Levels inside the range are drawn as lines; the others become edge markers.
    std::optional<double> high_line;
    std::optional<double> low_line;
    std::vector<edge_marker> markers;
};

// The shown bars' lowest and highest price with a margin of 5 % of their spread each side (at
// least half a percent of the price, and one paisa), ticks for about `most` steps, and the
// 52-week levels placed against that range.
price_axis price_axis_for(double bars_low, double bars_high, double last_price,
                          const std::optional<week52_levels>& week52, int most);

// "52W high 9.25 ▲ +12.4 %": the level, the way to it, and its distance from the last price.
std::string level_text(const char* name, double level, double last_price, bool up);

// Labels for the time axis, at most one per `label_minutes` of drawn width so none overlap.
// A linear map (one day) gets clock times at round steps ("10:30"); a session map gets each
// session's date ("09 Mar"), thinned when sessions are narrow. No text repeats.
struct time_label {
    double x = 0.0;
    std::string text;

    bool operator==(const time_label&) const = default;
};
std::vector<time_label> time_labels(const session_time::time_map& map, double label_minutes);

// Volume in short form: 950, 12.5K, 3.2M.
std::string volume_text(double v);

}  // namespace tickmere::chart_axis

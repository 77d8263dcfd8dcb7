/*
 * Works out the labels and ranges of a chart's axes. For prices, price_axis_for pads the range of
 * the bars, round_step picks a tick distance for it and ticks lists the values; 52-week levels
 * become lines inside the range or markers outside it. For time, time_labels writes clock times on
 * a linear map and dates at session starts on others. The functions keep no state between calls.
 */
#include "engine/chart_axis.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

namespace tickmere::chart_axis {

namespace {

std::string fixed(double v, int decimals) {
    char text[48];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    if (s.starts_with("-") && s.find_first_not_of("-0.") == std::string::npos) {
        s.erase(0, 1);  // no "-0.00" on an axis
    }
    return s;
}

// Gives just enough decimals to show the step: 0.05 needs 2, as -log10 is about 1.3. The small
// subtraction stops rounding noise from turning an exact 2 into 3. The step must be above zero.
int decimals_of(double step) {
    return step >= 1.0 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
}

std::string hh_mm(int minute) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60 % 24, minute % 60);
    return text;
}

}  // namespace

// Tries 1, 2 and 5 times each power of ten upwards and takes the first step that divides the range
// into at most most parts. A range of 7.3 with most 5 gives 2, since 7.3 / 1 is too many and 7.3 /
// 2 is 3.65. If none fits, the largest step tried is returned.
double round_step(double range, int most, double smallest) {
    double step = smallest;
    for (int power = -4; power <= 12; ++power) {
        for (const double m : {1.0, 2.0, 5.0}) {
            step = m * std::pow(10.0, power);
            // The tolerance keeps a step equal to smallest from being skipped when pow lands a
            // hair below it.
            if (step < smallest * (1 - 1e-9)) {
                continue;
            }
            if (range / step <= most) {
                return step;
            }
        }
    }
    return step;
}

std::vector<tick> ticks(double low, double high, double step) {
    std::vector<tick> out;
    // Written as a negation so that a NaN step is refused too.
    if (!(step > 0) || high < low) {
        return out;
    }
    const int decimals = decimals_of(step);
    // Ticks are whole multiples of the step, computed from k rather than by repeated adding, so
    // errors don't build up. From 1.3 to 9.1 with step 2, k runs from 1 to 4 and gives 2, 4, 6 and
    // 8. The 1e-9 keeps a tick lying exactly on either end.
    const auto first = static_cast<long long>(std::ceil(low / step - 1e-9));
    const auto last = static_cast<long long>(std::floor(high / step + 1e-9));
    for (long long k = first; k <= last; ++k) {
        const double v = static_cast<double>(k) * step;
        out.push_back({v, fixed(v, decimals)});
    }
    return out;
}

// The distance is measured from the last price: level 110 with last price 100 reads "110.00 ▲
// +10.0 %" after the name. Without a last price that part is left out, which also avoids dividing
// by zero.
std::string level_text(const char* name, double level, double last_price, bool up) {
    std::string text = std::string(name) + " " + fixed(level, 2) + (up ? " ▲" : " ▼");
    if (last_price > 0) {
        const double distance = (level - last_price) / last_price * 100.0;
        text += " " + std::string(distance >= 0 ? "+" : "") + fixed(distance, 1) + " %";
    }
    return text;
}

price_axis price_axis_for(double bars_low, double bars_high, double last_price,
                          const std::optional<week52_levels>& week52, int most) {
    price_axis axis;
    const double middle = (bars_low + bars_high) / 2.0;
    // The largest of three margins wins: for bars from 100 to 110 they are 0.5, 0.525 and 0.01, so
    // the axis runs from 99.475 to 110.525. The last two give flat bars an axis with some height.
    const double margin = std::max({(bars_high - bars_low) * 0.05, std::abs(middle) * 0.005, 0.01});
    axis.low = std::max(0.0, bars_low - margin);
    axis.high = bars_high + margin;
    axis.ticks = ticks(axis.low, axis.high, round_step(axis.high - axis.low, most, 0.01));
    if (!week52) {
        return axis;
    }
    const auto place = [&](double level, const char* name, std::optional<double>& line) {
        if (level <= 0) {
            return;
        }
        // A level outside the range gets a marker instead of widening the axis, which would squash
        // the bars.
        if (level >= axis.low && level <= axis.high) {
            line = level;
        } else {
            const bool top = level > axis.high;
            axis.markers.push_back({top, level_text(name, level, last_price, top)});
        }
    };
    place(week52->high, "52W high", axis.high_line);
    place(week52->low, "52W low", axis.low_line);
    return axis;
}

std::vector<time_label> time_labels(const session_time::time_map& map, double label_minutes) {
    std::vector<time_label> out;
    std::set<std::string> used;
    const auto add = [&](double x, std::string text) {
        // The first label with a given text wins, so a clock time that comes round again on a map
        // longer than a day is not repeated.
        if (used.insert(text).second) {
            out.push_back({x, std::move(text)});
        }
    };
    if (map.empty()) {
        return out;
    }
    if (map.linear()) {
        const session_time::piece& p = map.pieces().front();
        int step = 720;
        for (const int s : {1, 2, 5, 10, 15, 30, 60, 120, 180, 240, 360, 720}) {
            if (s >= label_minutes) {
                step = s;
                break;
            }
        }
        session_time::local_clock clock;
        const auto r = clock.read(p.start);
        const double start_minute = r.minute + r.second / 60.0;
        const double width = p.width();
        // Starts at the first multiple of the step at or after the start: from 09:07 (minute 547)
        // with step 30 that is minute 570, so "09:30" is placed at x 23.
        for (int m = static_cast<int>(std::ceil(start_minute / step)) * step;
             m - start_minute <= width; m += step) {
            add(m - start_minute, hh_mm(m));
        }
        return out;
    }
    std::optional<double> last;
    for (const session_time::piece& p : map.pieces()) {
        // The distance is taken from the last session that passed this test, not from the one just
        // before, so a run of short sessions still gets a label now and then.
        if (!p.starts_session || (last && p.x - *last < label_minutes)) {
            continue;
        }
        const local_fields f = to_local(p.start);
        static const char* const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
        char text[16];
        std::snprintf(text, sizeof text, "%02d %s", f.day, MONTHS[(f.month + 11) % 12]);
        add(p.x, text);
        last = p.x;
    }
    return out;
}

std::string volume_text(double v) {
    const double a = std::abs(v);
    const auto short_form = [](double x, const char* unit) {
        // One decimal below 100 and none from there on: 1,500,000 gives "1.5M", 2,000,000 gives
        // "2M" and 250,400 gives "250K".
        std::string s = fixed(x, std::abs(x) < 100 ? 1 : 0);
        if (s.ends_with(".0")) {
            s.resize(s.size() - 2);
        }
        return s + unit;
    };
    if (a >= 1e9) {
        return short_form(v / 1e9, "B");
    }
    if (a >= 1e6) {
        return short_form(v / 1e6, "M");
    }
    if (a >= 1e3) {
        return short_form(v / 1e3, "K");
    }
    return fixed(v, 0);
}

}  // namespace tickmere::chart_axis

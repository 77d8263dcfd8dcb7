/*
 * Turns bars into everything a chart needs for painting: positions, averages, scales, ticks and
 * marks. fill_picture runs the steps in order on one chart_picture, and each step reads the bars
 * copied into it first. The caller sets bar_minutes beforehand and, for a history chart, the time
 * map too. on_trading_time thins a history series to the map's sessions, while bar_readout words
 * one bar of a filled picture.
 */
#include "dashboard/chart_picture.h"

#include <algorithm>
#include <chrono>

#include "core/text_format.h"
#include "dashboard/ui_style.h"

namespace tickmere::dashboard {

namespace {

using ui_style::q;

constexpr int PRICE_TICKS = 6;

QString price_text(double v) {
    return QString::number(v, 'f', 2);
}

// Fractional and signed: the result is negative when b is before a, which place_bars relies on and
// clamps.
double minutes_between(time_point a, time_point b) {
    return std::chrono::duration<double, std::ratio<60>>(b - a).count();
}

// Each bar's centre on the map; on the clock the map itself follows the bars.
void place_bars(chart_picture& pic, bool today) {
    const auto& bars = pic.bars;
    const auto bar = std::chrono::minutes(pic.bar_minutes);
    // With 5-minute bars, a single bar from 09:30 gives a map to 10:30. Once the last bar ends
    // later, at 10:45 say, the map ends there instead.
    if (today) {
        // Room for a dozen bars from the start, so the first readings are candles of their
        // usual width and not one block across the pane.
        pic.map = bars.empty() ? session_time::time_map{}
                               : session_time::time_map::linear(
                                     bars.front().start, std::max(bars.back().start + bar,
                                                                  bars.front().start + 12 * bar));
    }
    pic.bar_x.clear();
    pic.bar_x.reserve(bars.size());
    const auto& pieces = pic.map.pieces();
    for (const auto& b : bars) {
        // The centre of the part of the bar's minutes that is drawn: an hour bar from 09:00 on
        // a day that opens at 09:30 stands over 09:30 to 10:00.
        const double first = pic.map.x_of(b.first).value_or(0.0);
        // Finds the first piece that starts after the bar's position; the one before it holds the
        // bar. This needs pieces sorted by x, and at least one piece as soon as there are bars. A
        // time off the map counts as x 0.
        auto it = std::upper_bound(pieces.begin(), pieces.end(), first,
                                   [](double x, const session_time::piece& p) { return x < p.x; });
        const session_time::piece& p = it == pieces.begin() ? pieces.front() : *std::prev(it);
        const time_point from = std::max(b.start, p.start);
        const time_point to = std::min(b.start + bar, p.end);
        // If that piece starts at x 0, the hour bar above gets 0 + 0 + 30 / 2 = 15. The clamp
        // covers a bar that ends before its piece starts, where the drawn length would be
        // negative.
        pic.bar_x.push_back(p.x + minutes_between(p.start, from) +
                            std::max(minutes_between(from, to), 0.0) / 2.0);
    }
}

void scale_price(chart_picture& pic, const std::optional<week52_range>& week52) {
    const auto& bars = pic.bars;
    if (bars.empty()) {
        // Resetting the whole axis drops ticks and 52-week markers left from an earlier fill; the
        // range of 0 to 1 keeps the span from being zero.
        pic.price = {};
        pic.price.low = 0.0;
        pic.price.high = 1.0;
        return;
    }
    double low = bars.front().low;
    double high = bars.front().high;
    for (const auto& b : bars) {
        low = std::min(low, b.low);
        high = std::max(high, b.high);
    }
    std::optional<chart_axis::week52_levels> levels;
    if (week52) {
        levels = chart_axis::week52_levels{week52->low, week52->high};
    }
    pic.price = chart_axis::price_axis_for(low, high, bars.back().close, levels, PRICE_TICKS);
}

void scale_volume_and_rank(chart_picture& pic) {
    const auto& bars = pic.bars;
    double top = 0.0;        // the largest volume of a bar that is not a day's first
    double first_top = 0.0;  // of a day's first bar
    int worst = 10;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        // A chart over several days has several first bars, each found by the change of day_key.
        const bool day_first = i == 0 || bars[i].day_key != bars[i - 1].day_key;
        double& into = day_first ? first_top : top;
        into = std::max(into, static_cast<double>(bars[i].volume));
        worst = std::max(worst, bars[i].rank);
    }
    // A day's first bar holds everything traded before its first reading: when that dwarfs
    // the rest, the pane is scaled to the rest and the tall bar is cut, so bursts still show.
    if (top <= 0 || first_top <= 3 * top) {
        // If the other bars reach 200, a first bar of 500 is within 3 * 200 and sets the scale,
        // while one of 900 is not and the scale stays at 200. With no volume in other bars, the
        // first bar counts whatever its size.
        top = std::max(top, first_top);
    }
    // The extra tenth leaves air above the tallest bar that sets the scale, and the floor of 1
    // keeps the scale above zero when nothing was traded.
    pic.volume_top = std::max(top * 1.1, 1.0);
    pic.volume_ticks =
        chart_axis::ticks(0.0, pic.volume_top, chart_axis::round_step(pic.volume_top, 3, 1.0));
    // Ticks are worded by the same function as the crosshair's volume, so the two read alike.
    for (auto& t : pic.volume_ticks) {
        t.text = chart_axis::volume_text(t.value);
    }
    pic.rank_worst = worst;
    pic.rank_ticks = chart_axis::ticks(1.0, worst, chart_axis::round_step(worst - 1.0, 4, 1.0));
    // Rank 1 is the top of the pane and gets a label even when the ticks do not begin there.
    if (pic.rank_ticks.empty() || pic.rank_ticks.front().value != 1.0) {
        pic.rank_ticks.insert(pic.rank_ticks.begin(), {1.0, "1"});
    }
}

}  // namespace

// `bars` must have been built from `shown`, because markers are matched to bars by their index
// into its points. The picture's display switches, bar_minutes and generation are left as they
// are.
void fill_picture(chart_picture& pic, const std::vector<chart_bars::bar>& bars,
                  const chart_series::series& shown, bool today,
                  const std::optional<week52_range>& week52, int average_bars) {
    pic.bars = bars;
    place_bars(pic, today);
    pic.vwap = chart_bars::vwap(pic.bars);
    pic.average = chart_bars::moving_average(pic.bars, average_bars);
    pic.average_bars = average_bars;
    scale_price(pic, week52);
    scale_volume_and_rank(pic);
    pic.marks.clear();
    for (const auto& m : shown.markers) {
        // A marker whose reading belongs to no bar is dropped. The mark takes the price of the
        // reading itself, not the bar's close.
        if (const auto k = chart_bars::bar_of_point(pic.bars, m.index)) {
            pic.marks.push_back({*k, shown.points[m.index].price, m.kind});
        }
    }
    pic.empty_text = today ? QStringLiteral("No scans of this symbol yet")
                           : QStringLiteral("No history for this period yet");
}

chart_series::series on_trading_time(const chart_series::series& all,
                                     const session_time::time_map& map) {
    chart_series::series kept;
    // Maps old indices to new ones; the total count stands for "left out", as no kept index can
    // reach it. With readings 1 and 2 of five outside the sessions it becomes 0, 5, 5, 1, 2, so a
    // marker on 3 moves to 1 and a marker on 2 is dropped.
    std::vector<std::size_t> kept_at(all.points.size(), all.points.size());
    kept.points.reserve(all.points.size());
    bool gap = false;
    for (std::size_t i = 0; i < all.points.size(); ++i) {
        if (!map.x_of(all.points[i].time)) {
            gap = true;
            continue;
        }
        kept_at[i] = kept.points.size();
        kept.points.push_back(all.points[i]);
        // The gap goes on the first reading kept after those left out, in addition to a gap it
        // already had. Readings left out at the end mark nothing.
        kept.points.back().gap_before = all.points[i].gap_before || gap;
        gap = false;
    }
    for (const auto& m : all.markers) {
        if (kept_at[m.index] < kept.points.size()) {
            kept.markers.push_back({m.kind, kept_at[m.index]});
        }
    }
    return kept;
}

// `k` must be a valid index into the picture's bars; it is not checked.
QString bar_readout(const chart_picture& pic, std::size_t k, bool with_date) {
    const chart_bars::bar& b = pic.bars[k];
    std::string when = text_format::time_12h(b.start);
    if (with_date) {
        when = text_format::date(b.start) + " " + when;
    }
    QString text = q(when) + QStringLiteral("  ·  O ") + price_text(b.open) +
                   QStringLiteral("  H ") + price_text(b.high) + QStringLiteral("  L ") +
                   price_text(b.low) + QStringLiteral("  C ") + price_text(b.close) +
                   QStringLiteral("  ·  Vol ") + q(text_format::thousands(b.volume)) +
                   QStringLiteral("  ·  Rank ") + QString::number(b.rank);
    // VWAP is named only when it is switched on and has a value at this bar.
    if (k < pic.vwap.size() && pic.vwap[k] && pic.show_vwap) {
        text += QStringLiteral("  ·  VWAP ") + price_text(*pic.vwap[k]);
    }
    if (b.signal != chart_series::signal_kind::none) {
        text += QStringLiteral("  ·  ") + q(chart_series::signal_text(b.signal));
    }
    return text;
}

}  // namespace tickmere::dashboard

// Bars from readings (running day volume to volume per bar, missed scans, a restart, a new
// day), the day's VWAP worked by hand, and the moving average.
#include "engine/chart_bars.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tickmere::chart_bars {
namespace {

using namespace std::chrono_literals;

struct reading {
    int day;  // of March 2025
    int hour;
    int minute;
    double price;
    std::int64_t running_volume;
    bool gap_before = false;
};

struct expected_bar {
    int day;
    int hour;
    int minute;  // the bar's start
    double open, high, low, close;
    std::int64_t volume;
    bool gap_before;
};

time_point at(int day, int hour, int minute) {
    return from_local({2025, 3, day, hour, minute, 0, 0});
}

std::vector<chart_series::point> points_of(const std::vector<reading>& readings) {
    std::vector<chart_series::point> out;
    for (const reading& r : readings) {
        chart_series::point p;
        p.time = at(r.day, r.hour, r.minute);
        p.price = r.price;
        p.volume = r.running_volume;
        p.gap_before = r.gap_before;
        out.push_back(p);
    }
    return out;
}

struct bars_case {
    const char* name;
    int minutes;
    std::vector<reading> readings;
    std::vector<expected_bar> bars;
};

TEST(chart_bars, readings_become_bars_with_the_volume_traded_in_each) {
    const bars_case cases[] = {
        {"the_first_reading_counts_whole_then_differences",
         5,
         {{10, 9, 30, 10.0, 1000},
          {10, 9, 31, 10.4, 1500},
          {10, 9, 34, 9.9, 1600},
          {10, 9, 36, 10.1, 2600}},
         {{10, 9, 30, 10.0, 10.4, 9.9, 9.9, 1600, false},
          {10, 9, 35, 10.1, 10.1, 10.1, 10.1, 1000, false}}},
        // The scan at 09:32 failed: the next reading starts a bar of its own and carries all
        // that was traded across the gap, so no volume is lost.
        {"a_missed_scan",
         5,
         {{10, 9, 30, 10.0, 1000}, {10, 9, 31, 10.2, 1200}, {10, 9, 33, 10.3, 1900, true}},
         {{10, 9, 30, 10.0, 10.2, 10.0, 10.2, 1200, false},
          {10, 9, 30, 10.3, 10.3, 10.3, 10.3, 700, true}}},
        // The application was closed from 10:00 to 13:00 the same day: the day's running
        // volume went on, so the first bar after the restart holds only what was traded since.
        {"a_restart_mid_day",
         15,
         {{10, 9, 50, 10.0, 5000}, {10, 10, 0, 10.1, 6000}, {10, 13, 5, 11.0, 20000, true}},
         {{10, 9, 45, 10.0, 10.0, 10.0, 10.0, 5000, false},
          {10, 10, 0, 10.1, 10.1, 10.1, 10.1, 1000, false},
          {10, 13, 0, 11.0, 11.0, 11.0, 11.0, 14000, true}}},
        // The next morning the running volume starts again: the day's first bar is its first
        // reading, never a negative difference from yesterday.
        {"a_new_day",
         60,
         {{10, 15, 20, 10.0, 90000}, {11, 9, 35, 10.5, 800}, {11, 9, 50, 10.6, 1800}},
         {{10, 15, 0, 10.0, 10.0, 10.0, 10.0, 90000, false},
          {11, 9, 0, 10.5, 10.6, 10.5, 10.6, 1800, true}}},
        // A reading whose running total drops (a bad page) trades nothing; the next one is
        // measured from the highest total before it.
        {"a_running_total_that_drops",
         1,
         {{10, 10, 0, 10.0, 5000}, {10, 10, 1, 10.0, 0}, {10, 10, 2, 10.0, 5600}},
         {{10, 10, 0, 10.0, 10.0, 10.0, 10.0, 5000, false},
          {10, 10, 1, 10.0, 10.0, 10.0, 10.0, 0, false},
          {10, 10, 2, 10.0, 10.0, 10.0, 10.0, 600, false}}},
    };
    for (const bars_case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto points = points_of(c.readings);
        // Built one reading at a time, as the scans come.
        builder b(c.minutes);
        b.add_all(points, 0);
        ASSERT_EQ(b.bars().size(), c.bars.size());
        std::int64_t total = 0;
        for (std::size_t i = 0; i < c.bars.size(); ++i) {
            SCOPED_TRACE(i);
            const bar& got = b.bars()[i];
            const expected_bar& want = c.bars[i];
            EXPECT_EQ(got.start, at(want.day, want.hour, want.minute));
            EXPECT_DOUBLE_EQ(got.open, want.open);
            EXPECT_DOUBLE_EQ(got.high, want.high);
            EXPECT_DOUBLE_EQ(got.low, want.low);
            EXPECT_DOUBLE_EQ(got.close, want.close);
            EXPECT_EQ(got.volume, want.volume);
            EXPECT_GE(got.volume, 0);
            EXPECT_EQ(got.gap_before, want.gap_before);
            total += got.volume;
        }
        // Within one day the bars add up to the last running total.
        if (c.readings.front().day == c.readings.back().day) {
            EXPECT_EQ(total, c.readings.back().running_volume);
        }
        // Each reading's bar is found again from its index.
        for (std::size_t i = 0; i < points.size(); ++i) {
            const auto k = bar_of_point(b.bars(), i);
            ASSERT_TRUE(k.has_value());
            EXPECT_LE(b.bars()[*k].first_point, i);
            EXPECT_GE(b.bars()[*k].last_point, i);
        }
    }
}

bar hlcv(int day, double high, double low, double close, std::int64_t volume) {
    bar b;
    b.day_key = 20250300 + day;
    b.high = high;
    b.low = low;
    b.close = close;
    b.open = close;
    b.volume = volume;
    return b;
}

TEST(chart_bars, vwap_follows_the_day_worked_by_hand) {
    // Typical prices (H + L + C) / 3: 10.0, 10.2, 10.5, then a new day at 20.0.
    // Bar 1: 10.0 x 100 = 1000 over 100 -> 10.0.
    // Bar 2: + 10.2 x 300 = 3060 -> 4060 / 400 = 10.15.
    // Bar 3: no volume -> still 10.15.
    // Bar 4: + 10.5 x 600 = 6300 -> 10360 / 1000 = 10.36.
    // Bar 5 (next day, no volume yet): none. Bar 6: 20.0.
    const std::vector<bar> bars = {
        hlcv(10, 10.2, 9.8, 10.0, 100), hlcv(10, 10.5, 9.9, 10.2, 300),
        hlcv(10, 10.6, 10.0, 10.3, 0),  hlcv(10, 10.8, 10.2, 10.5, 600),
        hlcv(11, 20.0, 20.0, 20.0, 0),  hlcv(11, 20.5, 19.5, 20.0, 50),
    };
    const auto v = vwap(bars);
    ASSERT_EQ(v.size(), bars.size());
    const std::optional<double> want[] = {10.0, 10.15, 10.15, 10.36, std::nullopt, 20.0};
    for (std::size_t i = 0; i < bars.size(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(v[i].has_value(), want[i].has_value());
        if (want[i]) {
            EXPECT_NEAR(*v[i], *want[i], 1e-12);
        }
    }
}

TEST(chart_bars, moving_average_of_the_last_closes) {
    std::vector<bar> bars;
    for (const double c : {1.0, 2.0, 3.0, 4.0, 8.0}) {
        bars.push_back(hlcv(10, c, c, c, 1));
    }
    const auto ma = moving_average(bars, 3);
    EXPECT_FALSE(ma[0].has_value());
    EXPECT_FALSE(ma[1].has_value());
    EXPECT_DOUBLE_EQ(ma[2].value_or(0), 2.0);
    EXPECT_DOUBLE_EQ(ma[3].value_or(0), 3.0);
    EXPECT_DOUBLE_EQ(ma[4].value_or(0), 5.0);
    EXPECT_EQ(moving_average(bars, 6), std::vector<std::optional<double>>(5));
}

}  // namespace
}  // namespace tickmere::chart_bars

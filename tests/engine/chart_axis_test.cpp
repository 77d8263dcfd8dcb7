// The axis rules: round steps, the price range with the 52-week levels inside or at the edge,
// and time labels that never repeat.
#include "engine/chart_axis.h"

#include <gtest/gtest.h>

#include <set>

#include "core/user_settings.h"

namespace tickmere::chart_axis {
namespace {

TEST(chart_axis, steps_are_round_for_the_price_size) {
    struct step_case {
        double range;
        int most;
        double smallest;
        double step;
    };
    const step_case cases[] = {
        {0.03, 6, 0.01, 0.01}, {0.2, 6, 0.01, 0.05}, {0.35, 6, 0.01, 0.1},
        {0.9, 6, 0.01, 0.2},   {2.2, 6, 0.01, 0.5},  {7.0, 6, 0.01, 2.0},
        {48.0, 6, 0.01, 10},   {12.0, 6, 1.0, 2.0},  {0.0, 6, 0.01, 0.01},
    };
    for (const step_case& c : cases) {
        EXPECT_DOUBLE_EQ(round_step(c.range, c.most, c.smallest), c.step) << c.range;
    }
    // Exact multiples, written to the step's decimals: no 15.487.
    const auto t = ticks(15.41, 15.62, 0.05);
    std::vector<std::string> texts;
    for (const auto& k : t) {
        texts.push_back(k.text);
    }
    EXPECT_EQ(texts, (std::vector<std::string>{"15.45", "15.50", "15.55", "15.60"}));
    EXPECT_EQ(ticks(98, 131, 10).front(), (tick{100.0, "100"}));
}

TEST(chart_axis, the_price_range_follows_the_bars_and_names_far_52_week_levels) {
    // Today between 8.00 and 8.30, last 8.23: the 52-week high 9.25 and low 6.10 are far off.
    const price_axis far = price_axis_for(8.0, 8.3, 8.23, week52_levels{6.10, 9.25}, 6);
    EXPECT_LT(far.low, 8.0);
    EXPECT_GT(far.low, 7.9);
    EXPECT_GT(far.high, 8.3);
    EXPECT_LT(far.high, 8.4);
    EXPECT_FALSE(far.high_line.has_value());
    EXPECT_FALSE(far.low_line.has_value());
    EXPECT_EQ(far.markers, (std::vector<edge_marker>{{true, "52W high 9.25 ▲ +12.4 %"},
                                                     {false, "52W low 6.10 ▼ -25.9 %"}}));
    for (const tick& k : far.ticks) {
        EXPECT_GE(k.value, far.low);
        EXPECT_LE(k.value, far.high);
    }
    EXPECT_GE(far.ticks.size(), 3u);

    // A high just above the day's range is drawn inside; a price above its high (a breakout)
    // puts the high below the range, marked at the bottom edge.
    const price_axis near = price_axis_for(8.0, 8.3, 8.23, week52_levels{6.10, 8.31}, 6);
    EXPECT_EQ(near.high_line, 8.31);
    EXPECT_EQ(near.markers.size(), 1u);
    const price_axis above = price_axis_for(10.0, 10.4, 10.4, week52_levels{6.0, 9.5}, 6);
    ASSERT_EQ(above.markers.size(), 2u);
    EXPECT_EQ(above.markers[0], (edge_marker{false, "52W high 9.50 ▼ -8.7 %"}));

    // Without a 52-week record: only the bars; one flat price still has a range.
    const price_axis flat = price_axis_for(12.0, 12.0, 12.0, std::nullopt, 6);
    EXPECT_TRUE(flat.markers.empty());
    EXPECT_LT(flat.low, 12.0);
    EXPECT_GT(flat.high, 12.0);
}

TEST(chart_axis, time_labels_never_repeat) {
    const auto hours =
        session_time::parse_hours(user_settings::DEFAULT_CHART_SESSION_HOURS).value();
    // One day on the clock: round times, none twice, however narrow the chart.
    const auto day = session_time::time_map::linear(from_local({2025, 3, 10, 9, 31, 0, 0}),
                                                    from_local({2025, 3, 10, 15, 30, 0, 0}));
    const auto hourly = time_labels(day, 40);
    ASSERT_EQ(hourly.size(), 6u);
    EXPECT_EQ(hourly.front(), (time_label{29.0, "10:00"}));
    EXPECT_EQ(hourly.back().text, "15:00");
    for (const double every : {0.5, 3.0, 12.0, 100.0}) {
        std::set<std::string> seen;
        for (const auto& l : time_labels(day, every)) {
            EXPECT_TRUE(seen.insert(l.text).second) << l.text;
        }
        EXPECT_FALSE(seen.empty());
    }

    // A month of sessions: one date per session, thinned when the sessions are narrow.
    std::vector<time_point> times;
    for (int d = 1; d <= 31; ++d) {
        times.push_back(from_local({2025, 3, d, 11, 0, 0, 0}));
    }
    const auto month = session_time::time_map::sessions(hours, times);
    const auto all = time_labels(month, 1);
    ASSERT_EQ(all.size(), 21u);  // the weekdays of March 2025
    EXPECT_EQ(all.front(), (time_label{0.0, "03 Mar"}));
    const auto thinned = time_labels(month, 1000);
    EXPECT_LT(thinned.size(), all.size());
    for (std::size_t i = 1; i < thinned.size(); ++i) {
        EXPECT_GE(thinned[i].x - thinned[i - 1].x, 1000);
    }
}

TEST(chart_axis, volume_in_short_form) {
    EXPECT_EQ(volume_text(950), "950");
    EXPECT_EQ(volume_text(12500), "12.5K");
    EXPECT_EQ(volume_text(250000), "250K");
    EXPECT_EQ(volume_text(3200000), "3.2M");
    EXPECT_EQ(volume_text(0), "0");
}

}  // namespace
}  // namespace tickmere::chart_axis

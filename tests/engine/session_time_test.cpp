// Session hours as the settings file writes them, and trading time over a weekend.
#include "engine/session_time.h"

#include <gtest/gtest.h>

#include "core/user_settings.h"

namespace tickmere::session_time {
namespace {

time_point at(int day, int hour, int minute) {
    return from_local({2025, 3, day, hour, minute, 0, 0});
}

TEST(session_time, hours_read_and_write_back) {
    const auto hours = parse_hours(user_settings::DEFAULT_CHART_SESSION_HOURS);
    ASSERT_TRUE(hours.has_value());
    EXPECT_TRUE((*hours)[0].empty());  // Sunday
    EXPECT_TRUE((*hours)[6].empty());
    EXPECT_EQ((*hours)[1], (std::vector<span>{{570, 930}}));
    EXPECT_EQ((*hours)[4], (std::vector<span>{{570, 930}}));
    EXPECT_EQ((*hours)[5], (std::vector<span>{{555, 720}, {870, 990}}));
    EXPECT_EQ(hours_text(*hours), user_settings::DEFAULT_CHART_SESSION_HOURS);
    EXPECT_EQ(hours_text(parse_hours("fri 10:00-11:00,  mon 09:00-12:00").value()),
              "Mon 09:00-12:00, Fri 10:00-11:00");

    for (const char* bad :
         {"", "Mon", "Mon 9:30-15:30", "Mon 15:30-09:30", "Xyz 09:30-15:30", "Fri-Mon 09:30-15:30",
          "Mon 09:00-12:00 11:00-13:00", "Mon 09:30-15:30,", "Mon 09:30-25:00"}) {
        EXPECT_FALSE(parse_hours(bad).has_value()) << bad;
    }
}

// Friday 7 March 2025 (two spans), Saturday and Sunday closed, Monday 10 March.
TEST(session_time, a_weekend_takes_no_width_and_times_read_back) {
    const auto hours = parse_hours(user_settings::DEFAULT_CHART_SESSION_HOURS).value();
    // A Saturday reading and a Sunday evening one (the portal repeats its last page) add no
    // day; neither does Friday's midday break.
    const std::vector<time_point> times = {at(7, 10, 0), at(7, 13, 0), at(8, 11, 0), at(9, 20, 0),
                                           at(10, 10, 0)};
    const time_map map = time_map::sessions(hours, times);
    ASSERT_EQ(map.pieces().size(), 3u);
    EXPECT_TRUE(map.pieces()[0].starts_session);
    EXPECT_FALSE(map.pieces()[1].starts_session);
    EXPECT_TRUE(map.pieces()[2].starts_session);
    // 165 + 120 minutes on Friday, 360 on Monday.
    EXPECT_DOUBLE_EQ(map.width(), 645.0);

    struct mapped {
        time_point t;
        std::optional<double> x;
    };
    const mapped cases[] = {
        {at(7, 9, 15), 0.0},           {at(7, 10, 0), 45.0},
        {at(7, 13, 0), std::nullopt},  {at(7, 12, 0), std::nullopt},
        {at(7, 14, 30), 165.0},        {at(7, 16, 29), 284.0},
        {at(8, 11, 0), std::nullopt},  {at(10, 9, 30), 285.0},
        {at(10, 10, 0), 315.0},        {at(10, 15, 30), std::nullopt},
        {at(10, 16, 0), std::nullopt}, {at(6, 12, 0), std::nullopt},
    };
    for (const mapped& c : cases) {
        SCOPED_TRACE(to_local(c.t).day * 10000 + to_local(c.t).hour * 100 + to_local(c.t).minute);
        EXPECT_EQ(map.x_of(c.t), c.x);
    }
    // Hover reads the real time back: Monday 10:00, not Saturday.
    EXPECT_EQ(map.time_of(315.0), at(10, 10, 0));
    EXPECT_EQ(map.time_of(200.0), at(7, 15, 5));
    EXPECT_EQ(map.time_of(-5.0), at(7, 9, 15));
    EXPECT_EQ(map.time_of(1000.0), at(10, 15, 30));
}

TEST(session_time, a_linear_map_is_the_clock) {
    const time_map map = time_map::linear(at(10, 9, 30), at(10, 11, 0));
    EXPECT_DOUBLE_EQ(map.width(), 90.0);
    EXPECT_EQ(map.x_of(at(10, 10, 0)), 30.0);
    EXPECT_EQ(map.time_of(60.0), at(10, 10, 30));
    EXPECT_TRUE(time_map::sessions(parse_hours("Mon 09:30-15:30").value(), {}).empty());
}

}  // namespace
}  // namespace tickmere::session_time

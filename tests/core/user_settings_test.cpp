#include "core/user_settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace tickmere {
namespace {

struct load_case {
    const char* name;
    const char* bytes;  // nullptr: no file
    bool popups;
    int days;
};

TEST(user_settings, load_reads_what_it_can_and_defaults_the_rest) {
    const load_case cases[] = {
        {"missing", nullptr, true, 20},
        {"not_json", "{\"breakout_popups\": false,", true, 20},
        {"not_an_object", "[false, 5]", true, 20},
        {"both", "{\"breakout_popups\": false, \"recording_days\": 5}", false, 5},
        {"wrong_types", "{\"breakout_popups\": \"no\", \"recording_days\": 5.5}", true, 20},
        {"days_out_of_range", "{\"recording_days\": 0}", true, 20},
        {"unknown_members_ignored", "{\"x\": 1, \"breakout_popups\": false}", false, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_folder dir;
        const auto file = dir.path() / "settings.json";
        if (c.bytes != nullptr) {
            test::write_file(file, c.bytes);
        }
        const auto values = user_settings::load(file);
        EXPECT_EQ(values.breakout_popups, c.popups);
        EXPECT_EQ(values.recording_days, c.days);
    }
}

// The charts' choices: a file written before they existed, or with values out of range, gives
// the defaults for them.
TEST(user_settings, chart_choices_default_when_missing_or_out_of_range) {
    struct chart_case {
        const char* bytes;
        const char* hours;
        int bars;
    };
    const chart_case cases[] = {
        {"{\"breakout_popups\": false}", user_settings::DEFAULT_CHART_SESSION_HOURS, 20},
        {"{\"chart_session_hours\": \"Mon 10:00-11:00\", \"chart_average_bars\": 9}",
         "Mon 10:00-11:00", 9},
        {"{\"chart_session_hours\": 5, \"chart_average_bars\": 1}",
         user_settings::DEFAULT_CHART_SESSION_HOURS, 20},
        {"{\"chart_average_bars\": 501}", user_settings::DEFAULT_CHART_SESSION_HOURS, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        test::temp_folder dir;
        const auto file = dir.path() / "settings.json";
        test::write_file(file, c.bytes);
        const auto values = user_settings::load(file);
        EXPECT_EQ(values.chart_session_hours, c.hours);
        EXPECT_EQ(values.chart_average_bars, c.bars);
    }
}

// RVol's sessions outside 1..40 give the default; only the texts of a column list are taken.
TEST(user_settings, rvol_sessions_and_columns_from_the_file) {
    struct rvol_case {
        const char* bytes;
        int sessions;
        std::vector<std::string> columns;
    };
    const rvol_case cases[] = {
        {"{\"breakout_popups\": false}", 10, {}},
        {"{\"rvol_sessions\": 20, \"market_columns\": [\"RVol\", 3, \"Value\"]}",
         20,
         {"RVol", "Value"}},
        {"{\"rvol_sessions\": 0, \"market_columns\": \"RVol\"}", 10, {}},
        {"{\"rvol_sessions\": 41}", 10, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        test::temp_folder dir;
        const auto file = dir.path() / "settings.json";
        test::write_file(file, c.bytes);
        const auto values = user_settings::load(file);
        EXPECT_EQ(values.rvol_sessions, c.sessions);
        EXPECT_EQ(values.market_columns, c.columns);
    }
}

TEST(user_settings, save_then_load_round_trips_and_creates_the_folder) {
    test::temp_folder dir;
    const auto file = dir.path() / "config" / "settings.json";
    user_settings::save(file, {false, 7, "Mon-Fri 10:00-14:00", 50, 15, {"Value", "RVol"}, 5e6});
    const auto values = user_settings::load(file);
    EXPECT_EQ(values.rvol_sessions, 15);
    EXPECT_EQ(values.top_list_min_value, 5e6);
    EXPECT_EQ(values.market_columns, (std::vector<std::string>{"Value", "RVol"}));
    EXPECT_FALSE(values.breakout_popups);
    EXPECT_EQ(values.recording_days, 7);
    EXPECT_EQ(values.chart_session_hours, "Mon-Fri 10:00-14:00");
    EXPECT_EQ(values.chart_average_bars, 50);
}

}  // namespace
}  // namespace tickmere

/*
 * Checks how the settings file is read, reported on and written back. A value of the right type
 * and range is taken from the file; a refused one gives way to its default and is listed, and
 * loading prints that list on the console. Saving writes the values into the members already in
 * the file and adds the ones it lacks at the end. Text that does not parse gives defaults, and
 * loading it marks the file, so the next save keeps the old bytes beside it.
 */
#include "core/user_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "core/unreadable_files.h"
#include "support/test_support.h"

namespace tickmere {
namespace {

struct load_case {
    const char* name;
    const char* bytes;  // nullptr: no file
    bool popups;
    int days;
    std::vector<std::string> refused;  // the console lines
};

// In wrong_types the text "no" is no boolean and 5.5 no whole number, so both values fall back, to
// true and 20, and two lines are expected in that order. A file that is missing, does not parse or
// holds an array is not a refused value: the list stays empty.
TEST(user_settings, load_reads_what_it_can_and_says_which_value_it_refused) {
    const load_case cases[] = {
        {"missing", nullptr, true, 20, {}},
        {"not_json", "{\"breakout_popups\": false,", true, 20, {}},
        {"not_an_object", "[false, 5]", true, 20, {}},
        {"both", "{\"breakout_popups\": false, \"recording_days\": 5}", false, 5, {}},
        {"wrong_types",
         "{\"breakout_popups\": \"no\", \"recording_days\": 5.5}",
         true,
         20,
         {"Settings: breakout_popups value \"no\" refused, using the default true",
          "Settings: recording_days value 5.5 refused, using the default 20"}},
        {"days_out_of_range",
         "{\"recording_days\": 0}",
         true,
         20,
         {"Settings: recording_days value 0 refused, using the default 20"}},
        {"alert_values_out_of_range",
         "{\"breakout_cooldown_minutes\": -5, \"breakout_rearm_percent\": 250, "
         "\"min_value_traded\": -1, \"alert_sound\": 1}",
         true,
         20,
         {"Settings: breakout_cooldown_minutes value -5 refused, using the default 30",
          "Settings: breakout_rearm_percent value 250 refused, using the default 1.0",
          "Settings: min_value_traded value -1 refused, using the default 0.0",
          "Settings: alert_sound value 1 refused, using the default false"}},
        {"unknown_members_ignored", "{\"x\": 1, \"breakout_popups\": false}", false, 20, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::temp_folder dir;
        const auto file = dir.path() / "settings.json";
        // Without bytes the file is never made, which is the missing case; an empty string would
        // make an empty file instead.
        if (c.bytes != nullptr) {
            test::write_file(file, c.bytes);
        }
        const auto result = user_settings::read(file);
        EXPECT_EQ(result.values.breakout_popups, c.popups);
        EXPECT_EQ(result.values.recording_days, c.days);
        std::vector<std::string> lines;
        for (const auto& r : result.refused) {
            lines.push_back(user_settings::refused_line(r));
        }
        EXPECT_EQ(lines, c.refused);
        // load() says the same on the console, one line each.
        test::console_capture console;
        user_settings::load(file);
        // With nothing refused this stays empty, so load() must print nothing at all, even for
        // text it could not parse.
        std::string expected;
        for (const auto& l : c.refused) {
            expected += l + "\n";
        }
        EXPECT_EQ(console.text(), expected);
    }
}

// Choices a file written before they existed lacks, or holds out of range or of the wrong type,
// take their defaults; the rest of the file still counts. Chart hours and bars, RVol's sessions
// (1..40), the column list and the column order (only their texts are taken).
TEST(user_settings, later_choices_default_when_missing_or_out_of_range) {
    using user_settings::settings;
    // The function changes default settings into what the read must give; an empty one means that
    // the file's values are refused and the defaults stand.
    struct read_case {
        const char* bytes;
        std::function<void(settings&)> expected;  // applied to the defaults
    };
    // The limits are tried from outside: 1 and 501 bars, 0 and 41 sessions all fall back. In a
    // list the wrong entries alone are dropped, so RVol, 3, Value becomes RVol, Value; a text or
    // an object where a list belongs leaves the default list.
    const read_case cases[] = {
        {"{\"breakout_popups\": false}", [](settings& v) { v.breakout_popups = false; }},
        {"{\"chart_session_hours\": \"Mon 10:00-11:00\", \"chart_average_bars\": 9}",
         [](settings& v) {
             v.chart_session_hours = "Mon 10:00-11:00";
             v.chart_average_bars = 9;
         }},
        {"{\"chart_session_hours\": 5, \"chart_average_bars\": 1}", [](settings&) {}},
        {"{\"chart_average_bars\": 501}", [](settings&) {}},
        {"{\"rvol_sessions\": 20, \"market_columns\": [\"RVol\", 3, \"Value\"]}",
         [](settings& v) {
             v.rvol_sessions = 20;
             v.market_columns = {"RVol", "Value"};
         }},
        {"{\"rvol_sessions\": 0, \"market_columns\": \"RVol\"}", [](settings&) {}},
        {"{\"rvol_sessions\": 41}", [](settings&) {}},
        {"{\"market_column_order\": [\"Symbol\", null, \"Rank\"]}",
         [](settings& v) {
             v.market_column_order = {"Symbol", "Rank"};
         }},
        {"{\"market_column_order\": {\"Symbol\": 0}}", [](settings&) {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        test::temp_folder dir;
        const auto file = dir.path() / "settings.json";
        test::write_file(file, c.bytes);
        settings expected;
        c.expected(expected);
        // The whole struct is compared, so a value that slips into another member fails too.
        EXPECT_EQ(user_settings::read(file).values, expected);
    }
}

// The config folder is not there at first: the load must answer with defaults, and the later save
// has to make the folder.
TEST(user_settings, alert_choices_have_todays_defaults_and_round_trip) {
    test::temp_folder dir;
    const auto file = dir.path() / "config" / "settings.json";
    const user_settings::settings defaults = user_settings::load(file);
    EXPECT_TRUE(defaults.breakout_popups);
    EXPECT_EQ(defaults.breakout_cooldown_minutes, 30);
    EXPECT_EQ(defaults.breakout_rearm_percent, 1.0);
    EXPECT_EQ(defaults.min_value_traded, 0.0);
    EXPECT_TRUE(defaults.store_change_summary);
    EXPECT_TRUE(defaults.tray_notifications);
    EXPECT_FALSE(defaults.alert_sound);

    // Every value set here differs from its default, so one that save or load drops comes back as
    // the default and fails the comparison. A cooldown of 0 is allowed, while -5 is refused above.
    user_settings::settings chosen;
    chosen.breakout_popups = false;
    chosen.recording_days = 7;
    chosen.chart_session_hours = "Mon-Fri 10:00-14:00";
    chosen.chart_average_bars = 50;
    chosen.breakout_cooldown_minutes = 0;
    chosen.breakout_rearm_percent = 2.5;
    chosen.min_value_traded = 12500000.0;
    chosen.store_change_summary = false;
    chosen.tray_notifications = false;
    chosen.alert_sound = true;
    user_settings::save(file, chosen);
    EXPECT_EQ(user_settings::load(file), chosen);
}

TEST(user_settings, save_keeps_members_it_does_not_know_in_their_order) {
    test::temp_folder dir;
    const auto file = dir.path() / "settings.json";
    test::write_file(file,
                     "{\"theme\": \"dark\", \"recording_days\": 0, \"breakout_popups\": true, "
                     "\"window\": {\"x\": 10}}");
    // The load turns the refused 0 into 20, and that is what save then writes in the member's old
    // place, ahead of breakout_popups.
    auto values = user_settings::load(file);
    values.breakout_popups = false;
    user_settings::save(file, values);
    const std::string eol(text_format::line_end);
    // The refused value is replaced by the one in use; new members follow the file's own.
    EXPECT_EQ(
        test::read_file(file),
        "{" + eol + "  \"theme\": \"dark\"," + eol + "  \"recording_days\": 20," + eol +
            "  \"breakout_popups\": false," + eol + "  \"window\": {" + eol + "    \"x\": 10" +
            eol + "  }," + eol +
            "  \"chart_session_hours\": \"Mon-Thu 09:30-15:30, Fri 09:15-12:00 14:30-16:30\"," +
            eol + "  \"chart_average_bars\": 20," + eol + "  \"breakout_cooldown_minutes\": 30," +
            eol + "  \"breakout_rearm_percent\": 1.0," + eol + "  \"min_value_traded\": 0.0," +
            eol + "  \"store_change_summary\": true," + eol + "  \"tray_notifications\": true," +
            eol + "  \"alert_sound\": false," + eol + "  \"rvol_sessions\": 10," + eol +
            "  \"market_columns\": []," + eol + "  \"market_column_order\": []," + eol +
            "  \"top_list_min_value\": 0.0" + eol + "}" + eol);
}

TEST(user_settings, an_unreadable_file_is_kept_aside_before_it_is_saved_over) {
    test::temp_folder dir;
    const auto file = dir.path() / "settings.json";
    const std::string broken = "{\"breakout_popups\": false, \"theme\": ";
    test::write_file(file, broken);
    // The text says false before it breaks off, but nothing is taken from a file that does not
    // parse: the default true stands.
    EXPECT_TRUE(user_settings::load(file).breakout_popups);
    // The mark is set by the load, before any save has run.
    EXPECT_TRUE(unreadable_files::is_marked(file));
    user_settings::save(file, {});
    int kept = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        if (e.path().filename().string().starts_with("settings.json.unreadable-")) {
            ++kept;
            EXPECT_EQ(test::read_file(e.path()), broken);
        }
    }
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(user_settings::load(file), user_settings::settings{});
}

// The lists are given in an order of their own, Value ahead of RVol, and compare equal only if it
// survives the trip.
TEST(user_settings, rvol_sessions_columns_and_top_list_minimum_round_trip) {
    test::temp_folder dir;
    const auto file = dir.path() / "settings.json";
    user_settings::settings values;
    values.rvol_sessions = 15;
    values.market_columns = {"Value", "RVol"};
    values.market_column_order = {"Symbol", "Sector", "Rank"};
    values.top_list_min_value = 5e6;
    user_settings::save(file, values);
    EXPECT_EQ(user_settings::read(file).values, values);
}

}  // namespace
}  // namespace tickmere

#include "core/user_settings.h"

#include <gtest/gtest.h>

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

TEST(user_settings, save_then_load_round_trips_and_creates_the_folder) {
    test::temp_folder dir;
    const auto file = dir.path() / "config" / "settings.json";
    user_settings::save(file, {false, 7});
    const auto values = user_settings::load(file);
    EXPECT_FALSE(values.breakout_popups);
    EXPECT_EQ(values.recording_days, 7);
}

}  // namespace
}  // namespace tickmere

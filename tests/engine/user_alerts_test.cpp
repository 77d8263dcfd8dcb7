// The trader's own alerts: each fires once per crossing and not again until re-crossed, a symbol
// not listed keeps its alert as it is, and the file round-trips; an unreadable one is kept aside
// before the next save.
#include "engine/user_alerts.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/unreadable_files.h"
#include "support/test_support.h"

namespace tickmere::user_alerts {
namespace {

// A page listing one symbol. Price times volume is the value traded, so a test of that condition
// sets both.
row_map rows(const std::string& symbol, double current, double change = 0.0,
             std::int64_t volume = 1000) {
    row_map m;
    scan_row r;
    r.symbol = symbol;
    r.current = current;
    r.change_percent = change;
    r.volume = volume;
    m.put(symbol, r);
    return m;
}

// One scan's figures for the symbol; fields a condition does not look at hold fillers such as 0 or
// 1.
struct step {
    double current;
    double change;
    std::int64_t volume;
    const char* fired;  // the log entry, or "" for none
};

struct crossing_case {
    const char* name;
    alert a;
    std::vector<step> steps;
};

// An alert fires when its condition becomes true while armed, then stays quiet until a scan finds
// the condition false. Value traded is price times volume: 100 × 400,000 is 40 million and quiet,
// 100 × 523,401 is 52,340,100 and passes the 50 million level.
TEST(user_alerts, each_alert_fires_once_per_crossing) {
    const crossing_case cases[] = {
        {"price_above",
         {"PSO", condition::price_above, 372.0},
         {{371.0, 0, 1, ""},
          {372.4, 0, 1, "🔔 PSO crossed above 372.00 (372.40)"},
          {375.0, 0, 1, ""},
          {372.0, 0, 1, ""},  // at the level is not above: armed again
          {1372.5, 0, 1, "🔔 PSO crossed above 372.00 (1,372.50)"}}},
        {"price_below",
         {"PSO", condition::price_below, 360.0},
         {{359.8, 0, 1, "🔔 PSO crossed below 360.00 (359.80)"}, {359.0, 0, 1, ""}}},
        {"change_beyond_either_way",
         {"PSO", condition::change_beyond, 3.0},
         {{1, 3.25, 1, "🔔 PSO moved beyond ±3.00% (+3.25%)"},
          {1, -3.4, 1, ""},  // still beyond, on the other side
          {1, 1.0, 1, ""},
          {1, -3.4, 1, "🔔 PSO moved beyond ±3.00% (-3.40%)"}}},
        {"value_traded_above",
         {"PSO", condition::value_above, 50e6},
         {{100.0, 0, 400'000, ""},
          {100.0, 0, 523'401, "🔔 PSO value traded above 50,000,000 (52,340,100)"},
          {100.0, 0, 600'000, ""}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives across all steps of the case, because check keeps the armed state inside the
        // alerts; a new list for each step would fire every time the condition held.
        std::vector<alert> alerts{c.a};
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            SCOPED_TRACE(i);
            const step& s = c.steps[i];
            bool changed = false;
            const auto fired = check(alerts, rows("PSO", s.current, s.change, s.volume), changed);
            if (std::string(s.fired).empty()) {
                EXPECT_TRUE(fired.empty());
            } else {
                ASSERT_EQ(fired.size(), 1u);
                EXPECT_EQ(fired[0].message, s.fired);
                // Firing disarms the alert, which the caller learns through this flag. It is not
                // checked on quiet steps, one of which may re-arm.
                EXPECT_TRUE(changed);
            }
        }
    }
}

TEST(user_alerts, a_symbol_not_listed_or_without_a_price_keeps_its_alert_as_it_is) {
    std::vector<alert> alerts{{"PSO", condition::price_below, 360.0}};
    // Starts as true so that the check below proves the call itself cleared it.
    bool changed = true;
    EXPECT_TRUE(check(alerts, rows("OGDC", 10.0), changed).empty());
    EXPECT_FALSE(changed);
    // No trade yet (price 0) is not a fall below the level.
    EXPECT_TRUE(check(alerts, rows("PSO", 0.0), changed).empty());
    EXPECT_TRUE(alerts[0].armed);
    // The alert is still armed after both scans, so the first real price under 360 fires it.
    EXPECT_EQ(check(alerts, rows("PSO", 350.0), changed).size(), 1u);
    EXPECT_FALSE(alerts[0].armed);
}

// A missing file reads as no alerts. The armed state is saved as well, so an alert that has fired
// does not fire again just because the list was reloaded.
TEST(user_alerts, file_round_trips_and_skips_what_it_cannot_read) {
    test::temp_folder dir;
    const auto file = dir.path() / "config" / "alerts.json";
    EXPECT_TRUE(load(file).empty());
    const std::vector<alert> alerts{{"PSO", condition::price_above, 372.5, true},
                                    {"ÜNI", condition::change_beyond, 3.0, false},
                                    {"OGDC", condition::value_above, 5e7, true}};
    ASSERT_TRUE(save(file, alerts));
    EXPECT_EQ(load(file), alerts);

    // Two of the six entries survive. An unknown condition, a missing level, a negative level and
    // a bare number are each skipped without losing the rest. The symbol is trimmed and put in
    // capitals, and an entry without "armed" counts as armed.
    test::write_file(file, R"([{"symbol": " pso ", "when": "price_below", "level": 10},
        {"symbol": "X", "when": "sideways", "level": 1}, {"symbol": "Y", "when": "price_above"},
        {"symbol": "Z", "when": "price_above", "level": -1}, 7,
        {"symbol": "Q", "when": "value_above", "level": 1e6, "armed": false}])");
    const auto read = load(file);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0], (alert{"PSO", condition::price_below, 10.0, true}));
    EXPECT_EQ(read[1], (alert{"Q", condition::value_above, 1e6, false}));
}

TEST(user_alerts, an_unreadable_file_is_kept_aside_before_the_next_save) {
    test::temp_folder dir;
    const auto file = dir.path() / "alerts.json";
    // Cut off before the closing brace and bracket, so the whole text fails to parse, unlike the
    // single bad entries above.
    const std::string broken = R"([{"symbol": "PSO", "when": "price_above", "level": 3)";
    test::write_file(file, broken);
    // Loading has to come before the save, since it is the load that marks the file as unreadable.
    EXPECT_TRUE(load(file).empty());
    EXPECT_TRUE(unreadable_files::is_marked(file));
    ASSERT_TRUE(save(file, {{"OGDC", condition::price_above, 1.0}}));
    // The kept copy's name goes on after this prefix, so it is found by searching the folder.
    // There must be exactly one, with the broken text unchanged, while the original name now holds
    // the newly saved alert.
    std::vector<std::filesystem::path> kept;
    for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
        if (e.path().filename().string().starts_with("alerts.json.unreadable-")) {
            kept.push_back(e.path());
        }
    }
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(test::read_file(kept[0]), broken);
    EXPECT_EQ(load(file).size(), 1u);
}

}  // namespace
}  // namespace tickmere::user_alerts

/*
 * Pins the rules that turn a scanned row into a score, a signal word and a reason, and the rank
 * history behind them. Ranks go into a trail per symbol, which yields a movement: a direction, the
 * ranks to show and a rank jump. A remembered movement can stand in for a dash for a while, and
 * direction and jump are also inputs of the score and the reason. The trails and the memory belong
 * to the caller and change with each step, so the order of calls within a test matters.
 */
#include "engine/scan_rules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "scanner/breakout_52week.h"
#include "support/row_texts.h"

namespace tickmere::scan_rules {
namespace {

using namespace std::chrono_literals;
namespace b52 = breakout_52week;

// A movement as its Status text shows it, with its rank jump.
movement moved(std::string_view status, int rank_jump) {
    // The text gives the direction and the ranks; the jump is set by hand and has to be worked out
    // to match, as 12 - 4 = 8 for "UP 12→4".
    movement m = test_support::movement_of(status);
    m.rank_jump = rank_jump;
    return m;
}

// One row's inputs and the three results expected of them. Only the direction is taken from the
// status text, so the jump is given apart and need not agree with it: several cases pair "-" with
// a jump to test that line of the score alone.
struct scoring_case {
    std::string status;
    bool surge;
    double change;
    int jump;
    // Recovery in percent: 2.0 earns points and a place in the reason, 1.99 earns neither.
    double move;
    std::string_view full_status;
    int score;
    std::string_view signal;
    std::string reason;
};

// The expected scores fit these points: UP or NEW 20, surge 25, a rise 20, a jump 10 from +5 and
// 20 from +10, recovery 15, near the high 20, at it or breaking out 35; DOWN takes away 10 and a
// negative change 8. The first case is 20 + 20 + 10 + 15 + 20 = 85. The reason names only the
// pluses, so NEW at -0.5% scores 20 - 8 = 12 yet reads just "New Entry".
TEST(ScanRulesScore, WorkedExamplesGiveScoreSignalAndReason) {
    const scoring_case cases[] = {
        {"UP 37→34→32", false, 1.5, 5, 2.4, b52::STATUS_NEAR_HIGH, 85, SIGNAL_STRONG_WATCH,
         "Rank Improving + Positive Change + Rank Jump +5 + % Recovery +2.40 + Near 52W High"},
        {"UP 60→48", false, 0.0, 12, 0.5, b52::STATUS_AT_HIGH, 75, SIGNAL_WATCH,
         "Rank Improving + Rank Jump +12 + 52W Breakout"},
        {"NEW", true, 2.0, 0, 0.0, b52::STATUS_NEAR_HIGH, 85, SIGNAL_STRONG_WATCH,
         "New Entry + Volume Surge + Positive Change + Near 52W High"},
        // 105 before the clamp.
        {"MIX 30→20→25", true, 3.0, 5, 5.0, b52::STATUS_NEW_BREAKOUT, 100, SIGNAL_STRONG_WATCH,
         "Volume Surge + Positive Change + Rank Jump +5 + % Recovery +5.00 + 52W Breakout"},
        {"-", true, 0.0, 0, 1.2, b52::STATUS_BELOW_HIGH, 25, SIGNAL_WEAK, "Volume Surge"},
        {"NEW", false, -0.5, 0, 0.0, b52::STATUS_NO_DATA, 12, SIGNAL_WEAK, "New Entry"},
        // -28 before the clamp.
        {"DOWN 15→16→18", false, -2.0, 0, -3.1, b52::STATUS_BELOW_HIGH, 0, SIGNAL_WEAK,
         "No strong signal"},
        // Every plus at once: 135.
        {"UP 40→20", true, 1.0, 20, 2.0, b52::STATUS_NEW_BREAKOUT, 100, SIGNAL_STRONG_WATCH,
         "Rank Improving + Volume Surge + Positive Change + Rank Jump +20 + % Recovery +2.00 + "
         "52W Breakout"},
        // The signal thresholds and the lower tests of the two-test lines.
        {"-", false, 0.0, 9, 0.0, b52::STATUS_NEAR_HIGH, 30, SIGNAL_WEAK,
         "Rank Jump +9 + Near 52W High"},
        {"-", false, 0.0, 10, 0.0, b52::STATUS_AT_HIGH, 55, SIGNAL_WATCH,
         "Rank Jump +10 + 52W Breakout"},
        {"-", false, 0.0, 4, 1.99, b52::STATUS_NEAR_HIGH, 20, SIGNAL_WEAK, "Near 52W High"},
        {"-", false, -0.01, 0, -2.0, b52::STATUS_NO_DATA, 0, SIGNAL_WEAK, "No strong signal"},
        {"UP 9→2", true, 0.0, 7, 0.0, b52::STATUS_BELOW_HIGH, 55, SIGNAL_WATCH,
         "Rank Improving + Volume Surge + Rank Jump +7"},
        {"NEW", true, 0.0, 0, 0.0, b52::STATUS_NEAR_HIGH, 65, SIGNAL_WATCH,
         "New Entry + Volume Surge + Near 52W High"},
        {"NEW", true, 1.0, 0, 0.0, b52::STATUS_AT_HIGH, 100, SIGNAL_STRONG_WATCH,
         "New Entry + Volume Surge + Positive Change + 52W Breakout"},
        {"UP 12→2", false, 0.0, 10, 2.0, b52::STATUS_NEAR_HIGH, 75, SIGNAL_WATCH,
         "Rank Improving + Rank Jump +10 + % Recovery +2.00 + Near 52W High"},
        {"UP 12→2", false, 0.0, 10, 2.0, b52::STATUS_AT_HIGH, 90, SIGNAL_STRONG_WATCH,
         "Rank Improving + Rank Jump +10 + % Recovery +2.00 + 52W Breakout"},
        {"DOWN 2→9", false, 0.0, 0, 0.0, b52::STATUS_AT_HIGH, 25, SIGNAL_WEAK, "52W Breakout"},
    };
    for (const auto& c : cases) {
        const std::string note = c.status + " / " + c.reason;
        const trail_direction direction = test_support::movement_of(c.status).direction;
        const b52::week52_state week52 = b52::state_from_full_text(c.full_status);
        EXPECT_EQ(calculate_score(direction, c.surge, c.change, c.jump, c.move, week52), c.score)
            << note;
        // The signal is taken from the expected score, not the calculated one, so a wrong weight
        // fails the score check without failing this one too.
        EXPECT_EQ(std::string_view(signal_text(get_signal(c.score))), c.signal) << note;
        EXPECT_EQ(build_reason(direction, c.surge, c.change, c.jump, c.move, week52), c.reason)
            << note;
    }
}

// The lower bound of each band belongs to it: 80 is already strong, 50 already watch. The table
// above has no score right at these edges.
TEST(ScanRulesScore, SignalBoundaries) {
    EXPECT_EQ(get_signal(100), signal_kind::strong_watch);
    EXPECT_EQ(get_signal(80), signal_kind::strong_watch);
    EXPECT_EQ(get_signal(79), signal_kind::watch);
    EXPECT_EQ(get_signal(50), signal_kind::watch);
    EXPECT_EQ(get_signal(49), signal_kind::weak);
    EXPECT_EQ(get_signal(0), signal_kind::weak);
}

// A rank to feed in, then the status and jump expected once it is in the trail.
struct trail_step {
    int rank;
    std::string status;
    int jump;
};

// Each case feeds its ranks, in order, into one fresh trail.
struct trail_case {
    const char* name;
    std::vector<trail_step> steps;
};

// A smaller rank number is a better place, so falling numbers read UP, and steps both ways read
// MIX. The jump is the oldest rank kept minus the newest, never below 0: 15→16→18→12 gives 15 - 12
// = 3. When a sixth rank pushes out the oldest, the jump is measured from the next one: after 50
// goes, 40 - 15 = 25.
TEST(ScanRulesTrail, StatusAndJumpFollowTheTrail) {
    const trail_case cases[] = {
        {"first rank has no movement", {{7, "-", 0}}},
        {"an unchanged rank changes nothing",
         {{7, "-", 0}, {7, "-", 0}, {5, "UP 7→5", 2}, {5, "UP 7→5", 2}, {5, "UP 7→5", 2}}},
        {"rising then falling is mixed",
         {{30, "-", 0}, {20, "UP 30→20", 10}, {25, "MIX 30→20→25", 5}}},
        {"a net fall gives no jump",
         {{15, "-", 0},
          {16, "DOWN 15→16", 0},
          {18, "DOWN 15→16→18", 0},
          {12, "MIX 15→16→18→12", 3}}},
        {"the trail keeps its last five ranks",
         {{50, "-", 0},
          {40, "UP 50→40", 10},
          {30, "UP 50→40→30", 20},
          {20, "UP 50→40→30→20", 30},
          {10, "UP 50→40→30→20→10", 40},
          {15, "MIX 40→30→20→10→15", 25},
          {15, "MIX 40→30→20→10→15", 25},
          {1, "MIX 30→20→10→15→1", 29}}},
        {"returning to an old rank is a new step",
         {{3, "-", 0}, {4, "DOWN 3→4", 0}, {3, "MIX 3→4→3", 0}}},
    };
    for (const auto& c : cases) {
        rank_trail trail;
        for (const auto& s : c.steps) {
            const movement m = update_rank_trail(trail, s.rank);
            EXPECT_EQ(status_text(m), s.status) << c.name << " at rank " << s.rank;
            EXPECT_EQ(m.rank_jump, s.jump) << c.name << " at rank " << s.rank;
            // Checked after each step, since an overlong trail could still show the right text for
            // a while.
            EXPECT_LE(trail.size(), MAX_RANK_TRAIL_POINTS);
        }
    }
}

TEST(ScanRulesTrail, ANewSymbolStartsItsTrailAgain) {
    rank_trail_map trails;
    update_rank_trail(trails, "OGDC", 9);
    update_rank_trail(trails, "OGDC", 4);
    // Starting again drops 9 and 4. Had they stayed, the 28 fed in below would read as MIX instead
    // of "UP 30→28".
    const movement fresh = start_rank_trail(trails, "OGDC", 30);
    EXPECT_EQ(status_text(fresh), "NEW");
    EXPECT_EQ(fresh.rank_jump, 0);
    EXPECT_EQ(trails.at("OGDC"), rank_trail{30});
    EXPECT_EQ(status_text(update_rank_trail(trails, "OGDC", 28)), "UP 30→28");
    // Trails are kept per symbol text, case and all.
    EXPECT_EQ(status_text(update_rank_trail(trails, "ogdc", 28)), "-");
}

TEST(ScanRulesHold, ADashTakesTheRememberedMovementForUpTo300Seconds) {
    const time_point t0{std::chrono::seconds(1'700'000'000)};
    struct hold_case {
        // Microseconds, so that a gap just past the limit can be written: 300 s is still held, 300
        // s and 1 µs is not.
        std::chrono::microseconds gap;
        bool held;
    };
    const hold_case cases[] = {{0s, true},          {30s, true},   {300s, true},
                               {300s + 1us, false}, {301s, false}, {3600s, false}};
    for (const auto& c : cases) {
        // A fresh memory for each gap, because a lapsed dash erases the entry the next case would
        // need.
        status_memory_map memory;
        movement up = moved("UP 12→4", 8);
        apply_status_hold(memory, "LUCK", up, t0);
        ASSERT_EQ(status_text(memory.at("LUCK").move), "UP 12→4");

        movement dash = moved("-", 0);
        // The dash is changed in place: while held it takes over both the text and the jump of 8,
        // otherwise it stays a dash with jump 0.
        apply_status_hold(memory, "LUCK", dash, t0 + c.gap);
        EXPECT_EQ(status_text(dash), c.held ? "UP 12→4" : "-") << c.gap.count();
        EXPECT_EQ(dash.rank_jump, c.held ? 8 : 0) << c.gap.count();
        // Holding never renews the entry; letting it lapse deletes it.
        EXPECT_EQ(memory.contains("LUCK"), c.held) << c.gap.count();
        if (c.held) {
            EXPECT_EQ(memory.at("LUCK").time, t0);
        }
    }
}

// The hold runs from the latest real movement, so a replacement has to store its own time along
// with its text. NEW is shown as it is and neither replaces the entry nor renews it.
TEST(ScanRulesHold, RealMovementsReplaceTheEntryAndNewTouchesNothing) {
    const time_point t0{std::chrono::seconds(1'700'000'000)};
    status_memory_map memory;
    movement up = moved("UP 12→4", 8);
    apply_status_hold(memory, "LUCK", up, t0);
    movement mix = moved("MIX 12→4→6", 6);
    apply_status_hold(memory, "LUCK", mix, t0 + 200s);
    EXPECT_EQ(status_text(memory.at("LUCK").move), "MIX 12→4→6");
    EXPECT_EQ(memory.at("LUCK").time, t0 + 200s);

    movement fresh = moved("NEW", 0);
    apply_status_hold(memory, "LUCK", fresh, t0 + 210s);
    EXPECT_EQ(status_text(fresh), "NEW");
    EXPECT_EQ(memory.at("LUCK").time, t0 + 200s);

    // 400 s after the first entry but 200 s after the replacing one: still held.
    movement dash = moved("-", 0);
    apply_status_hold(memory, "LUCK", dash, t0 + 400s);
    EXPECT_EQ(status_text(dash), "MIX 12→4→6");
    EXPECT_EQ(dash.rank_jump, 6);

    // With nothing remembered for its symbol a dash stays a dash, and looking it up must not leave
    // an entry behind.
    movement other = moved("-", 0);
    apply_status_hold(memory, "HUBC", other, t0);
    EXPECT_EQ(status_text(other), "-");
    EXPECT_FALSE(memory.contains("HUBC"));
}

// The direction word is dropped and the ranks alone are shown; a dash has no ranks to show, so the
// current rank stands in.
TEST(ScanRulesRankInfo, ShowsTheTrailOrTheRank) {
    EXPECT_EQ(rank_info(test_support::movement_of("NEW"), 12), "NEW → 12");
    EXPECT_EQ(rank_info(test_support::movement_of("-"), 12), "12");
    EXPECT_EQ(rank_info(test_support::movement_of("UP 37→34→32"), 32), "37→34→32");
    EXPECT_EQ(rank_info(test_support::movement_of("DOWN 15→16→18"), 18), "15→16→18");
    EXPECT_EQ(rank_info(test_support::movement_of("MIX 20→18→21"), 21), "20→18→21");
}

}  // namespace
}  // namespace tickmere::scan_rules

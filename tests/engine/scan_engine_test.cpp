/*
 * Feeds the engine small hand-built market tables at made-up times and compares the rows, alerts,
 * notifications, breakouts and remembered state with exact expected values. The helpers turn a
 * list of quotes into a ranked table and put 52-week highs into the store that the engine reads on
 * each run. What a scan reports depends on the scans before it, so the order of the run calls and
 * the times given to them are part of each case. A case that needs a clean memory builds its own
 * store and engine.
 */
#include "engine/scan_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <tuple>
#include <vector>

#include "core/text_format.h"
#include "scanner/market_watch.h"

namespace tickmere {
namespace {

using namespace std::chrono_literals;
using market_watch::market_quote;
using market_watch::market_watch_table;

// Times are offsets from this fixed point, so interval edges can be hit to the microsecond without
// waiting on a real clock.
const time_point T0{std::chrono::seconds(1'700'000'000)};

// The volume is written as the page's cell, and read as the reader reads it.
market_quote quote(std::string symbol, double current = 10.0, double change = 0.0,
                   std::string_view volume = "1,000") {
    // The rank means nothing until page() numbers the rows. A cell of "-" is read as volume 0.
    return market_quote{std::move(symbol),
                        current,
                        change,
                        static_cast<std::int64_t>(market_watch::clean_number(volume)),
                        0,
                        {}};
}

// Position decides rank, starting at 1, so a test moves a symbol up or down by where it puts the
// quote in the vector.
market_watch_table page(std::vector<market_quote> rows) {
    market_watch_table t;
    t.rows = std::move(rows);
    for (std::size_t i = 0; i < t.rows.size(); ++i) {
        t.rows[i].rank = static_cast<int>(i + 1);
    }
    return t;
}

// Filler symbols F1..Fn that raise no alert of their own.
std::vector<market_quote> fillers(int n) {
    std::vector<market_quote> rows;
    // With nothing in front of them the fillers' number is their rank, so F5 is at rank 5; a row
    // put first moves each down by one.
    for (int i = 1; i <= n; ++i) {
        rows.push_back(quote("F" + std::to_string(i)));
    }
    return rows;
}

// Ranks run through front, then the fillers, then back: an empty front, 9 fillers and X in back
// puts X at rank 10.
market_watch_table page_with(std::vector<market_quote> front, int filler_count,
                             std::vector<market_quote> back = {}) {
    std::vector<market_quote> rows = std::move(front);
    for (auto& f : fillers(filler_count)) {
        rows.push_back(std::move(f));
    }
    for (auto& b : back) {
        rows.push_back(std::move(b));
    }
    return page(std::move(rows));
}

// Callers care about the high alone; the low is filled in as half of it, so 100 gets a low of 50.
void set_high(week52_highs& highs, const std::string& symbol, double high) {
    highs.set(breakout_52week::week52_record{symbol, high / 2, high, "", "OK"});
}

// Throws for a missing symbol, so the test fails with its name instead of reading through a null
// pointer. The reference points into the outcome, which must outlive it, so don't pass a temporary
// and keep the result.
const scan_row& row_of(const scan_outcome& out, const std::string& upper_symbol) {
    const scan_row* row = out.all_market_rows.find(upper_symbol);
    if (row == nullptr) {
        throw std::runtime_error("no row for " + upper_symbol);
    }
    return *row;
}

TEST(ScanEngine, FirstScanListsEverySymbolAsNewAndReportsNoBreakout) {
    week52_highs highs;
    scan_engine engine(highs);
    set_high(highs, "AAA", 10.05);  // near
    set_high(highs, "BBB", 9.0);    // above its high from the first listing
    const auto out =
        engine.run(page({quote("AAA", 10.0, 1.0, "2,000,000"), quote("BBB", 10.0, 0.5, "1,500"),
                         quote("CCC", 5.0, -1.0, "900")}),
                   T0);

    EXPECT_EQ(out.alerts,
              (std::vector<std::string>{"🟡 New Entry: AAA", "⚡ Near 52W High: AAA -0.50%",
                                        "🟡 New Entry: BBB", "🟡 New Entry: CCC"}));
    // A New Entry or a near high raises an alert but no notification.
    EXPECT_TRUE(out.notifications.empty());
    // BBB is above its high, but it has no earlier listing below it, so nothing has been crossed.
    EXPECT_TRUE(out.new_breakouts.empty());
    EXPECT_EQ(out.watch_symbols, (std::vector<std::string>{"AAA", "BBB"}));
    EXPECT_EQ(out.full, 3);
    EXPECT_EQ(out.top, 3);
    EXPECT_TRUE(engine.first_breakout_scan_complete());

    const scan_row& a = row_of(out, "AAA");
    EXPECT_EQ(a.rank, 1);
    EXPECT_EQ(a.symbol, "AAA");
    EXPECT_EQ(a.current, 10.0);
    EXPECT_EQ(a.change_percent, 1.0);
    EXPECT_EQ(move_text(a), "+0.00%");
    // The first price seen is its own baseline, so the move starts at zero; the volume change
    // works the same way.
    EXPECT_EQ(a.percent_move, 0.0);
    EXPECT_EQ(a.volume, 2'000'000);
    EXPECT_EQ(vol_change_text(a), "+0");
    EXPECT_EQ(status_text(a), "NEW");
    EXPECT_EQ(a.high_52w, 10.05);
    EXPECT_EQ(high_text(a), "10.05");
    EXPECT_EQ(distance_text(a), "-0.50%");
    // The distance is stored rounded to two decimals: (10.00 - 10.05) / 10.05 is -0.4975 percent,
    // kept as -0.5.
    EXPECT_EQ(a.distance, -0.5);
    EXPECT_EQ(breakout_52week::short_text(a.breakout), "NEAR");
    EXPECT_EQ(breakout_52week::full_text(a.breakout), "NEAR 52W HIGH");
    EXPECT_FALSE(a.volume_surge);
    EXPECT_EQ(a.score, 60);
    EXPECT_EQ(std::string_view(scan_rules::signal_text(a.signal)), "Watch");
    EXPECT_EQ(a.reason, "New Entry + Positive Change + Near 52W High");
    EXPECT_EQ(a.rank_info, "NEW → 1");

    const scan_row& b = row_of(out, "BBB");
    EXPECT_EQ(breakout_52week::full_text(b.breakout), "NEW 52W BREAKOUT");
    EXPECT_EQ(b.score, 75);
    const scan_row& c = row_of(out, "CCC");
    // With no stored high the fields stay empty and the texts show dashes, while distance_value
    // still gives a plain number, 0. Code that must tell "no data" from "exactly at the high" has
    // to look at the optional.
    EXPECT_EQ(c.high_52w, std::nullopt);
    EXPECT_EQ(c.distance, std::nullopt);
    EXPECT_EQ(high_text(c), "--");
    EXPECT_EQ(distance_text(c), "--");
    EXPECT_EQ(distance_value(c), 0.0);
    EXPECT_EQ(breakout_52week::short_text(c.breakout), "NO DATA");
    EXPECT_EQ(std::string_view(scan_rules::signal_text(c.signal)), "Weak");
    EXPECT_EQ(c.rank_info, "NEW → 3");

    ASSERT_EQ(out.latest_rows.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(out.latest_rows[i].rank, static_cast<int>(i + 1));
        EXPECT_EQ(out.latest_rows[i].symbol, out.all_market_rows.rows()[i].symbol);
    }

    // The same page again: nothing moved, the near alert comes again, BBB is still not reported.
    const auto again =
        engine.run(page({quote("AAA", 10.0, 1.0, "2,000,000"), quote("BBB", 10.0, 0.5, "1,500"),
                         quote("CCC", 5.0, -1.0, "900")}),
                   T0 + 30s);
    EXPECT_EQ(again.alerts, (std::vector<std::string>{"⚡ Near 52W High: AAA -0.50%"}));
    EXPECT_TRUE(again.new_breakouts.empty());
    EXPECT_EQ(status_text(row_of(again, "AAA")), "-");
    // An unchanged rank is shown as the bare number, without an arrow.
    EXPECT_EQ(row_of(again, "AAA").rank_info, "1");
}

TEST(ScanEngine, TopRowsStopAtTheMonitorLimit) {
    week52_highs highs;
    scan_engine engine(highs);
    // 130 rows have to be more than MONITOR_LIMIT for the cut to show. The cut shortens
    // latest_rows, while the full row set and the alerts still cover the whole page.
    const auto out = engine.run(page(fillers(130)), T0);
    EXPECT_EQ(out.full, 130);
    EXPECT_EQ(out.top, MONITOR_LIMIT);
    ASSERT_EQ(out.latest_rows.size(), static_cast<std::size_t>(MONITOR_LIMIT));
    EXPECT_EQ(out.latest_rows.back().rank, MONITOR_LIMIT);
    EXPECT_EQ(out.all_market_rows.size(), 130u);
    EXPECT_EQ(out.all_market_rows.rows().back().symbol, "F130");
    EXPECT_EQ(out.alerts.size(), 130u);  // one New Entry each, the rows past the Top included
}

TEST(ScanEngine, AlertsAndNotificationsFollowRankThenTheirOwnOrder) {
    week52_highs highs;
    scan_engine engine(highs);
    set_high(highs, "X", 10.5);
    set_high(highs, "F5", 10.05);
    // Gives X its baselines: rank 10, price 10.00, volume 1,000, and a state below its high of
    // 10.50.
    engine.run(page_with({}, 9, {quote("X", 10.0, 1.0, "1,000")}), T0);

    auto second = fillers(9);
    second.insert(second.begin(), quote("X", 10.6, -0.5, "600,000"));
    const auto out = engine.run(page(second), T0 + 30s);

    // From those baselines, 600,000 - 1,000 is +599,000, 10.00 to 10.60 is +6.00%, and 0.10 over
    // 10.50 is +0.95%. The recovery also needs the day's change to be negative, here -0.5.
    EXPECT_EQ(out.notifications,
              (std::vector<std::string>{"📈 X rank improved: 10→1", "🔥 X Volume Surge +599,000",
                                        "🟣 X Recovery +6.00%",
                                        "🚀 X crossed its 52-week high (+0.95%)"}));
    // The two lists differ on purpose: the rank gain is a notification alone, and F5's near high
    // is an alert alone. F5 comes last because it now ranks below X.
    EXPECT_EQ(out.alerts,
              (std::vector<std::string>{"🔥 Volume Surge: X +599,000", "🟣 Recovery: X +6.00%",
                                        "🚀 52W Breakout: X +0.95%", "⚡ Near 52W High: F5 -0.50%"}));
    ASSERT_EQ(out.new_breakouts.size(), 1u);
    EXPECT_EQ(out.new_breakouts[0].symbol, "X");
    EXPECT_EQ(out.new_breakouts[0].current, 10.6);
    EXPECT_EQ(out.new_breakouts[0].week_high, "10.50");
    EXPECT_EQ(out.new_breakouts[0].distance, "+0.95%");

    const scan_row& x = row_of(out, "X");
    EXPECT_EQ(status_text(x), "UP 10→1");
    EXPECT_EQ(x.rank_info, "10→1");
    EXPECT_EQ(move_text(x), "+6.00%");
    // UP 20, surge 25, fall -8, jump 9 -> 10, move 15, breakout 35.
    EXPECT_EQ(x.score, 97);
    // Putting X first pushed F1 down a place. That shows in the status but raises neither an alert
    // nor a notification.
    EXPECT_EQ(status_text(row_of(out, "F1")), "DOWN 1→2");
    EXPECT_EQ(out.watch_symbols.front(), "X");
}

// Each step lists X's price for one scan against a stored high of 100, or none when X is off
// the page, and whether that scan reports X as a new breakout.
struct breakout_step {
    std::optional<double> price;
    bool reported;
};

TEST(ScanEngine, ABreakoutIsReportedOnlyWhenItCrossesFromBelow) {
    struct scenario {
        const char* name;
        std::vector<breakout_step> steps;
    };
    // In the first scenario 120 and 130 report nothing, because X has not yet been seen below 100.
    // The fall to 95 makes 101 a crossing, 102 repeats nothing, and after 90 a price of exactly
    // 100 counts again. In the last one 99.5 is near but still below, so 100 crosses.
    const scenario scenarios[] = {
        {"above since the first listing",
         {{120.0, false},
          {120.0, false},
          {130.0, false},
          {95.0, false},
          {101.0, true},
          {102.0, false},
          {99.9995, false},
          {90.0, false},
          {100.0, true}}},
        {"below on the first scan, above on the second",
         {{95.0, false}, {101.0, true}, {101.0, false}}},
        {"the last listing counts across an absence",
         {{95.0, false},
          {std::nullopt, false},
          {105.0, true},
          {std::nullopt, false},
          {106.0, false}}},
        {"first listed above after the first scan",
         {{std::nullopt, false}, {120.0, false}, {120.0, false}, {95.0, false}, {101.0, true}}},
        {"near is not a breakout", {{99.5, false}, {99.5, false}, {100.0, true}}},
    };
    for (const auto& s : scenarios) {
        // A fresh store and engine per scenario, since a remembered state from the one before
        // would change what counts as a crossing.
        week52_highs highs;
        scan_engine engine(highs);
        set_high(highs, "X", 100.0);
        time_point now = T0;
        for (std::size_t i = 0; i < s.steps.size(); ++i) {
            const auto& step = s.steps[i];
            // The fillers keep the page from being empty when X is away, and they have no stored
            // high, so a reported breakout can be X's alone.
            std::vector<market_quote> rows = fillers(2);
            if (step.price) {
                rows.push_back(quote("X", *step.price));
            }
            const auto out = engine.run(page(rows), now);
            now += 30s;
            const bool reported = !out.new_breakouts.empty();
            EXPECT_EQ(reported, step.reported) << s.name << ", scan " << i + 1;
            if (reported) {
                EXPECT_EQ(out.new_breakouts[0].symbol, "X");
                // X is last on the page and its breakout alert follows its other alerts, so it
                // ends the list.
                EXPECT_EQ(out.alerts.back(),
                          "🚀 52W Breakout: X " + distance_text(row_of(out, "X")));
            }
        }
    }
}

TEST(ScanEngine, New52WeekDataRevealsABreakoutOnTheNextScan) {
    week52_highs highs;
    scan_engine engine(highs);
    set_high(highs, "BELOW", 110.0);
    // The high is the text "90" rather than a number, so the record gives no usable high: BROKEN
    // at 105 reads as NO DATA, not as a breakout.
    highs.set("BROKEN",
              breakout_52week::json::parse(R"({"symbol":"BROKEN","week_low":1,"week_high":"90"})"));
    const auto rows = page({quote("NODATA", 105.0), quote("BELOW", 105.0), quote("BROKEN", 105.0),
                            quote("LATE", 105.0)});
    engine.run(rows, T0);
    const auto second = engine.run(rows, T0 + 30s);
    EXPECT_TRUE(second.new_breakouts.empty());
    EXPECT_EQ(breakout_52week::short_text(row_of(second, "BROKEN").breakout), "NO DATA");

    // A reload: the map is replaced whole, with a high every symbol is now above or at.
    highs.replace({});
    for (const char* s : {"NODATA", "BELOW", "BROKEN"}) {
        set_high(highs, s, 100.0);
    }
    set_high(highs, "LATE", 105.0);
    const auto third = engine.run(rows, T0 + 60s);
    std::vector<std::string> reported;
    for (const auto& e : third.new_breakouts) {
        reported.push_back(e.symbol);
    }
    // A remembered NO DATA counts as not above, just like a price below the high. So NODATA and
    // BROKEN are reported as well as BELOW, whose high fell from 110 to 100, and LATE, which sits
    // exactly at its high. The order is rank order.
    EXPECT_EQ(reported, (std::vector<std::string>{"NODATA", "BELOW", "BROKEN", "LATE"}));
    EXPECT_EQ(third.new_breakouts[3].distance, "+0.00%");
    // The third scan remembered these four as above, so the same page reports none of them again.
    EXPECT_TRUE(engine.run(rows, T0 + 90s).new_breakouts.empty());
}

// After a store change, a breakout the new highs alone make (the last price was already above
// them) is told apart from one the price made by rising across; a scan without a store change
// marks none, and each event carries its value traded.
TEST(ScanEngine, BreakoutsAfterAStoreChangeTellTheStoreFromThePrice) {
    week52_highs highs;
    scan_engine engine(highs);
    set_high(highs, "PRICE", 110.0);
    // Leaves three starting points: STORE at 105 with no high, PRICE at 95 under 110, and LATER at
    // 90 with no high.
    engine.run(page({quote("STORE", 105.0), quote("PRICE", 95.0), quote("LATER", 90.0)}), T0);
    highs.replace({});
    set_high(highs, "STORE", 100.0);  // 105 was above it already
    set_high(highs, "PRICE", 100.0);  // 95 was below it: the price made this one
    set_high(highs, "LATER", 100.0);
    const auto changed = engine.run(
        page({quote("STORE", 105.0, 0, "2,000"), quote("PRICE", 101.0), quote("LATER", 90.0)}),
        T0 + 30s);
    ASSERT_EQ(changed.new_breakouts.size(), 2u);
    EXPECT_EQ(changed.new_breakouts[0].symbol, "STORE");
    // Judged by the previous price against the new high: 105 was already over 100, so the store
    // made this breakout. PRICE came from 95, so its own rise did.
    EXPECT_TRUE(changed.new_breakouts[0].store_made);
    // Price times volume: 105 x 2,000 = 210,000.
    EXPECT_DOUBLE_EQ(changed.new_breakouts[0].value_traded, 210000.0);
    EXPECT_EQ(changed.new_breakouts[1].symbol, "PRICE");
    EXPECT_FALSE(changed.new_breakouts[1].store_made);
    // No store change since: LATER crossing now is the price's doing.
    const auto next = engine.run(
        page({quote("STORE", 105.0), quote("PRICE", 101.0), quote("LATER", 100.5)}), T0 + 60s);
    // STORE and PRICE are still above 100 but were remembered as such, so LATER is the one event.
    ASSERT_EQ(next.new_breakouts.size(), 1u);
    EXPECT_FALSE(next.new_breakouts[0].store_made);
}

// X climbs from rank 10 to 2, drops out, comes back at rank 5 and then stays there.
struct hold_case {
    std::chrono::microseconds since_movement;  // from the scan that computed UP to the last scan
    bool held;
};

TEST(ScanEngine, AReturningSymbolShowsItsLastMovementForUpTo300Seconds) {
    // The limit is inclusive: exactly 300 seconds still shows the movement and one microsecond
    // more does not. The age runs from the scan that computed UP, not from the symbol's return.
    const hold_case cases[] = {{240s, true}, {300s, true}, {300s + 1us, false}, {301s, false}};
    for (const auto& c : cases) {
        week52_highs highs;
        scan_engine engine(highs);
        engine.run(page_with({}, 9, {quote("X")}), T0);
        const time_point moved = T0 + 30s;
        const auto up = engine.run(page_with({quote("F1"), quote("X")}, 0, fillers(9)), moved);
        ASSERT_EQ(status_text(row_of(up, "X")), "UP 10→2");
        // X is off this page, which breaks its listing; its next appearance is therefore NEW.
        engine.run(page(fillers(9)), T0 + 60s);

        auto back = fillers(9);
        // Four rows go in front of it, so X comes back at rank 5.
        back.insert(back.begin() + 4, quote("X"));
        const auto returned = engine.run(page(back), T0 + 90s);
        // NEW wins on the scan of the return, but it does not wipe the remembered movement, which
        // shows again on the next scan.
        EXPECT_EQ(status_text(row_of(returned, "X")), "NEW");
        EXPECT_EQ(row_of(returned, "X").rank_info, "NEW → 5");

        const auto out = engine.run(page(back), moved + c.since_movement);
        const scan_row& x = row_of(out, "X");
        const auto note = std::to_string(c.since_movement.count());
        if (c.held) {
            EXPECT_EQ(status_text(x), "UP 10→2") << note;
            // A held movement acts on the whole row, not just the status: rank 10 to 2 still gives
            // the jump of 8 in the reason, and the notification is sent again, although X now
            // stands at 5.
            EXPECT_EQ(x.rank_info, "10→2") << note;
            EXPECT_EQ(x.reason, "Rank Improving + Rank Jump +8") << note;
            EXPECT_EQ(out.notifications, (std::vector<std::string>{"📈 X rank improved: 10→2"}))
                << note;
        } else {
            EXPECT_EQ(status_text(x), "-") << note;
            EXPECT_EQ(x.rank_info, "5") << note;
            EXPECT_EQ(x.reason, "No strong signal") << note;
            EXPECT_TRUE(out.notifications.empty()) << note;
        }
        // Once its rank changes again the trail, which restarted at 5, takes over.
        auto moved_again = fillers(9);
        moved_again.insert(moved_again.begin() + 2, quote("X"));
        const auto later = engine.run(page(moved_again), moved + c.since_movement + 30s);
        // The same result in held and expired cases: a fresh rank change replaces the old
        // movement, and it is measured from 5, not from 10 or 2.
        EXPECT_EQ(status_text(row_of(later, "X")), "UP 5→3") << note;
    }
}

// One scan of X: its price and day's change, then the move text and whether a recovery alert is
// expected.
struct price_step {
    double price;
    double change;
    std::string move_text;
    bool recovery;
};

TEST(ScanEngine, PercentMoveWaitsForTheFirstPriceAboveZero) {
    // A price of 0 is not taken as the baseline, so 10.00 on the second scan is. Recovery needs a
    // move of at least 2 percent and a negative change: 10.25 with -1 qualifies, while 10.50 with
    // +2 does not. A later price of 0 reads as +0.00%, not -100%, and a tiny fall keeps its minus
    // sign.
    const price_step steps[] = {
        {0.0, 0.0, "+0.00%", false},
        {10.0, 0.0, "+0.00%", false},
        {10.5, -1.0, "+5.00%", true},
        {10.25, -1.0, "+2.50%", true},
        // Shows +2.00% but is a hair below 2 unrounded.
        {10.2, -1.0, "+2.00%", false},
        {10.1, -1.0, "+1.00%", false},
        {10.5, 2.0, "+5.00%", false},
        {9.5, 0.0, "-5.00%", false},
        {9.99999, 0.0, "-0.00%", false},
        {0.0, 0.0, "+0.00%", false},
    };
    week52_highs highs;
    scan_engine engine(highs);
    time_point now = T0;
    for (const auto& s : steps) {
        const auto out = engine.run(page({quote("X", s.price, s.change)}), now);
        now += 30s;
        const auto note = std::to_string(s.price);
        EXPECT_EQ(move_text(row_of(out, "X")), s.move_text) << note;
        const std::string alert = "🟣 Recovery: X " + s.move_text;
        // Searches for the one alert instead of comparing the whole list, because the first scan
        // also raises a New Entry.
        EXPECT_EQ(std::find(out.alerts.begin(), out.alerts.end(), alert) != out.alerts.end(),
                  s.recovery)
            << note;
    }
    EXPECT_EQ(engine.baseline_prices().at("X"), 10.0);

    // Off the list and back: new again, but measured against the first sighting.
    engine.run(page({}), now);
    // The empty page made X new again but left its price baseline at 10, so 12 is +20.00%, not
    // zero.
    const auto back = engine.run(page({quote("X", 12.0)}), now + 30s);
    EXPECT_EQ(status_text(row_of(back, "X")), "NEW");
    EXPECT_EQ(move_text(row_of(back, "X")), "+20.00%");
    // Written as the same calculation so that the doubles compare exactly; percent_move isn't
    // rounded the way the text is.
    EXPECT_EQ(row_of(back, "X").percent_move, (12.0 - 10.0) / 10.0 * 100);
}

// The volume cells of two successive scans, the change text the second should show, and whether it
// is a surge.
struct volume_case {
    std::string first;
    std::string second;
    std::string vol_change;
    bool surge;
};

TEST(ScanEngine, AVolumeSurgeIsAChangeAboveTheLimit) {
    // The limit itself is not a surge: +500,000 stays quiet and +500,001 raises it. A fall never
    // does, however large.
    const volume_case cases[] = {
        {"1,000,000", "1,500,000", "+500,000", false},
        {"1,000,000", "1,500,001", "+500,001", true},
        {"1,000,000", "999,500", "-500", false},
        {"-", "600,000", "+600,000", true},  // a first volume of 0 is a baseline too
        {"2,000,000", "-", "-2,000,000", false},
    };
    for (const auto& c : cases) {
        week52_highs highs;
        scan_engine engine(highs);
        engine.run(page({quote("X", 10.0, 0.0, c.first)}), T0);
        const auto out = engine.run(page({quote("X", 10.0, 0.0, c.second)}), T0 + 30s);
        const scan_row& x = row_of(out, "X");
        EXPECT_EQ(vol_change_text(x), c.vol_change) << c.second;
        EXPECT_EQ(x.volume_surge, c.surge) << c.second;
        // A "-" cell has become the number 0 by now, so it is shown as "0".
        EXPECT_EQ(volume_text(x), c.second == "-" ? "0" : c.second);
        const std::vector<std::string> alerts =
            c.surge ? std::vector<std::string>{"🔥 Volume Surge: X " + c.vol_change}
                    : std::vector<std::string>{};
        // Comparing the whole list also proves that nothing else was raised; New Entry belonged to
        // the first scan.
        EXPECT_EQ(out.alerts, alerts) << c.second;
        const std::vector<std::string> notes =
            c.surge ? std::vector<std::string>{"🔥 X Volume Surge " + c.vol_change}
                    : std::vector<std::string>{};
        EXPECT_EQ(out.notifications, notes) << c.second;
    }
}

TEST(ScanEngine, AnEmptyMarketWatchMakesEverySymbolNewNextTime) {
    week52_highs highs;
    scan_engine engine(highs);
    engine.run(page({quote("A", 10.0, 0.0, "1,000"), quote("B")}), T0);
    engine.run(page({quote("A", 10.0, 0.0, "1,000"), quote("B")}), T0 + 30s);

    const auto empty = engine.run(page({}), T0 + 60s);
    EXPECT_EQ(empty.full, 0);
    EXPECT_EQ(empty.top, 0);
    EXPECT_TRUE(empty.all_market_rows.empty());
    EXPECT_TRUE(empty.latest_rows.empty());
    EXPECT_TRUE(empty.alerts.empty());
    // The empty scan clears the ranks, which is what makes both symbols new below. The price and
    // volume baselines are separate and survive.
    EXPECT_TRUE(engine.previous_ranks().empty());

    const auto out = engine.run(page({quote("B"), quote("A", 11.0, 0.0, "3,000")}), T0 + 90s);
    EXPECT_EQ(out.alerts, (std::vector<std::string>{"🟡 New Entry: B", "🟡 New Entry: A"}));
    EXPECT_EQ(status_text(row_of(out, "A")), "NEW");
    // Measured from A's first sighting: 3,000 - 1,000 gives +2,000, and 10 to 11 gives +10.00%.
    EXPECT_EQ(vol_change_text(row_of(out, "A")), "+2,000");
    EXPECT_EQ(move_text(row_of(out, "A")), "+10.00%");
}

TEST(ScanEngine, AStartedEngineHasNoFirstScanYet) {
    week52_highs highs;
    scan_engine engine(highs);
    EXPECT_FALSE(engine.first_breakout_scan_complete());
    engine.run(page({}), T0);
    // A successful scan without rows still ends the first-scan state.
    EXPECT_TRUE(engine.first_breakout_scan_complete());
    set_high(highs, "X", 100.0);
    // X's first listing falls on the second scan, below its high, so the next scan at 101 is a
    // crossing.
    engine.run(page({quote("X", 90.0)}), T0 + 30s);
    EXPECT_EQ(engine.run(page({quote("X", 101.0)}), T0 + 60s).new_breakouts.size(), 1u);
}

TEST(ScanEngine, OneSymbolInTwoLetterCasesSharesOneRowInItsFirstPlace) {
    week52_highs highs;
    scan_engine engine(highs);
    set_high(highs, "ABC", 10.05);
    const auto rows = page({quote("abc", 10.0, 0.0, "3,000"), quote("XYZ", 10.0, 0.0, "2,000"),
                            quote("ABC", 10.0, 0.0, "1,000")});
    const auto first = engine.run(rows, T0);

    ASSERT_EQ(first.all_market_rows.size(), 2u);
    EXPECT_EQ(first.all_market_rows.rows()[0].symbol, "ABC");
    // The later spelling overwrites the row but keeps its place: position 0 now holds rank 3 and
    // volume 1,000 from "ABC", and XYZ stays second.
    EXPECT_EQ(first.all_market_rows.rows()[0].rank, 3);
    EXPECT_EQ(first.all_market_rows.rows()[1].symbol, "XYZ");
    EXPECT_EQ(first.all_market_rows.find("ABC")->volume, 1000);
    // The look-up does not change case itself; callers must pass the upper-case symbol.
    EXPECT_EQ(first.all_market_rows.find("abc"), nullptr);
    // latest_rows is not merged, so both spellings keep a line of their own.
    ASSERT_EQ(first.latest_rows.size(), 3u);
    EXPECT_EQ(first.latest_rows[0].symbol, "abc");
    EXPECT_EQ(breakout_52week::short_text(first.latest_rows[0].breakout),
              "NEAR");  // the 52-week look-up is by upper case
    EXPECT_EQ(first.alerts,
              (std::vector<std::string>{"🟡 New Entry: abc", "⚡ Near 52W High: abc -0.50%",
                                        "🟡 New Entry: XYZ", "🟡 New Entry: ABC",
                                        "⚡ Near 52W High: ABC -0.50%"}));

    // The memories keep the two spellings apart.
    const auto second = engine.run(rows, T0 + 30s);
    // With one shared memory, ranks 1 and 3 and volumes 3,000 and 1,000 would be compared with
    // each other, and false movements and changes would show here.
    EXPECT_EQ(status_text(second.latest_rows[0]), "-");
    EXPECT_EQ(status_text(second.latest_rows[2]), "-");
    EXPECT_EQ(second.latest_rows[0].vol_change, 0);
    EXPECT_EQ(second.latest_rows[2].vol_change, 0);
}

TEST(ScanEngine, WatchSymbolsComeInRankOrderEachOnce) {
    week52_highs highs;
    scan_engine engine(highs);
    set_high(highs, "DUP", 10.0);
    set_high(highs, "TOP", 10.0);
    const auto out = engine.run(page({quote("TOP", 10.0, 1.0), quote("DUP", 10.0, 1.0),
                                      quote("WEAK", 10.0, -1.0), quote("DUP", 10.0, 1.0)}),
                                T0);
    // DUP is listed at ranks 2 and 4 and keeps its first place. WEAK has no stored high and a
    // falling price, and is left out.
    EXPECT_EQ(out.watch_symbols, (std::vector<std::string>{"TOP", "DUP"}));
}

TEST(ScanEngine, HistoryIsDueFirstAndThenEveryFiveMinutes) {
    week52_highs highs;
    scan_engine engine(highs);
    const steady_point S0{};
    // Before the first save there is nothing to measure from, so history is due at once.
    EXPECT_TRUE(engine.history_due(T0, S0));
    engine.history_saved(T0, S0);
    struct due_case {
        std::chrono::microseconds after;
        bool due;
    };
    // The interval is inclusive: one microsecond short of 300 seconds is not due, 300 is. Asking
    // changes nothing, so it stays due until history_saved is called.
    const due_case cases[] = {
        {0s, false}, {299s, false}, {300s - 1us, false}, {300s, true}, {3600s, true}};
    for (const auto& c : cases) {
        EXPECT_EQ(engine.history_due(T0 + c.after, S0 + c.after), c.due) << c.after.count();
    }
    // The next interval starts at the actual save, not at a multiple of five minutes: 600 is 290
    // seconds after it, 610 is 300.
    engine.history_saved(T0 + 310s, S0 + 310s);
    EXPECT_FALSE(engine.history_due(T0 + 600s, S0 + 600s));
    EXPECT_TRUE(engine.history_due(T0 + 610s, S0 + 610s));
}

// The interval runs on the steady clock; the wall clock only matters when it goes backwards.
TEST(ScanEngine, HistoryIntervalSurvivesWallClockCorrections) {
    const steady_point S0{};
    struct clock_case {
        const char* name;
        std::chrono::seconds wall_after;    // wall time of the next scan, from the save's stamp
        std::chrono::seconds steady_after;  // steady time that really passed
        bool due;
    };
    // A wall time earlier than the save is due at once, even by one second, though just 30 steady
    // seconds passed. A jump ahead of a day is not due, because the steady clock still says 30
    // seconds. With the wall clock still, 300 steady seconds are enough.
    const clock_case cases[] = {
        {"set back a day, 30 s later", -86400s + 30s, 30s, true},
        {"set back one second", -1s, 30s, true},
        {"jumped ahead a day, 30 s later", 86400s, 30s, false},
        {"wall stood still, five minutes passed", 0s, 300s, true},
        {"ordinary 30 s", 30s, 30s, false},
    };
    for (const auto& c : cases) {
        week52_highs highs;
        scan_engine engine(highs);
        engine.history_saved(T0, S0);
        EXPECT_EQ(engine.history_due(T0 + c.wall_after, S0 + c.steady_after), c.due) << c.name;
    }
}

TEST(ScanEngine, UnderChurningSymbolsTheMemoriesForgetOnlyAbsentSymbols) {
    // 1,000 rows a scan, all but KEEP new each time: past 4,000 remembered symbols the absent
    // ones are forgotten, so GONE comes back with a fresh baseline while KEEP keeps its own.
    week52_highs highs;
    scan_engine engine(highs);
    // Fills the page up to DOWNLOAD_LIMIT after the given rows. The scan number is part of each
    // name, so no filler symbol comes back in a later scan.
    auto churn = [](int scan, std::vector<market_quote> front) {
        for (int i = static_cast<int>(front.size()); i < DOWNLOAD_LIMIT; ++i) {
            front.push_back(quote("C" + std::to_string(scan) + "_" + std::to_string(i)));
        }
        return page(std::move(front));
    };
    engine.run(churn(0, {quote("KEEP", 10.0, 0.0, "1,000"), quote("GONE", 10.0, 0.0, "5,000")}),
               T0);
    // Each of these scans adds 999 symbols to the 1,000 of the first: 3,997 after the third, still
    // under the limit, and 4,996 after the fourth, which is over it.
    for (int scan = 1; scan <= 4; ++scan) {
        engine.run(churn(scan, {quote("KEEP", 10.0, 0.0, "2,000")}), T0 + scan * 30s);
    }
    const scan_outcome back =
        engine.run(churn(5, {quote("KEEP", 10.0, 0.0, "2,000"), quote("GONE", 10.0, 0.0, "9,000")}),
                   T0 + 150s);
    // KEEP was on each page, so its first volume still counts: 2,000 - 1,000. GONE starts again at
    // 9,000; had it been remembered, its change would be 4,000.
    EXPECT_EQ(row_of(back, "KEEP").vol_change, 1000);
    EXPECT_EQ(row_of(back, "GONE").vol_change, 0);
}

// A table given up to the engine has its texts moved into the outcome: every outcome and every
// memory must be what the run that copies gives, on pages with details, sectors, one symbol in
// two letter cases, a surge, a recovery and a breakout.
TEST(ScanEngine, AGivenUpTableGivesWhatTheCopiedOneGives) {
    week52_highs highs;
    set_high(highs, "HIGH", 10.0);
    set_high(highs, "NEAR", 10.05);
    // Fills the optional details with several texts and lists. The company name is long because a
    // moved-from long string really loses its text, so reading it after the move would show up.
    auto detailed = [](market_quote q) {
        q.details.tags = {"XD", "NC"};
        q.details.company = "A company name longer than a short string";
        q.details.sector = "0801";
        q.details.indices = {"ALLSHR", "KSE100"};
        q.details.ldcp = q.current - 0.25;
        return q;
    };
    // HIGH rises from 9.8 to 10.2 over its high of 10, and NEAR from 10.01 to 10.2 over 10.05. REC
    // gains 5 percent on a negative change, which is the recovery, and HIGH's jump to 900,000
    // shares is a surge.
    const std::vector<market_watch_table> session = {
        page_with({detailed(quote("HIGH", 9.8, 0.5)), quote("NEAR", 10.0), quote("Dup", 5.0),
                   quote("REC", 10.0, -1.0)},
                  6, {quote("DUP", 5.5, 1.0)}),
        page_with({detailed(quote("HIGH", 10.2, 1.0, "900,000")), quote("REC", 10.5, -0.5)}, 7,
                  {quote("NEAR", 10.01), quote("dup", 5.0)}),
        page_with({quote("NEAR", 10.2, 1.0, "2,000,000"), detailed(quote("HIGH", 10.3))}, 9),
    };
    scan_engine copied(highs);
    scan_engine given(highs);
    time_point now = T0;
    std::size_t breakouts = 0;
    std::size_t alerts = 0;
    std::size_t detailed_rows = 0;
    for (std::size_t i = 0; i < session.size(); ++i) {
        market_watch_table table = session[i];
        table.sectors = {{"0801", "AUTOMOBILE ASSEMBLER"}};
        // The copying run has to come first: the other one gives the table away, and its texts
        // can't be relied on afterwards.
        const scan_outcome a = copied.run(table, now);
        const scan_outcome b = given.run(std::move(table), now);
        now += 30s;
        const std::string note = "scan " + std::to_string(i + 1);
        EXPECT_EQ(a.all_market_rows.rows(), b.all_market_rows.rows()) << note;
        for (const scan_row& r : b.all_market_rows) {
            // Compares addresses, so the look-up must lead to the very row stored in the outcome,
            // and its keys must still match symbols that were moved in.
            EXPECT_EQ(b.all_market_rows.find(text_format::upper(r.symbol)), &r) << note;
        }
        breakouts += b.new_breakouts.size();
        alerts += b.alerts.size();
        detailed_rows += static_cast<std::size_t>(
            std::count_if(b.latest_rows.begin(), b.latest_rows.end(),
                          [](const scan_row& r) { return !r.details.company.empty(); }));
        EXPECT_EQ(a.latest_rows, b.latest_rows) << note;
        EXPECT_EQ(a.alerts, b.alerts) << note;
        EXPECT_EQ(a.notifications, b.notifications) << note;
        EXPECT_EQ(a.watch_symbols, b.watch_symbols) << note;
        EXPECT_EQ(a.sectors, b.sectors) << note;
        // Events are compared by index below, so a difference in count has to stop the test here.
        ASSERT_EQ(a.new_breakouts.size(), b.new_breakouts.size()) << note;
        for (std::size_t k = 0; k < a.new_breakouts.size(); ++k) {
            const breakout_event& x = a.new_breakouts[k];
            const breakout_event& y = b.new_breakouts[k];
            // Fields are compared one by one, so a field added to breakout_event has to be added
            // to both tuples to be covered.
            EXPECT_EQ(std::tie(x.symbol, x.current, x.week_high, x.distance, x.value_traded,
                               x.store_made),
                      std::tie(y.symbol, y.current, y.week_high, y.distance, y.value_traded,
                               y.store_made))
                << note;
        }
        EXPECT_EQ(a.full, b.full) << note;
        EXPECT_EQ(a.top, b.top) << note;
    }
    // The session raised what it is meant to compare.
    EXPECT_EQ(breakouts, 2U);  // HIGH, then NEAR
    EXPECT_GE(alerts, 4U);
    // One row with a company name on each of the three pages, which shows that the details reach
    // the outcome of the run that moves.
    EXPECT_EQ(detailed_rows, 3U);
    // The memories are compared after the last scan. They are keyed by symbol, so a symbol stored
    // after its text was moved away would appear here as a different key.
    EXPECT_EQ(copied.previous_ranks(), given.previous_ranks());
    EXPECT_EQ(copied.baseline_volumes(), given.baseline_volumes());
    EXPECT_EQ(copied.baseline_prices(), given.baseline_prices());
    EXPECT_EQ(copied.rank_trails(), given.rank_trails());
    EXPECT_EQ(copied.previous_breakout_states(), given.previous_breakout_states());
}

}  // namespace
}  // namespace tickmere

/*
 * Checks the texts that tell the user about market events: the scrolling ticker lines, the
 * watchlist, the notification log, the breakout popup and the alerts raised for one symbol.
 * Lengths and steps are counted in code points, since the texts mix letters with emoji and arrows.
 * ticker_state ties the first parts together: take_scan sets the full texts, and each step returns
 * the part to show and moves one shared index on. The log keeps its entries newest first.
 */
#include "engine/notifications.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/text_format.h"

namespace tickmere::notifications {
namespace {

using text_format::code_points;

// n code points where most are multi-byte, so a byte count would be far off.
std::string text_of(std::size_t n) {
    // Five code points take 11 bytes here (4 + 1 + 3 + 2 + 1).
    const std::string pieces[] = {"🔔", "A", "➜", "é", "7"};
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += pieces[i % 5];
    }
    return s;
}

// The first n code points of s, and the part after them.
std::string head(const std::string& s, std::size_t n) {
    std::size_t cps = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Bytes of the form 10xxxxxx continue a character, so only the others are counted. The cut
        // falls just before the start of character n + 1 and never inside one: for "A➜é" and n = 2
        // it returns at byte 4, giving "A➜". If s has n characters or fewer, the loop ends and s
        // comes back whole.
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80 && cps++ == n) {
            return s.substr(0, i);
        }
    }
    return s;
}
std::string tail(const std::string& s, std::size_t n) {
    // head gives the cut in bytes, as substr needs. When n reaches past the end, the position
    // equals the size, which substr allows, and the result is empty.
    return s.substr(head(s, n).size());
}

// rotate_by is the index modulo the length, written out by hand; it is not read when scrolls is
// false.
struct ticker_case {
    const char* name;
    std::size_t length;
    std::uint64_t index;
    std::size_t rotate_by;  // expected rotation, code points
    bool scrolls;
};

// GoogleTest finds this by its name and argument type and prints the case's name in place of the
// struct's raw bytes.
void PrintTo(const ticker_case& c, std::ostream* os) {
    *os << c.name;
}

class ticker_display_test : public ::testing::TestWithParam<ticker_case> {};

TEST_P(ticker_display_test, shows_the_rotated_window) {
    const ticker_case& c = GetParam();
    const std::string text = text_of(c.length);
    const std::string shown = ticker_display(text, c.index);
    // Up to 85 code points the text must come back as it is, whatever the index.
    if (!c.scrolls) {
        EXPECT_EQ(shown, text);
        return;
    }
    // Three spaces keep the end of the text apart from its start when it comes round. The pieces
    // repeat every five characters, so for a rotation by 150 it is the place of these spaces,
    // after the last 50 characters, that tells it from no rotation.
    const std::string rotated = tail(text, c.rotate_by) + "   " + head(text, c.rotate_by);
    EXPECT_EQ(shown, head(rotated, 95));
    // A text of 86 gives 89, less than the window, so all of it shows; one of 200 is cut at 95.
    EXPECT_EQ(code_points(shown), std::min<std::size_t>(95, c.length + 3));
}

// The index wraps at the text's own length, without the three spaces: for 86 characters, index 86
// is back at 0 and 90 is at 4. The names become part of the test names, so they must be unique and
// keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    cases, ticker_display_test,
    ::testing::Values(ticker_case{"exactly_85_stands_still", 85, 0, 0, false},
                      ticker_case{"exactly_85_stands_still_later", 85, 41, 0, false},
                      ticker_case{"short_text_unmoved", 12, 7, 0, false},
                      ticker_case{"length_86_at_start_shows_all_89", 86, 0, 0, true},
                      ticker_case{"length_86_one_step", 86, 1, 1, true},
                      ticker_case{"length_86_wraps_to_start", 86, 86, 0, true},
                      ticker_case{"length_86_index_past_length", 86, 90, 4, true},
                      ticker_case{"length_200_window_of_95", 200, 0, 0, true},
                      ticker_case{"length_200_moved_by_150", 200, 150, 150, true},
                      ticker_case{"length_200_modulo_length", 200, 1000 + 3, 3, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ticker_display, length_200_moves_one_character_per_step) {
    const std::string text = text_of(200);
    for (std::uint64_t i = 0; i < 5; ++i) {
        // One step drops the first character and brings in one at the end, so the 94 characters in
        // between must be the same in both windows.
        EXPECT_EQ(tail(ticker_display(text, i), 1), head(ticker_display(text, i + 1), 94));
    }
}

TEST(compose_alerts_text, first_ten_in_order_or_the_no_alerts_text) {
    EXPECT_EQ(compose_alerts_text({}), "Alerts: No new alerts");
    EXPECT_EQ(compose_alerts_text({"🟡 New Entry: ABC"}), "Alerts: 🟡 New Entry: ABC");

    std::vector<std::string> alerts;
    for (int i = 1; i <= 25; ++i) {
        alerts.push_back("a" + std::to_string(i));
    }
    // Alerts 11 to 25 are left out without a count, unlike the breakouts in the popup text.
    EXPECT_EQ(compose_alerts_text(alerts),
              "Alerts: a1  🔔  a2  🔔  a3  🔔  a4  🔔  a5  🔔  a6  🔔  a7  🔔  a8  🔔  a9  🔔  a10");
}

TEST(watchlist, keeps_join_order_once_each_and_shows_at_most_thirty) {
    watchlist w;
    EXPECT_EQ(w.text(), "Watchlist: Waiting...");
    w.add({"OGDC", "HUBC"});
    w.add({"PPL", "OGDC"});
    // OGDC comes again in the second call and keeps its first place.
    EXPECT_EQ(w.text(), "Watchlist: OGDC  ➜  HUBC  ➜  PPL");

    std::vector<std::string> many;
    for (int i = 1; i <= 40; ++i) {
        many.push_back("S" + std::to_string(i));
    }
    w.add(many);
    // All 43 symbols are kept; only the text is limited. Its thirty are the three from before and
    // S1 to S27.
    EXPECT_EQ(w.symbols().size(), 43u);
    const std::string text = w.text();
    EXPECT_NE(text.find("  ➜  S27"), std::string::npos);
    EXPECT_EQ(text.find("S28"), std::string::npos);
    // "S27" is three bytes long, so finding it there means the text ends with it and has no
    // closing mark.
    EXPECT_EQ(text.rfind("S27"), text.size() - 3);
}

TEST(ticker_state, scan_texts_shared_counter_and_clear) {
    ticker_state t;
    EXPECT_EQ(t.alerts_text(), "Alerts: Waiting...");
    EXPECT_EQ(t.watchlist_text(), "Watchlist: Waiting...");

    // With "Alerts: " before it the text has 128 characters, enough to scroll, so the index used
    // by a step can be seen in the result.
    const std::string long_alert = text_of(120);
    t.take_scan({long_alert}, {"OGDC"});
    EXPECT_EQ(t.watchlist_text(), "Watchlist: OGDC");
    // alerts_text gives the whole text; only step cuts it to the window.
    EXPECT_EQ(t.alerts_text(), "Alerts: " + long_alert);

    t.step();
    t.step();
    // A step uses the index first and moves it afterwards: the third one shows index 2 and leaves
    // 3.
    const auto third = t.step();  // both texts used index 2
    EXPECT_EQ(t.ticker_index(), 3u);
    EXPECT_EQ(third.watchlist, "Watchlist: OGDC");
    EXPECT_EQ(third.alerts, ticker_display(t.alerts_text(), 2));

    // A symbol whose signal has fallen stays; the clear empties it until it is watched again.
    t.take_scan({}, {});
    // A scan replaces the alerts but only adds to the watchlist, so an empty scan changes just the
    // first.
    EXPECT_EQ(t.watchlist_text(), "Watchlist: OGDC");
    EXPECT_EQ(t.alerts_text(), "Alerts: No new alerts");
    t.clear_watchlist();
    EXPECT_EQ(t.watchlist_text(), "Watchlist: Waiting...");
    EXPECT_FALSE(t.watch().contains("OGDC"));
    EXPECT_EQ(t.alerts_text(), "Alerts: No new alerts");
    EXPECT_EQ(t.ticker_index(), 3u);  // never reset
    // OGDC now stands behind HUBC, which shows that the clear also forgot its old place in the
    // order.
    t.take_scan({}, {"HUBC", "OGDC"});
    EXPECT_EQ(t.watchlist_text(), "Watchlist: HUBC  ➜  OGDC");
}

class notification_history_test : public ::testing::Test {
  protected:
    // The day is fixed because the entries are checked by their time of day alone.
    time_point at(int hour, int minute, int second) {
        return from_local({2025, 1, 15, hour, minute, second, 0});
    }
    std::vector<std::string> messages() const {
        std::vector<std::string> out;
        for (const auto& e : log.entries()) {
            out.push_back(e.message);
        }
        return out;
    }
    // GoogleTest makes a new fixture object for each test, so every test starts with an empty log.
    notification_history log;
};

TEST_F(notification_history_test, trims_drops_blanks_and_direct_repeats_only) {
    EXPECT_FALSE(log.add("   ", at(9, 0, 0)));
    EXPECT_FALSE(log.add("", at(9, 0, 0)));
    EXPECT_TRUE(log.add("  🔥 A Volume Surge +600,000\n", at(9, 30, 5)));
    // The text is trimmed before it is compared, so this equals the entry above though that one
    // was given with spaces and a line break.
    EXPECT_FALSE(log.add("🔥 A Volume Surge +600,000", at(9, 30, 35)));
    EXPECT_TRUE(log.add("B", at(14, 5, 9)));
    // Only the newest entry is compared, and that is B now, so the same message is taken again.
    EXPECT_TRUE(log.add("🔥 A Volume Surge +600,000", at(14, 5, 39)));
    EXPECT_EQ(messages(), (std::vector<std::string>{"🔥 A Volume Surge +600,000", "B",
                                                    "🔥 A Volume Surge +600,000"}));
    EXPECT_EQ(log.entries()[1].time, "02:05:09 PM");
    // The oldest entry keeps its first time; the refused repeat at 09:30:35 did not touch it.
    EXPECT_EQ(log.entries()[2].time, "09:30:05 AM");
}

TEST_F(notification_history_test, keeps_the_newest_hundred) {
    for (int i = 1; i <= 101; ++i) {
        log.add("m" + std::to_string(i), at(10, 0, 0));
    }
    // Of 101 messages the oldest, m1, is dropped.
    ASSERT_EQ(log.entries().size(), 100u);
    EXPECT_EQ(log.entries().front().message, "m101");
    EXPECT_EQ(log.entries().back().message, "m2");
}

TEST_F(notification_history_test, renders_newest_first_with_dividers) {
    EXPECT_EQ(log.render(), "No important market events recorded yet.");
    // The two times are the edges of the 12-hour clock: hour 0 is written as 12 AM and hour 12 as
    // 12 PM.
    log.add("first", at(0, 1, 2));
    log.add("second", at(12, 0, 0));
    const std::string divider = "━━━━━━━━━━━━━━━━━━━━";
    EXPECT_EQ(code_points(divider), 20u);
    EXPECT_EQ(log.render(),
              "12:00:00 PM\nsecond\n" + divider + "\n12:01:02 AM\nfirst\n" + divider + "\n");
}

// Prices start at 65.6 and rise by one. The high and the change are ready-made texts that must
// appear in the popup unaltered.
std::vector<breakout_event> breakouts(int n) {
    std::vector<breakout_event> out;
    for (int i = 1; i <= n; ++i) {
        out.push_back({"SYM" + std::to_string(i), 64.6 + i, "1,250.50", "+0.85%"});
    }
    return out;
}

TEST(breakout_popup_text, nine_breakouts_list_eight_and_count_the_rest) {
    auto events = breakouts(9);
    // These two prices pin the format with written-out text: a whole price keeps its ".0", and
    // 64.6 shows no more digits than it needs.
    events[0].current = 100.0;
    events[1].current = 64.6;
    const std::string text = breakout_popup_text(events);
    std::string expected =
        "🔥 NEW 52-WEEK BREAKOUT DETECTED\n\n"
        "SYM1 | Price 100.0 | 52W High 1,250.50 | +0.85%\n"
        "SYM2 | Price 64.6 | 52W High 1,250.50 | +0.85%\n";
    for (int i = 3; i <= 8; ++i) {
        // The expected price is made from the same sum as the event's, so any rounding in 64.6 + i
        // is the same on both sides.
        expected += "SYM" + std::to_string(i) + " | Price " + text_format::shortest(64.6 + i) +
                    " | 52W High 1,250.50 | +0.85%\n";
    }
    expected += "\nAnd 1 more breakout(s).";
    EXPECT_EQ(text, expected);
}

TEST(breakout_popup_text, eight_or_fewer_have_no_closing_line_and_none_gives_nothing) {
    EXPECT_EQ(breakout_popup_text({}), "");
    const std::string eight = breakout_popup_text(breakouts(8));
    EXPECT_EQ(eight.find("more breakout"), std::string::npos);
    // The last line break is followed by SYM8, so the text for eight ends without one. rfind from
    // position 0 tests whether the line starts with the symbol.
    EXPECT_EQ(eight.substr(eight.rfind('\n') + 1).rfind("SYM8 | ", 0), 0u);
    // The first eight lines are the same for twenty breakouts, so cutting them off leaves only the
    // closing line, which counts 20 - 8 = 12.
    EXPECT_EQ(breakout_popup_text(breakouts(20)).substr(eight.size()),
              "\n\nAnd 12 more breakout(s).");
}

// A verdict that raises nothing: listed before, no movement, no surge, below its high.
symbol_verdict quiet_verdict() {
    symbol_verdict v;
    v.rank = 4;
    v.rank_info = "4";
    // The amount is filled in while volume_surge stays off, so the "nothing" case also shows that
    // the flag, not the size of the change, raises the surge texts.
    v.volume_change = 600'000;
    v.display.high = 100.0;
    v.display.distance = -0.4;
    v.display.state = breakout_52week::week52_state::below;
    return v;
}

TEST(add_symbol_alerts, each_condition_raises_its_own_texts_in_the_fixed_order) {
    using scan_rules::trail_direction;
    struct alert_case {
        const char* name;
        // A plain function pointer is enough, since the lambdas capture nothing.
        void (*change)(symbol_verdict&);
        std::vector<std::string> alerts;
        std::vector<std::string> notifications;
    };
    const alert_case cases[] = {
        {"nothing", [](symbol_verdict&) {}, {}, {}},
        {"new entry", [](symbol_verdict& v) { v.is_new = true; }, {"🟡 New Entry: OGDC"}, {}},
        {"a jump of five up",
         [](symbol_verdict& v) {
             // A jump of five is the smallest that counts here, and the rank text goes into the
             // message as given.
             v.move.direction = trail_direction::up;
             v.move.rank_jump = 5;
             v.rank_info = "9→4";
         },
         {},
         {"📈 OGDC rank improved: 9→4"}},
        {"a jump of four is too small",
         [](symbol_verdict& v) {
             v.move.direction = trail_direction::up;
             v.move.rank_jump = 4;
         },
         {},
         {}},
        {"a mixed trail's jump is no improvement",
         [](symbol_verdict& v) {
             v.move.direction = trail_direction::mix;
             v.move.rank_jump = 8;
         },
         {},
         {}},
        {"recovery on a falling day",
         [](symbol_verdict& v) {
             // Recovery needs a rise in percent_move while the day's change is below zero; the
             // next case has the same rise on a positive day and raises nothing.
             v.percent_move = 2.5;
             v.change_percent = -0.1;
         },
         {"🟣 Recovery: OGDC +2.50%"},
         {"🟣 OGDC Recovery +2.50%"}},
        {"no recovery on a rising day",
         [](symbol_verdict& v) {
             v.percent_move = 2.5;
             v.change_percent = 0.1;
         },
         {},
         {}},
        {"near the high",
         [](symbol_verdict& v) { v.display.state = breakout_52week::week52_state::near_high; },
         {"⚡ Near 52W High: OGDC -0.40%"},
         {}},
        {"everything: a new breakout replaces near",
         [](symbol_verdict& v) {
             // The state is still near_high here, yet only the breakout text comes, so a symbol
             // never gets both. A new entry appears among the alerts alone, while the other three
             // go to both lists in different words.
             v.is_new = true;
             v.volume_surge = true;
             v.percent_move = 2.5;
             v.change_percent = -0.1;
             v.new_breakout = true;
             v.display.state = breakout_52week::week52_state::near_high;
         },
         {"🟡 New Entry: OGDC", "🔥 Volume Surge: OGDC +600,000", "🟣 Recovery: OGDC +2.50%",
          "🚀 52W Breakout: OGDC -0.40%"},
         {"🔥 OGDC Volume Surge +600,000", "🟣 OGDC Recovery +2.50%",
          "🚀 OGDC crossed its 52-week high (-0.40%)"}},
    };
    for (const auto& c : cases) {
        // Each case starts from a fresh quiet verdict, so one case's changes cannot reach the
        // next.
        symbol_verdict v = quiet_verdict();
        c.change(v);
        // Both lists already hold a text, which must stay in front: the function appends and
        // neither clears nor reorders what other symbols have raised.
        std::vector<std::string> alerts{"earlier"};
        std::vector<std::string> notifications{"earlier"};
        add_symbol_alerts("OGDC", v, alerts, notifications);
        auto expected_alerts = c.alerts;
        auto expected_notifications = c.notifications;
        expected_alerts.insert(expected_alerts.begin(), "earlier");
        expected_notifications.insert(expected_notifications.begin(), "earlier");
        EXPECT_EQ(alerts, expected_alerts) << c.name;
        EXPECT_EQ(notifications, expected_notifications) << c.name;
    }
}

}  // namespace
}  // namespace tickmere::notifications

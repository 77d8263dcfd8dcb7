// Which breakouts are announced: the cooldown and its re-arm by a price step on a clock the test
// sets, the minimum value traded, and the store-change summary; and the open pop-up's list.
#include "engine/breakout_alerts.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "engine/notifications.h"

namespace tickmere::breakout_alerts {
namespace {

using namespace std::chrono_literals;

breakout_event event(std::string symbol, double price, double value = 1e9, bool store = false) {
    return {std::move(symbol), price, "100.00", "+1.00%", value, store};
}

std::vector<std::string> symbols(const announcement& a) {
    std::vector<std::string> out;
    for (const auto& e : a.lines) {
        out.push_back(e.symbol);
    }
    return out;
}

// One symbol crossing its high again and again: when is it announced? Defaults are 30 minutes
// and a 1 % step above the price last announced.
struct cooldown_case {
    const char* name;
    std::chrono::seconds after;  // since the first announcement (at 100.00)
    double price;
    bool announced;
};

TEST(breakout_alerts, cooldown_holds_back_a_repeat_unless_the_price_rose_a_step) {
    const cooldown_case cases[] = {
        {"again_90_s_later", 90s, 100.0, false}, {"just_below_the_step", 120s, 100.99, false},
        {"at_the_step", 120s, 101.0, true},      {"lower_price_later", 29min + 59s, 99.0, false},
        {"cooldown_over", 30min, 99.0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        announcer a;
        const rules r;
        const steady_point t0{std::chrono::hours(1)};
        ASSERT_EQ(symbols(a.take({event("PSO", 100.0)}, t0, r)), std::vector<std::string>{"PSO"});
        EXPECT_EQ(a.take({event("PSO", c.price)}, t0 + c.after, r).lines.size(),
                  c.announced ? 1u : 0u);
    }
}

TEST(breakout_alerts, a_rearmed_announcement_starts_a_new_cooldown_from_its_price) {
    announcer a;
    const rules r;
    steady_point t{std::chrono::hours(1)};
    EXPECT_EQ(a.take({event("PSO", 100.0)}, t, r).lines.size(), 1u);
    EXPECT_EQ(a.take({event("PSO", 101.5)}, t += 60s, r).lines.size(), 1u);
    // 1 % above 100 but not above 101.5: held back.
    EXPECT_EQ(a.take({event("PSO", 102.0)}, t += 60s, r).lines.size(), 0u);
    EXPECT_EQ(a.take({event("PSO", 102.6)}, t += 60s, r).lines.size(), 1u);
    // Other symbols have cooldowns of their own; a cooldown of 0 announces every crossing.
    EXPECT_EQ(a.take({event("OGDC", 50.0)}, t, r).lines.size(), 1u);
    rules none = r;
    none.cooldown = 0min;
    EXPECT_EQ(a.take({event("PSO", 90.0)}, t, none).lines.size(), 1u);
}

TEST(breakout_alerts, thin_trade_below_the_minimum_value_is_not_announced) {
    announcer a;
    rules r;
    r.min_value_traded = 5e6;
    const steady_point t{std::chrono::hours(1)};
    const auto out = a.take({event("BIG", 10.0, 5e6), event("THIN", 10.0, 4.99e6)}, t, r);
    EXPECT_EQ(symbols(out), std::vector<std::string>{"BIG"});
    // Not announced means not remembered: once it trades enough, it is announced at once.
    EXPECT_EQ(symbols(a.take({event("THIN", 10.0, 6e6)}, t + 60s, r)),
              std::vector<std::string>{"THIN"});
}

TEST(breakout_alerts, breakouts_the_store_made_become_one_summary_line) {
    const steady_point t{std::chrono::hours(1)};
    std::vector<breakout_event> events;
    for (int i = 1; i <= 33; ++i) {
        events.push_back(event("S" + std::to_string(i), 10.0, 1e9, true));
    }
    events.insert(events.begin() + 5, event("ROSE", 20.0));  // the price made this one
    announcer a;
    const auto out = a.take(events, t, rules{});
    EXPECT_EQ(out.summary, "33 symbols are above their stored 52-week high after the update");
    EXPECT_EQ(symbols(out), std::vector<std::string>{"ROSE"});
    ASSERT_EQ(out.summarised.size(), 33u);
    EXPECT_EQ(out.summarised.front(), "S1");
    EXPECT_EQ(store_change_log_text(out).substr(out.summary.size(), 12), ": S1, S2, S3");
    // The summarised symbols are in their cooldown like any announced one.
    EXPECT_TRUE(a.take({event("S1", 10.0)}, t + 60s, rules{}).empty());

    // Summary off: one line each. A single store-made breakout is a plain line.
    announcer b;
    rules off;
    off.store_change_summary = false;
    EXPECT_EQ(b.take(events, t, off).lines.size(), 34u);
    announcer c;
    const auto one = c.take({event("ONE", 10.0, 1e9, true)}, t, rules{});
    EXPECT_TRUE(one.summary.empty());
    EXPECT_EQ(symbols(one), std::vector<std::string>{"ONE"});
}

TEST(breakout_alerts, popup_list_keeps_one_line_per_symbol_newest_first) {
    popup_list list;
    announcement first;
    first.lines = {event("A", 10.0), event("B", 11.0), event("C", 12.0)};
    list.add(first);
    EXPECT_EQ(list.text(), notifications::breakout_popup_text(first.lines));
    announcement second;
    second.lines = {event("B", 11.5), event("D", 13.0)};
    second.summary = store_change_summary_text(2);
    second.summarised = {"X", "Y"};
    list.add(second);
    EXPECT_EQ(list.text(), notifications::popup_text(
                               {second.summary, notifications::breakout_line(second.lines[0]),
                                notifications::breakout_line(second.lines[1]),
                                notifications::breakout_line(first.lines[0]),
                                notifications::breakout_line(first.lines[2])}));
    EXPECT_EQ(list.size(), 5u);
    list.clear();
    EXPECT_TRUE(list.text().empty());
}

}  // namespace
}  // namespace tickmere::breakout_alerts

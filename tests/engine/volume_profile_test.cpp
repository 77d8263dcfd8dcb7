#include "engine/volume_profile.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tickmere::volume_profile {
namespace {

constexpr int MON = 20261214;
constexpr int TUE = 20261215;  // cut short: the application closed after 09:50
constexpr int WED = 20261216;  // restarted mid-day: no readings from 09:15 to 10:29
constexpr int THU = 20261217;  // today

int at(int hour, int minute) {
    return slot_of(hour * 60 + minute);
}

// Three sessions worked by hand. Slots are five minutes: 09:50 is slot 118, 10:00 slot 120,
// 10:30 slot 126. Volumes are the page's running volume for the day.
profile three_sessions() {
    profile p;
    // Monday: every slot read.
    for (int s = at(9, 0); s <= at(15, 30); ++s) {
        p.observe(MON, s, "AAA", 10 * s);  // 09:50 -> 1180, 10:00 -> 1200, 10:30 -> 1260
        p.observe(MON, s, "BBB", s >= at(10, 30) ? 200 : 0);
        p.observe(MON, s, "CCC", 0);  // listed, never traded: not a session of its
    }
    // A later reading in the same slot replaces the earlier one.
    p.observe(MON, at(9, 50), "AAA", 800);
    // Tuesday: cut short after 09:50; BBB absent all day.
    for (int s = at(9, 30); s <= at(9, 50); ++s) {
        p.observe(TUE, s, "AAA", s == at(9, 50) ? 600 : 100);
        p.observe(TUE, s, "CCC", 50);
    }
    // Wednesday: read until 09:10, stopped, read again from 10:30 with the day's volume so far.
    for (int s = at(9, 0); s <= at(15, 30); ++s) {
        if (s > at(9, 10) && s < at(10, 30)) {
            continue;
        }
        p.observe(WED, s, "AAA", s >= at(10, 30) ? 1500 : 300);
        p.observe(WED, s, "BBB", s >= at(10, 30) ? 400 : 0);
        p.observe(WED, s, "CCC", s >= at(10, 30) ? 100 : 0);
    }
    // Today's own readings never count against themselves.
    p.observe(THU, at(9, 50), "AAA", 1'000'000);
    return p;
}

struct worked_case {
    const char* what;
    const char* symbol;
    int slot;
    std::int64_t volume_now;
    int sessions_wanted;
    int sessions;
    std::optional<double> ratio;
    const char* text;
};

TEST(VolumeProfileTest, ThreeSessionsWorkedByHand) {
    const profile p = three_sessions();
    const worked_case cases[] = {
        // Wednesday (stopped then) and Tuesday (closed by then) have no 10:00 reading.
        {"gap and cut short leave one session", "AAA", at(10, 0), 2700, 10, 1, std::nullopt,
         "\u2014"},
        // (800 + 600) / 2 = 700; Wednesday stopped at 09:50.
        {"last reading of the slot counts", "AAA", at(9, 50), 1400, 10, 2, 2.0, "2.0\u00d7"},
        // (1260 + 1500) / 2 = 1380; Wednesday's restart read the day's volume, not a fresh count.
        {"restart mid-day", "AAA", at(10, 30), 4140, 10, 2, 3.0, "3.0\u00d7"},
        // Absent Tuesday: (200 + 400) / 2 = 300.
        {"absent one session", "BBB", at(10, 30), 810, 10, 2, 2.7, "2.7\u00d7"},
        // Monday it never traded; Tuesday has no 10:30 reading.
        {"a day without trades is no session", "CCC", at(10, 30), 500, 10, 1, std::nullopt,
         "\u2014"},
        // The newest session with a reading only (Tuesday, 600).
        {"N limits the sessions", "AAA", at(9, 50), 1400, 1, 1, std::nullopt, "\u2014"},
        {"unknown symbol", "ZZZ", at(10, 0), 100, 10, 0, std::nullopt, "\u2014"},
    };
    for (const worked_case& c : cases) {
        SCOPED_TRACE(c.what);
        const rvol_reading r = p.rvol(c.symbol, c.volume_now, THU, c.slot, c.sessions_wanted);
        EXPECT_EQ(r.sessions, c.sessions);
        ASSERT_EQ(r.ratio.has_value(), c.ratio.has_value());
        if (c.ratio) {
            EXPECT_NEAR(*r.ratio, *c.ratio, 1e-9);
        }
        EXPECT_EQ(rvol_text(r), c.text);
    }
}

TEST(VolumeProfileTest, ToolTipsSayWhatTheRatioRestsOn) {
    const profile p = three_sessions();
    EXPECT_EQ(rvol_tip(p.rvol("BBB", 810, THU, at(10, 30), 10), 810),
              "RVol 2.7\u00d7 (810 against 300 on average by this time over 2 sessions)");
    EXPECT_EQ(rvol_tip(p.rvol("AAA", 2700, THU, at(10, 0), 10), 2700),
              "RVol \u2014: 1 session with a reading by this time; 2 needed");
    EXPECT_EQ(rvol_tip(p.rvol("ZZZ", 1, THU, at(10, 0), 10), 1),
              "RVol \u2014: 0 sessions with a reading by this time; 2 needed");
    // Two sessions that had traded nothing by 09:00.
    EXPECT_EQ(rvol_tip(p.rvol("BBB", 10, THU, at(9, 0), 10), 10),
              "RVol \u2014: no volume by this time in its last 2 sessions");
}

TEST(VolumeProfileTest, KeepsTheNewestSessionsAndRoundTripsASession) {
    profile p = three_sessions();
    EXPECT_EQ(p.sessions(), (std::vector<int>{MON, TUE, WED, THU}));
    const auto wed = p.session_rows(WED);
    ASSERT_EQ(wed.size(), 3U);
    EXPECT_EQ(wed[0].first, "AAA");

    profile copy;
    for (const auto& [symbol, volumes] : wed) {
        copy.put_session(WED, symbol, volumes);
    }
    EXPECT_EQ(*copy.session("BBB", WED), *p.session("BBB", WED));

    p.keep_newest(2);
    EXPECT_EQ(p.sessions(), (std::vector<int>{WED, THU}));
    EXPECT_EQ(p.session("AAA", MON), nullptr);
    p.keep_newest(0);
    EXPECT_EQ(p.symbol_count(), 0U);
}

TEST(VolumeProfileTest, PastTheLimitSymbolsTheScanDidNotListAreForgotten) {
    profile p;
    p.observe(20250310, 3, "OLD", 500);  // listed earlier in the day only
    p.observe(20250310, 4, "AAA", 100);
    p.observe(20250310, 4, "BBB", 200);
    p.forget_unlisted(20250310, 4, 3);  // at the limit: nothing goes
    EXPECT_EQ(p.symbol_count(), 3u);
    p.forget_unlisted(20250310, 4, 2);
    EXPECT_EQ(p.symbol_count(), 2u);
    EXPECT_EQ(p.session("OLD", 20250310), nullptr);
    ASSERT_NE(p.session("AAA", 20250310), nullptr);
    EXPECT_EQ(p.session("AAA", 20250310)->at(4), 100);
}

// A rebuild replaces the days it read, but the day being scanned keeps the readings taken since
// the rebuild read its recording.
TEST(VolumeProfileTest, ReplacedSessionsAreWholeAndTheScannedDayKeepsItsNewestReadings) {
    profile held = three_sessions();
    profile newer;
    newer.observe(MON, at(10, 0), "AAA", 5);  // BBB and CCC were not in Monday's recording
    newer.observe(THU, at(9, 45), "AAA", 900'000);
    newer.observe(THU, at(9, 50), "AAA", 999'999);
    newer.observe(THU, at(9, 50), "DDD", 70);
    profile scanned;  // the scans' own readings since
    scanned.observe(THU, at(10, 0), "AAA", 1'200'000);
    newer.overlay_day(scanned, THU);
    held.replace_sessions(newer);

    ASSERT_NE(held.session("AAA", MON), nullptr);
    slot_volumes monday(static_cast<std::size_t>(at(10, 0)) + 1, NO_READING);
    monday.back() = 5;
    EXPECT_EQ(*held.session("AAA", MON), monday);
    EXPECT_EQ(held.session("BBB", MON), nullptr);
    EXPECT_EQ(held.session("CCC", MON), nullptr);
    // Days the rebuild did not read are as they were.
    EXPECT_EQ(*held.session("BBB", WED), *three_sessions().session("BBB", WED));
    EXPECT_EQ(*held.session("CCC", TUE), *three_sessions().session("CCC", TUE));
    // Today: the rebuild fills a slot the scans had no reading for; theirs win elsewhere (held's
    // own 09:50 reading of today was replaced by the rebuild's).
    const slot_volumes& today = *held.session("AAA", THU);
    EXPECT_EQ(today[static_cast<std::size_t>(at(9, 45))], 900'000);
    EXPECT_EQ(today[static_cast<std::size_t>(at(9, 50))], 999'999);
    EXPECT_EQ(today[static_cast<std::size_t>(at(10, 0))], 1'200'000);
    EXPECT_EQ(held.session("DDD", THU)->at(static_cast<std::size_t>(at(9, 50))), 70);
}

// A scan that opens another slot, or another day, names the day the one before it filled.
TEST(VolumeProfileTest, TheFeedSaysWhenASlotCloses) {
    const auto local = [](int day, int hour, int minute, int second) {
        local_fields f;
        f.year = 2026;
        f.month = 12;
        f.day = day;
        f.hour = hour;
        f.minute = minute;
        f.second = second;
        return from_local(f);
    };
    struct step {
        time_point t;
        std::optional<int> closed;
        int slot;
    };
    const step steps[] = {
        {local(14, 9, 58, 0), std::nullopt, at(9, 55)},
        {local(14, 9, 59, 59), std::nullopt, at(9, 55)},
        {local(14, 10, 0, 0), MON, at(10, 0)},
        {local(14, 10, 4, 30), std::nullopt, at(10, 0)},
        {local(15, 10, 4, 30), MON, at(10, 0)},  // the same slot of the next day
        {local(15, 10, 5, 0), TUE, at(10, 5)},
    };
    scan_feed feed;
    EXPECT_EQ(feed.day(), 0);
    for (const step& s : steps) {
        EXPECT_EQ(feed.start_scan(s.t), s.closed) << to_local(s.t).minute;
        EXPECT_EQ(feed.slot(), s.slot);
        feed.observe("AAA", 100);
        feed.end_scan(10);
    }
    EXPECT_EQ(feed.day(), TUE);
    EXPECT_EQ(feed.held().session("AAA", MON)->at(static_cast<std::size_t>(at(10, 0))), 100);
}

}  // namespace
}  // namespace tickmere::volume_profile

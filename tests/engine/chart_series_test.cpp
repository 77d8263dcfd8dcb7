// The session's chart series built from known scans: values, order, gaps and markers.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "core/text_format.h"
#include "engine/chart_series.h"
#include "engine/scan_engine.h"
#include "support/row_texts.h"

namespace tickmere::chart_series {
namespace {

using namespace std::chrono_literals;

// Volume, signal and breakout are given as texts and read by test_support into the values a
// scan_row holds; fields not set here keep their defaults. A volume of "-" reads as 0, which the
// last expected point of the first test relies on.
scan_row row(const std::string& symbol, int rank, double price, const std::string& volume,
             const std::string& signal, const std::string& breakout) {
    scan_row r;
    r.symbol = symbol;
    r.rank = rank;
    r.current = price;
    r.volume = test_support::whole_of(volume);
    r.signal = test_support::signal_of(signal);
    r.breakout = test_support::week52_of(breakout);
    return r;
}

// Rows are keyed by the upper-cased symbol while the row keeps its own spelling, so a row listed
// as "abc" is found again when the store is asked for "ABC".
scan_outcome outcome(const std::vector<scan_row>& rows) {
    scan_outcome o;
    for (const auto& r : rows) {
        o.all_market_rows.put(text_format::upper(r.symbol), r);
    }
    return o;
}

TEST(session_series, keeps_every_scan_in_order_with_gaps_and_markers) {
    const time_point t0 = from_local({2025, 3, 10, 9, 30, 0, 0});
    session_store store;
    // 0: listed. 1: signal and 52-week state change. 2: the scan failed. 3: out of the Top.
    // 4: not listed. 5: listed again, back in the Top.
    store.add_scan(outcome({row("abc", 1, 10.0, "1,000", "Weak", "BELOW"),
                            row("XYZ", 2, 5.0, "900", "Weak", "NO DATA")}),
                   t0);
    store.add_scan(outcome({row("XYZ", 1, 5.5, "2,000", "Weak", "NO DATA"),
                            row("abc", 2, 11.0, "1,500", "Watch", "AT HIGH")}),
                   t0 + 30s);
    store.add_failed_scan(t0 + 60s);
    store.add_scan(outcome({row("abc", 150, 12.5, "1,600", "Watch", "BREAKOUT")}), t0 + 90s);
    store.add_scan(outcome({row("XYZ", 1, 6.0, "2,500", "Strong Watch", "NO DATA")}), t0 + 120s);
    store.add_scan(outcome({row("abc", 3, 13.0, "-", "Strong Watch", "NEAR")}), t0 + 150s);

    const series s = store.of("ABC", 100);
    // ABC has points for scans 0, 1, 3 and 5 only. The sixth value is true for AT HIGH and
    // BREAKOUT and false for BELOW and NEAR. The last value is true at scan 3 because scan 2
    // failed, and at scan 5 because scan 4 did not list the symbol.
    const std::vector<point> expected = {
        {t0, 10.0, 1000, 1, signal_kind::weak, false, false},
        {t0 + 30s, 11.0, 1500, 2, signal_kind::watch, true, false},
        {t0 + 90s, 12.5, 1600, 150, signal_kind::watch, true, true},
        {t0 + 150s, 13.0, 0, 3, signal_kind::strong_watch, false, true},
    };
    EXPECT_EQ(s.points, expected);
    // A marker's index counts points, not scans: left_top at 2 is scan 3, where rank 150 lies
    // outside the Top of 100. Coming back to rank 3 brings no marker of its own, and BREAKOUT
    // after AT HIGH brings no second breakout. Where one point has two markers, the signal comes
    // first.
    const std::vector<marker> markers = {
        {marker_kind::signal_changed, 1},
        {marker_kind::breakout, 1},
        {marker_kind::left_top, 2},
        {marker_kind::signal_changed, 3},
    };
    EXPECT_EQ(s.markers, markers);

    // The failed scan breaks a symbol listed on both sides of it, too.
    const series xyz = store.of("XYZ", 100);
    // XYZ is in scans 0, 1 and 4, so points[2] comes after both the failed scan 2 and scan 3,
    // which lists abc alone.
    ASSERT_EQ(xyz.points.size(), 3u);
    EXPECT_FALSE(xyz.points[1].gap_before);
    EXPECT_TRUE(xyz.points[2].gap_before);
    // The failed scan counts among the scans but leaves no sample, hence 6 against 4.
    EXPECT_EQ(store.scans(), 6u);
    EXPECT_EQ(store.samples("ABC"), 4u);
    // A symbol that was never listed gives an empty series, not an error.
    EXPECT_TRUE(store.of("NONE", 100).points.empty());
}

// A chart extends what it read after every scan: that must equal reading the day anew, across
// gaps, failed scans and markers, and say so when the symbol was forgotten and came back.
TEST(session_series, extending_after_each_scan_equals_reading_it_anew) {
    const time_point t0 = from_local({2025, 3, 10, 9, 30, 0, 0});
    session_store store;
    series kept;
    // kept lives through all the calls, so each extend has to add exactly what came since the last
    // one; a point repeated or left out would stay in it and fail every later comparison. The
    // ASSERT leaves only this lambda, not the test.
    const auto check = [&] {
        ASSERT_TRUE(store.extend(kept, "ABC", 100));
        const series whole = store.of("ABC", 100);
        EXPECT_EQ(kept.points, whole.points);
        EXPECT_EQ(kept.markers, whole.markers);
    };
    check();  // not listed yet: nothing, and nothing to rebuild
    const char* signals[] = {"Weak", "Watch", "Watch", "Strong Watch", "Weak"};
    // The failed scans are tested for first: i = 17 meets both conditions and fails. Of the rest,
    // i % 5 == 2 lists only XYZ, which is a gap for ABC. Rank 120 at every third i lies outside
    // the Top of 100, so left_top markers come up along with signal changes and breakouts.
    for (int i = 0; i < 40; ++i) {
        const time_point t = t0 + std::chrono::seconds(30 * i);
        if (i % 7 == 3) {
            store.add_failed_scan(t);
        } else if (i % 5 != 2) {
            store.add_scan(
                outcome({row("abc", i % 3 == 0 ? 120 : 1 + i % 9, 10.0 + i, std::to_string(100 * i),
                             signals[i % 5], i % 4 == 1 ? "AT HIGH" : "BELOW")}),
                t);
        } else {
            store.add_scan(outcome({row("XYZ", 1, 5.0, "900", "Weak", "BELOW")}), t);
        }
        check();
    }
    // Without this the comparisons could pass on two empty marker lists and prove nothing about
    // extending them.
    EXPECT_GT(kept.markers.size(), 10u);

    // A series that is not a start of the symbol's own (as after it was forgotten): refused.
    series stale = kept;
    // The number of points still fits here; only the time of the last one differs, and that must
    // be enough to refuse.
    stale.points.back().time += 1s;
    EXPECT_FALSE(store.extend(stale, "ABC", 100));
    series longer = kept;
    longer.points.push_back(kept.points.back());
    EXPECT_FALSE(store.extend(longer, "ABC", 100));
    // The same call with an empty series succeeded at the start for an unlisted symbol. Here kept
    // already holds points that NONE has no samples for, so it is refused.
    EXPECT_FALSE(store.extend(kept, "NONE", 100));
}

TEST(session_series, a_breakout_is_marked_where_the_high_is_reached_not_while_above_it) {
    struct step {
        const char* breakout;
        bool marked;
    };
    // The opening BREAKOUT is not marked, as no earlier scan shows the price below its high. AT
    // HIGH after NEAR is marked, and the BREAKOUT straight after it is not. NO DATA ends the stay
    // at the high, so the next BREAKOUT is marked again. The expected indexes are 4 and 7.
    const step steps[] = {{"BREAKOUT", false}, {"AT HIGH", false}, {"BELOW", false},
                          {"NEAR", false},     {"AT HIGH", true},  {"BREAKOUT", false},
                          {"NO DATA", false},  {"BREAKOUT", true}};
    session_store store;
    const time_point t0 = from_local({2025, 3, 10, 10, 0, 0, 0});
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        // Rank and signal stay the same, so a breakout is the only marker a step can raise. Every
        // scan lists A, which makes the step number the point's index as well.
        store.add_scan(outcome({row("A", 1, 1.0, "1", "Weak", steps[i].breakout)}),
                       t0 + std::chrono::seconds(30 * i));
    }
    const series s = store.of("A", 100);
    std::vector<std::size_t> marked;
    for (const marker& m : s.markers) {
        EXPECT_EQ(m.kind, marker_kind::breakout);
        marked.push_back(m.index);
    }
    std::vector<std::size_t> expected;
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        if (steps[i].marked) {
            expected.push_back(i);
        }
    }
    EXPECT_EQ(marked, expected);
}

TEST(session_series, a_long_day_reads_back_in_order_across_storage_blocks) {
    session_store store;
    const time_point t0 = from_local({2025, 3, 10, 9, 30, 0, 0});
    // Both numbers come from sample_list::BLOCK, so the series still runs past three times that
    // size, with the failed scan just after the first multiple, if the constant is changed.
    const std::size_t scans = 3 * sample_list::BLOCK + 7;
    const std::size_t failed = sample_list::BLOCK + 1;
    for (std::size_t n = 0; n < scans; ++n) {
        const time_point when = t0 + std::chrono::seconds(30 * n);
        if (n == failed) {
            store.add_failed_scan(when);
            continue;
        }
        // The price is the scan number, so a sample lost, repeated or read out of order shows up
        // as a wrong price.
        store.add_scan(outcome({row("A", static_cast<int>(n % 150) + 1, static_cast<double>(n), "1",
                                    "Weak", "BELOW")}),
                       when);
    }
    const series s = store.of("A", 100);
    ASSERT_EQ(s.points.size(), scans - 1);
    for (std::size_t i = 0; i < s.points.size(); ++i) {
        // The failed scan has no point, so from there on a point's index is one behind its scan.
        // With failed = 11, point 10 is scan 10 and point 11 is scan 12, the one that must carry
        // the gap.
        const std::size_t n = i < failed ? i : i + 1;
        SCOPED_TRACE(n);
        EXPECT_EQ(s.points[i].price, static_cast<double>(n));
        EXPECT_EQ(s.points[i].time, t0 + std::chrono::seconds(30 * n));
        EXPECT_EQ(s.points[i].gap_before, n == failed + 1);
    }
    // Only a lower bound: the store may hold more than the samples themselves.
    EXPECT_GE(store.sample_bytes(), (scans - 1) * sizeof(session_sample));
}

TEST(session_series, symbols_that_churn_are_forgotten_past_the_engines_limit) {
    // A page inventing 500 new symbols a scan, beside one symbol listed every time.
    session_store store;
    const time_point t0 = from_local({2025, 3, 10, 10, 0, 0, 0});
    constexpr std::size_t per_scan = 500;
    // About three times the limit in symbols is invented over the run, so a store that forgot
    // nothing would fail the check inside the loop.
    const std::size_t scans = 3 * SYMBOL_MEMORY_LIMIT / per_scan;
    for (std::size_t n = 0; n < scans; ++n) {
        std::vector<scan_row> rows = {row("KEEP", 1, 1.0, "1", "Weak", "BELOW")};
        for (std::size_t i = 0; i < per_scan; ++i) {
            rows.push_back(row("S" + std::to_string(n) + "_" + std::to_string(i), 2, 1.0, "1",
                               "Weak", "BELOW"));
        }
        store.add_scan(outcome(rows), t0 + std::chrono::seconds(30 * n));
        // Checked after every scan, since the limit has to hold all along and not just at the end.
        ASSERT_LE(store.symbols(), SYMBOL_MEMORY_LIMIT) << "scan " << n;
    }
    // The symbol listed throughout keeps its whole series; the last scan's symbols are there.
    EXPECT_EQ(store.samples("KEEP"), scans);
    // Forgetting must spare what the latest scan listed, while S0_0, seen in the first scan alone,
    // must be gone by now.
    EXPECT_EQ(store.samples("S" + std::to_string(scans - 1) + "_0"), 1u);
    EXPECT_EQ(store.samples("S0_0"), 0u);
}

}  // namespace
}  // namespace tickmere::chart_series

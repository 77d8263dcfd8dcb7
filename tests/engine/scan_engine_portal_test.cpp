// Scans fed from the simulated portal's market-watch pages, parsed by the real reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <regex>
#include <set>
#include <string>

#include "core/text_format.h"
#include "database/logger.h"
#include "engine/scan_engine.h"
#include "portal_sim/portal_sim.h"
#include "scanner/market_watch.h"

namespace tickmere {
namespace {

using namespace std::chrono_literals;

// Folds two breakout states into one yes or no by their short text, so the test can work out
// crossings with its own rule rather than the engine's. Other texts, such as "NEAR" or "NO DATA",
// count as below the high.
bool at_or_above(const scan_row& row) {
    return breakout_52week::short_text(row.breakout) == "BREAKOUT" ||
           breakout_52week::short_text(row.breakout) == "AT HIGH";
}

TEST(ScanEnginePortal, ASessionOfPagesKeepsItsMemoriesAcrossScans) {
    portal_sim::market_model model(11, 400);
    week52_highs highs;
    scan_engine engine(highs);
    // The store as a full update before the session would have left it.
    for (const auto& q : model.quotes()) {
        // The model's week prices are divided by 100 on the way into the store, so 10050 is stored
        // as 100.5.
        highs.set(breakout_52week::week52_record{q.symbol, static_cast<double>(q.week_low) / 100.0,
                                                 static_cast<double>(q.prior_week_high) / 100.0,
                                                 "2025-01-15T09:00:00", "OK"});
    }

    // These three are the test's own copy of what the engine must remember, with different
    // lifetimes: the listed set covers just the previous scan, while the first volume and the last
    // breakout state outlive a symbol's absence.
    std::set<std::string> listed_before;
    std::map<std::string, std::int64_t> first_volume;
    std::map<std::string, bool> last_at_or_above;
    int returns = 0;
    int breakouts = 0;
    time_point now{std::chrono::seconds(1'700'000'000)};

    for (int scan = 1; scan <= 25; ++scan, now += 30s) {
        const auto table =
            market_watch::parse_market_watch(model.market_watch_page(), DOWNLOAD_LIMIT);
        // An empty table would let the per-row checks below pass without checking a row.
        ASSERT_FALSE(table.empty());
        const auto out = engine.run(table, now);

        ASSERT_EQ(out.full, static_cast<int>(table.rows.size()));
        ASSERT_EQ(out.top, std::min(out.full, MONITOR_LIMIT));
        ASSERT_EQ(out.latest_rows.size(), static_cast<std::size_t>(out.top));

        std::set<std::string> reported;
        for (const auto& e : out.new_breakouts) {
            reported.insert(e.symbol);
        }
        std::set<std::string> listed_now;
        for (std::size_t i = 0; i < table.rows.size(); ++i) {
            const auto& q = table.rows[i];
            // Rows are looked up by upper-case symbol. Two listings sharing that key would fail
            // the rank check, since one row can't carry two ranks.
            const scan_row& row = *out.all_market_rows.find(text_format::upper(q.symbol));
            ASSERT_EQ(row.rank, static_cast<int>(i + 1));
            if (i < out.latest_rows.size()) {
                EXPECT_EQ(out.latest_rows[i].symbol, q.symbol);
            }
            listed_now.insert(q.symbol);

            const bool was_listed = listed_before.count(q.symbol) != 0;
            // NEW depends on the scan just before this one, so a symbol that returns after an
            // absence is NEW again.
            EXPECT_EQ(status_text(row) == "NEW", !was_listed) << q.symbol << " scan " << scan;
            // This must come before the try_emplace below; after it, a symbol seen for the first
            // time would count as a return too.
            if (!was_listed && scan > 1 && first_volume.count(q.symbol) != 0) {
                ++returns;
            }
            const std::int64_t volume = clean_volume(q.volume);
            // try_emplace leaves an existing entry alone, so the first volume stays the baseline:
            // 1,000 at first and 1,800 now gives a change of 800.
            first_volume.try_emplace(q.symbol, volume);
            EXPECT_EQ(row.vol_change, volume - first_volume[q.symbol]);

            auto last = last_at_or_above.find(q.symbol);
            // A crossing needs a remembered state below the high. A first listing above it has
            // none, and the remembered state may come from several scans back if the symbol was
            // away.
            const bool crossed =
                scan > 1 && at_or_above(row) && last != last_at_or_above.end() && !last->second;
            EXPECT_EQ(reported.count(q.symbol) != 0, crossed) << q.symbol << " scan " << scan;
            // Updated after the comparison, because crossed needs the state from the earlier
            // listing.
            last_at_or_above[q.symbol] = at_or_above(row);
            breakouts += crossed ? 1 : 0;
        }
        // The set drops repeats, so equal sizes mean no symbol was reported twice in one scan.
        EXPECT_EQ(reported.size(), out.new_breakouts.size());
        // Replaced rather than merged, so a symbol missing from this scan is new when it next
        // appears.
        listed_before = listed_now;
    }
    // The session must have exercised the paths it checks.
    EXPECT_GT(returns, 0);
    // Without a single crossing, the breakout check above would just have compared false with
    // false.
    EXPECT_GT(breakouts, 0);
}

// A status tag beside a symbol's link changes nothing the scan works out: the same session with
// its tags taken out gives the same rows, log lines, alerts, notifications and breakouts.
TEST(ScanEnginePortal, TaggedPagesScanAsThePagesWithTheirTagsTakenOut) {
    portal_sim::market_model model(5, 300);
    week52_highs highs;
    for (const auto& q : model.quotes()) {
        highs.set(breakout_52week::week52_record{q.symbol, static_cast<double>(q.week_low) / 100.0,
                                                 static_cast<double>(q.prior_week_high) / 100.0,
                                                 "2025-01-15T09:00:00", "OK"});
    }
    // Both engines read one store but keep separate memories, so a difference in their results can
    // come just from the pages.
    scan_engine tagged_engine(highs);
    scan_engine untagged_engine(highs);
    // Matches a div whose class begins with "tag" and whose content holds no nested element, and
    // removes it whole.
    const std::regex tag_element("<div class=\"tag[^\"]*\">[^<]*</div>");
    std::set<std::string> tagged_symbols;
    std::size_t breakouts = 0;
    time_point now{std::chrono::seconds(1'700'000'000)};
    for (int scan = 1; scan <= 20; ++scan, now += 30s) {
        // The page is taken once per scan and both versions are made from it, so prices and ranks
        // are the same on both sides.
        const std::string page = model.market_watch_page();
        const std::string untagged_page = std::regex_replace(page, tag_element, "");
        const auto tagged_table = market_watch::parse_market_watch(page, DOWNLOAD_LIMIT);
        const auto untagged_table = market_watch::parse_market_watch(untagged_page, DOWNLOAD_LIMIT);
        for (const auto& q : tagged_table.rows) {
            if (!q.details.tags.empty()) {
                tagged_symbols.insert(q.symbol);
            }
        }
        for (const auto& q : untagged_table.rows) {
            // Shows that the pattern removed what the reader takes for tags; otherwise tagged
            // pages would be compared with tagged pages.
            ASSERT_TRUE(q.details.tags.empty()) << q.symbol;
        }
        const scan_outcome tagged = tagged_engine.run(tagged_table, now);
        const scan_outcome untagged = untagged_engine.run(untagged_table, now);
        ASSERT_EQ(tagged.all_market_rows.size(), untagged.all_market_rows.size());
        for (std::size_t i = 0; i < tagged.all_market_rows.size(); ++i) {
            // Both sides get the same fixed time text, so a difference can come just from the row.
            EXPECT_EQ(logger::row_fields("10:00:00", tagged.all_market_rows.rows()[i]),
                      logger::row_fields("10:00:00", untagged.all_market_rows.rows()[i]))
                << "scan " << scan;
        }
        EXPECT_EQ(tagged.alerts, untagged.alerts);
        EXPECT_EQ(tagged.notifications, untagged.notifications);
        EXPECT_EQ(tagged.watch_symbols, untagged.watch_symbols);
        // Asserted before the loop because both lists are read by the same index.
        ASSERT_EQ(tagged.new_breakouts.size(), untagged.new_breakouts.size());
        for (std::size_t i = 0; i < tagged.new_breakouts.size(); ++i) {
            EXPECT_EQ(tagged.new_breakouts[i].symbol, untagged.new_breakouts[i].symbol);
        }
        breakouts += tagged.new_breakouts.size();
    }
    // The session must have had tagged symbols and breakouts for the comparison to mean much.
    EXPECT_GE(tagged_symbols.size(), 5u);
    EXPECT_GT(breakouts, 0u);
}

}  // namespace
}  // namespace tickmere

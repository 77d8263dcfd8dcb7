// Scans fed from the simulated portal's market-watch pages, parsed by the real reader.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <set>
#include <string>

#include "core/text_format.h"
#include "engine/scan_engine.h"
#include "portal_sim/portal_sim.h"
#include "scanner/market_watch.h"

namespace tickmere {
namespace {

using namespace std::chrono_literals;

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
        highs.set(breakout_52week::week52_record{q.symbol, static_cast<double>(q.week_low) / 100.0,
                                                 static_cast<double>(q.prior_week_high) / 100.0,
                                                 "2025-01-15T09:00:00", "OK"});
    }

    std::set<std::string> listed_before;
    std::map<std::string, std::int64_t> first_volume;
    std::map<std::string, bool> last_at_or_above;
    int returns = 0;
    int breakouts = 0;
    time_point now{std::chrono::seconds(1'700'000'000)};

    for (int scan = 1; scan <= 25; ++scan, now += 30s) {
        const auto table =
            market_watch::parse_market_watch(model.market_watch_page(), DOWNLOAD_LIMIT);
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
            const scan_row& row = *out.all_market_rows.find(text_format::upper(q.symbol));
            ASSERT_EQ(row.rank, static_cast<int>(i + 1));
            if (i < out.latest_rows.size()) {
                EXPECT_EQ(out.latest_rows[i].symbol, q.symbol);
            }
            listed_now.insert(q.symbol);

            const bool was_listed = listed_before.count(q.symbol) != 0;
            EXPECT_EQ(status_text(row) == "NEW", !was_listed) << q.symbol << " scan " << scan;
            if (!was_listed && scan > 1 && first_volume.count(q.symbol) != 0) {
                ++returns;
            }
            const std::int64_t volume = clean_volume(q.volume);
            first_volume.try_emplace(q.symbol, volume);
            EXPECT_EQ(row.vol_change, volume - first_volume[q.symbol]);

            auto last = last_at_or_above.find(q.symbol);
            const bool crossed =
                scan > 1 && at_or_above(row) && last != last_at_or_above.end() && !last->second;
            EXPECT_EQ(reported.count(q.symbol) != 0, crossed) << q.symbol << " scan " << scan;
            last_at_or_above[q.symbol] = at_or_above(row);
            breakouts += crossed ? 1 : 0;
        }
        EXPECT_EQ(reported.size(), out.new_breakouts.size());
        listed_before = listed_now;
    }
    // The session must have exercised the paths it checks.
    EXPECT_GT(returns, 0);
    EXPECT_GT(breakouts, 0);
}

}  // namespace
}  // namespace tickmere

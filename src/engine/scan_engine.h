#pragma once
// The scan engine: the state kept from one scan to the next and one scan's row building.
// Pure rules; the caller downloads the market watch and passes the time of the scan.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "engine/scan_row.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week_types.h"
#include "scanner/market_watch.h"

namespace tickmere {

inline constexpr int REFRESH_SECONDS = 30;
inline constexpr int MONITOR_LIMIT = 100;
inline constexpr std::int64_t VOLUME_SURGE_LIMIT = 500000;
inline constexpr int HISTORY_SAVE_MINUTES = 5;
inline constexpr int DOWNLOAD_LIMIT = market_watch::FULL_MARKET_LIMIT;
// The exchange lists about 600 symbols; a page that invents new ones every scan must not grow
// the per-symbol memories without end. Past this many, the symbols absent from a scan go.
inline constexpr std::size_t SYMBOL_MEMORY_LIMIT = 4 * DOWNLOAD_LIMIT;

// The cleaners never fail: what they cannot read is 0. A number is read through its text form,
// which for these two leaves it unchanged.
std::int64_t clean_volume(std::string_view value);
double clean_change_percent(std::string_view value);
double clean_change_percent(double value);
double clean_price(std::string_view value);
double clean_price(double value);

class scan_engine {
  public:
    // Upper-case symbol to stored member; filled and replaced by the 52-week tools, read by scans.
    breakout_52week::week52_map week52_map;

    // The rows of the last successful scan.
    row_map all_market_rows;
    std::vector<scan_row> latest_rows;

    bool first_breakout_scan_complete = false;
    std::optional<time_point> last_history_save_time;
    // The same save on a clock that never runs backwards: the interval is judged on it.
    std::optional<steady_point> last_history_save_steady;

    // Per-symbol memories, keyed by the symbol exactly as the market watch gives it.
    std::unordered_map<std::string, int> previous_ranks;
    std::unordered_map<std::string, std::int64_t> baseline_volumes;
    std::unordered_map<std::string, double> baseline_prices;
    scan_rules::rank_trail_map rank_trails;
    scan_rules::status_memory_map last_status_memory;
    std::unordered_map<std::string, bool> previous_breakout_states;

    // Builds one successful scan's rows from the table (highest volume first) at the given time,
    // updates the memories and ends the first-scan state.
    scan_outcome run(const market_watch::market_watch_table& table, time_point now);

    // Whether a history snapshot is due: none saved yet, HISTORY_SAVE_MINUTES have passed on the
    // steady clock, or the wall clock has been set back behind the last save's stamp.
    bool history_due(time_point now, steady_point steady_now) const;
    void history_saved(time_point now, steady_point steady_now) {
        last_history_save_time = now;
        last_history_save_steady = steady_now;
    }
};

}  // namespace tickmere

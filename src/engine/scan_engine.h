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
#include "engine/week52_highs.h"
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
// which for the prices leaves it unchanged; a volume's "-" reads as "0", so "-1,250" is 1250.
std::int64_t clean_volume(std::string_view value);
std::int64_t clean_volume(std::int64_t value);
double clean_change_percent(std::string_view value);
double clean_change_percent(double value);
double clean_price(std::string_view value);
double clean_price(double value);

class scan_engine {
  public:
    // An engine that judges every price without a stored high (as before the store is loaded).
    scan_engine();
    // The highs belong to the caller and must outlive the engine; the engine only reads them.
    explicit scan_engine(const week52_highs& highs);

    // Builds one successful scan's rows from the table (highest volume first) at the given time,
    // updates the memories and ends the first-scan state.
    scan_outcome run(const market_watch::market_watch_table& table, time_point now);
    // The same for a table the caller gives up: its symbols, details and sectors are moved into
    // the outcome instead of copied. What is left of the table may only be destroyed.
    scan_outcome run(market_watch::market_watch_table&& table, time_point now);

    // Whether a history snapshot is due: none saved yet, HISTORY_SAVE_MINUTES have passed on the
    // steady clock, or the wall clock has been set back behind the last save's stamp.
    bool history_due(time_point now, steady_point steady_now) const;
    void history_saved(time_point now, steady_point steady_now) {
        last_history_save_time_ = now;
        last_history_save_steady_ = steady_now;
    }

    // The memories, read-only: what the next scan will compare against.
    const week52_highs& highs() const { return *highs_; }
    const std::unordered_map<std::string, int>& previous_ranks() const { return previous_ranks_; }
    const std::unordered_map<std::string, std::int64_t>& baseline_volumes() const {
        return baseline_volumes_;
    }
    const std::unordered_map<std::string, double>& baseline_prices() const {
        return baseline_prices_;
    }
    const scan_rules::rank_trail_map& rank_trails() const { return rank_trails_; }
    const scan_rules::status_memory_map& last_status_memory() const { return last_status_memory_; }
    const std::unordered_map<std::string, bool>& previous_breakout_states() const {
        return previous_breakout_states_;
    }
    bool first_breakout_scan_complete() const { return first_breakout_scan_complete_; }
    std::optional<time_point> last_history_save_time() const { return last_history_save_time_; }

  private:
    // Judges one listed symbol and updates its memories (all but its rank, which the scan
    // replaces whole at its end).
    symbol_verdict judge(const market_watch::market_quote& quote, const std::string& upper_symbol,
                         int rank, time_point now);
    // Both runs: given_up is the same table when its texts may be moved from, else nullptr.
    scan_outcome scan(const market_watch::market_watch_table& table,
                      market_watch::market_watch_table* given_up, time_point now);

    const week52_highs* highs_;

    bool first_breakout_scan_complete_ = false;
    std::optional<time_point> last_history_save_time_;
    // The same save on a clock that never runs backwards: the interval is judged on it.
    std::optional<steady_point> last_history_save_steady_;

    // Per-symbol memories, keyed by the symbol exactly as the market watch gives it.
    std::unordered_map<std::string, int> previous_ranks_;
    std::unordered_map<std::string, std::int64_t> baseline_volumes_;
    std::unordered_map<std::string, double> baseline_prices_;
    scan_rules::rank_trail_map rank_trails_;
    scan_rules::status_memory_map last_status_memory_;
    std::unordered_map<std::string, bool> previous_breakout_states_;
    // The last price above 0 seen per symbol, to tell after a store change whether the price
    // or the store made a breakout.
    std::unordered_map<std::string, double> last_prices_;
    std::uint64_t highs_generation_ = 0;
    bool highs_changed_ = false;  // during a run: the store changed since the previous scan
};

}  // namespace tickmere

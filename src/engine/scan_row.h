#pragma once
// One symbol's result of one scan, and what one successful scan hands to its consumers.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/text_format.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"
#include "scanner/market_watch.h"

namespace tickmere {

// The 19 columns in their fixed order; the daily log writes its columns in this order. Numbers
// stay numbers and the status, the signal and the 52-week state stay typed: their texts are made
// only where a row is shown or stored, by the functions below.
struct scan_row {
    int rank = 0;                 // Rank
    std::string symbol;           // Symbol, as the market watch gives it
    double current = 0.0;         // Current
    double change_percent = 0.0;  // Change %
    double percent_move = 0.0;    // Percent Move, unrounded; % Move is its move_text
    std::int64_t volume = 0;      // Volume, as the market watch gives it
    std::int64_t vol_change = 0;  // Vol Change: volume less the first volume seen
    // Status: its direction and the ranks it shows; status_text gives "NEW", "-", "UP 37→34→32".
    scan_rules::trail_direction direction = scan_rules::trail_direction::none;
    scan_rules::rank_trail trail;
    std::optional<double> high_52w;  // 52W High; none without a stored high above 0
    // Distance %, rounded to two decimals; none without a high. Distance Value is the same
    // number with 0.0 for none.
    std::optional<double> distance;
    breakout_52week::week52_state breakout = breakout_52week::week52_state::none;
    // Breakout and Breakout Full are the short and full texts of this one state.
    bool volume_surge = false;                                       // Volume Surge
    int score = 0;                                                   // Score 0..100
    scan_rules::signal_kind signal = scan_rules::signal_kind::none;  // Signal
    std::string reason;                                              // Reason
    std::string rank_info;                                           // Rank Info
    // What the page carried beside the columns (tags, name, sector, prices); shown, never stored.
    market_watch::quote_details details;

    bool operator==(const scan_row&) const = default;
};

inline std::string status_text(const scan_row& row) {
    return scan_rules::status_text(row.direction, row.trail);
}
// "+2.35%"
inline std::string move_text(const scan_row& row) {
    return text_format::signed_percent(row.percent_move);
}
// "1,250"
inline std::string volume_text(const scan_row& row) {
    return text_format::thousands(row.volume);
}
// "+1,250", "+0", "-500"
inline std::string vol_change_text(const scan_row& row) {
    return text_format::thousands(row.vol_change, true);
}
// "1,250.50" or "--"
inline std::string high_text(const scan_row& row) {
    return text_format::thousands2_or_none(row.high_52w);
}
// "+0.85%" or "--"
inline std::string distance_text(const scan_row& row) {
    return text_format::signed_percent_or_none(row.distance);
}
inline double distance_value(const scan_row& row) {
    return row.distance.value_or(0.0);
}

inline constexpr std::array<std::string_view, 19> scan_row_columns = {
    "Rank",         "Symbol",         "Current",    "Change %",      "% Move",
    "Percent Move", "Volume",         "Vol Change", "Status",        "52W High",
    "Distance %",   "Distance Value", "Breakout",   "Breakout Full", "Volume Surge",
    "Score",        "Signal",         "Reason",     "Rank Info"};

// Rows by upper-case symbol, iterated in the order they were put in; a row put in under a key
// already present replaces the earlier row in its place.
class row_map {
  public:
    void put(std::string upper_symbol, scan_row row);
    void reserve(std::size_t rows);
    const scan_row* find(const std::string& upper_symbol) const;
    bool contains(const std::string& upper_symbol) const { return find(upper_symbol) != nullptr; }
    std::size_t size() const { return rows_.size(); }
    bool empty() const { return rows_.empty(); }
    void clear();
    const std::vector<scan_row>& rows() const { return rows_; }
    auto begin() const { return rows_.begin(); }
    auto end() const { return rows_.end(); }

  private:
    std::vector<scan_row> rows_;
    std::unordered_map<std::string, std::size_t> index_;
};

struct breakout_event {
    std::string symbol;
    double current = 0.0;
    std::string week_high;      // the 52W High text
    std::string distance;       // the Distance % text
    double value_traded = 0.0;  // current x volume, rupees
    // In the first scan after the 52-week store changed: the symbol was already at or above its
    // new high at the previous scan's price, so the store made this breakout, not the price.
    bool store_made = false;
};

// One symbol's verdict in one scan: what its row, its alerts and its notifications are made of.
// Numbers only: the few texts an alert quotes are made when it is raised.
struct symbol_verdict {
    int rank = 0;
    bool is_new = false;  // not listed in the previous scan
    double change_percent = 0.0;
    scan_rules::movement move;  // after the status hold
    std::int64_t volume_change = 0;
    bool volume_surge = false;
    double percent_move = 0.0;
    breakout_52week::week52_standing display;
    int score = 0;
    scan_rules::signal_kind signal = scan_rules::signal_kind::none;
    std::string rank_info;
    bool new_breakout = false;  // crossed its high since its last listing
    bool store_made = false;    // see breakout_event
    double value_traded = 0.0;
};

struct scan_outcome {
    row_map all_market_rows;
    std::vector<scan_row> latest_rows;
    std::vector<std::string> alerts;
    std::vector<std::string> notifications;
    std::vector<breakout_event> new_breakouts;
    std::vector<std::string> watch_symbols;  // in rank order, each once
    int full = 0;                            // rows received
    int top = 0;                             // min(full, MONITOR_LIMIT)
    // The page's own sector list (code and name), empty when it had none.
    std::vector<market_watch::sector_name> sectors;
};

}  // namespace tickmere

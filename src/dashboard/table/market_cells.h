#pragma once
// The market table's column numbers and cell texts, shared by its row rules, its model and its
// view.

#include <string>
#include <string_view>

#include "dashboard/table/market_table.h"

namespace tickmere::dashboard::market_cells {

enum column_index {
    col_rank,
    col_symbol,
    col_current,
    col_change,
    col_move,
    col_volume,
    col_vol_change,
    col_status,
    col_high,
    col_distance,
    col_breakout,
    col_score,
    col_signal,
    col_rvol,
    col_value,
    col_name,
    col_sector,
    col_ldcp,
    col_open,
    col_day_high,
    col_day_low,
    col_day_range,
    col_tag,
};

inline int column_of(std::string_view key) {
    return dashboard::column_index(market_columns, key);
}

// A cell's text as the market table shows it (the Status cell aside, which shows the row's tag).
std::string cell_text_at(const market_row& r, int column);

}  // namespace tickmere::dashboard::market_cells

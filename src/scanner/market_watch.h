#pragma once
// The market-watch reader: downloads the portal's market watch and parses it into quotes
// ordered by traded volume, highest first.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tickmere::market_watch {

struct market_quote {
    std::string symbol;           // Symbol
    double current = 0.0;         // Current
    double change_percent = 0.0;  // Change %
    std::string volume;           // Volume, "1,234,567"
    int rank = 0;                 // Rank, from 1
};

struct market_watch_table {
    std::vector<market_quote> rows;
    bool empty() const { return rows.empty(); }
    // "Symbol", "Current", "Change %", "Volume", "Rank" for a non-empty table; none when empty.
    std::vector<std::string> columns() const;
};

}  // namespace tickmere::market_watch

#pragma once
// A page for the sector map's benchmarks: 1000 symbols over 37 unevenly filled sectors, with the
// page's own sector list.
#include <string>
#include <vector>

#include "engine/scan_row.h"

namespace tickmere::bench {

inline constexpr int SYMBOLS = 1000;
inline constexpr int SECTORS = 37;

inline std::vector<market_watch::sector_name> sector_list() {
    std::vector<market_watch::sector_name> out;
    for (int s = 0; s < SECTORS; ++s) {
        out.push_back({"08" + std::to_string(10 + s), "SECTOR NAME " + std::to_string(s)});
    }
    return out;
}

inline row_map page() {
    row_map rows;
    for (int i = 0; i < SYMBOLS; ++i) {
        scan_row r;
        r.symbol = "SYM" + std::to_string(i);
        r.current = 10.0 + i % 300;
        r.change_percent = (i % 13) * 0.5 - 3.0;
        r.volume = 1000 + (i * 7919) % 2'000'000;
        // Uneven sectors, as on the exchange: a few hold most symbols.
        r.details.sector = "08" + std::to_string(10 + (i * i) % SECTORS);
        r.details.value_traded = r.current * static_cast<double>(r.volume);
        rows.put(r.symbol, r);
    }
    return rows;
}

}  // namespace tickmere::bench

#pragma once
// The market by sector: each sector's symbols, money traded, value-weighted change and leaders,
// and a squarified layout of tiles sized by that money. No Qt here, so a scan's figures and the
// tiles' places are worked out and tested with plain values.
#include <cstddef>
#include <string>
#include <vector>

#include "engine/scan_row.h"
#include "scanner/market_watch.h"

namespace tickmere::sector_map {

inline constexpr std::size_t LEADER_COUNT = 3;

struct leader {
    std::string symbol;
    double change_percent = 0.0;  // 0 where the page gave no finite change
    double value = 0.0;           // rupees traded
    bool operator==(const leader&) const = default;
};

struct sector {
    std::string code;  // as the rows carry it ("0801")
    std::string name;  // from the page's sector list, else the code
    int listed = 0;
    int advancers = 0;
    int decliners = 0;
    int unchanged = 0;
    double value = 0.0;  // rupees traded, summed
    // Change % weighted by each symbol's value traded; 0 when nothing traded.
    double weighted_change = 0.0;
    // The most traded symbols by value, most first (ties by symbol), at most LEADER_COUNT.
    std::vector<leader> leaders;
    bool operator==(const sector&) const = default;
};

// Every sector that some row carries, most value traded first (ties by name). Rows without a
// sector code are left out; a code the list does not name is named by itself.
std::vector<sector> summarise(const row_map& rows,
                              const std::vector<market_watch::sector_name>& names);

// The sectors the rows carry, each once, named as summarise names them, in name order (ties by
// code): the choices of a sector filter.
std::vector<market_watch::sector_name> sector_choices(
    const row_map& rows, const std::vector<market_watch::sector_name>& names);

struct tile {
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;
    bool operator==(const tile&) const = default;
};

// Places one tile per size in a width x height box, each with an area in proportion to its
// size, in rows along the shorter side so tiles stay near square (the squarified treemap).
// Sizes must be in descending order; a size that is not a positive finite number gets an empty
// tile at the box's corner.
std::vector<tile> squarify(const std::vector<double>& sizes, double width, double height);

}  // namespace tickmere::sector_map

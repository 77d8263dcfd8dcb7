#pragma once
// The whole page at a glance: how many symbols rose, fell or stood, the change weighted by the
// money traded in each, and the day's totals. No Qt here.
#include <cstdint>

#include "engine/scan_row.h"

namespace tickmere::market_breadth {

struct breadth {
    int listed = 0;
    int advancers = 0;
    int decliners = 0;
    int unchanged = 0;
    std::int64_t shares = 0;  // volume traded, summed
    double value = 0.0;       // rupees traded (current x volume), summed
    // Change % weighted by each symbol's value traded; 0 when nothing traded.
    double weighted_change = 0.0;
    int difference() const { return advancers - decliners; }
    bool operator==(const breadth&) const = default;
};

// Rupees traded: the page's value column, or else current x volume (0 when either is not a
// positive number).
double value_traded(const scan_row& row);

// Every row of a scan. A change that is not a finite number counts as unchanged and weighs
// nothing; negative volumes and prices add nothing.
breadth measure(const row_map& rows);

}  // namespace tickmere::market_breadth

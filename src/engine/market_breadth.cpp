/*
 * Walks a scan's rows once, counting directions and summing volume and money, then divides to get
 * the weighted change.
 */
#include "engine/market_breadth.h"

#include <cmath>

namespace tickmere::market_breadth {

double value_traded(const scan_row& row) {
    if (std::isfinite(row.details.value_traded) && row.details.value_traded > 0.0) {
        return row.details.value_traded;
    }
    // Written as a negation so that a NaN price also ends here.
    if (!(row.current > 0.0) || row.volume <= 0 || !std::isfinite(row.current)) {
        return 0.0;
    }
    return row.current * static_cast<double>(row.volume);
}

breadth measure(const row_map& rows) {
    breadth out;
    double weighted = 0.0;
    for (const scan_row& row : rows) {
        ++out.listed;
        const double change = std::isfinite(row.change_percent) ? row.change_percent : 0.0;
        if (change > 0.0) {
            ++out.advancers;
        } else if (change < 0.0) {
            ++out.decliners;
        } else {
            ++out.unchanged;
        }
        // Rows without volume still count as listed, but add no money even when the page gives a
        // value.
        if (row.volume <= 0) {
            continue;
        }
        out.shares += row.volume;
        const double value = value_traded(row);
        out.value += value;
        weighted += value * change;
    }
    // A 2 % rise on 300 rupees and a 1 % fall on 100 give (600 - 100) / 400 = 1.25.
    out.weighted_change = out.value > 0.0 ? weighted / out.value : 0.0;
    return out;
}

}  // namespace tickmere::market_breadth

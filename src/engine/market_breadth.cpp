#include "engine/market_breadth.h"

#include <cmath>

namespace tickmere::market_breadth {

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
        if (row.volume <= 0) {
            continue;
        }
        out.shares += row.volume;
        if (std::isfinite(row.current) && row.current > 0.0) {
            const double value = row.current * static_cast<double>(row.volume);
            out.value += value;
            weighted += value * change;
        }
    }
    out.weighted_change = out.value > 0.0 ? weighted / out.value : 0.0;
    return out;
}

}  // namespace tickmere::market_breadth

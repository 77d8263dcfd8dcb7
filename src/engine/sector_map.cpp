/*
 * Sums a scan's rows into one entry per sector and turns a list of sizes into rectangles that fill
 * a box. The first half finds sectors in row order and names them through a lookup built once per
 * call, so a sector filter and the summary show the same names. The second half knows nothing of
 * sectors: it takes plain numbers, largest first, and returns tiles at the same indexes, so a
 * caller can match a tile to its sector by position. No state is kept between calls.
 */
#include "engine/sector_map.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

#include "engine/market_breadth.h"

namespace tickmere::sector_map {

namespace {

using name_map = std::unordered_map<std::string, std::string>;

name_map names_by_code(const std::vector<market_watch::sector_name>& names) {
    name_map out;
    for (const market_watch::sector_name& n : names) {
        if (!n.name.empty()) {
            out.try_emplace(n.code, n.name);  // the first entry of a repeated code
        }
    }
    return out;
}

// Returns a reference into the map or to the code passed in, so both must outlive its use; the
// callers here copy it at once.
const std::string& name_for(const name_map& names, const std::string& code) {
    const auto it = names.find(code);
    return it != names.end() ? it->second : code;
}

}  // namespace

std::vector<market_watch::sector_name> sector_choices(
    const row_map& rows, const std::vector<market_watch::sector_name>& names) {
    const name_map name_of = names_by_code(names);
    std::vector<market_watch::sector_name> out;
    std::unordered_set<std::string> seen;
    for (const scan_row& row : rows) {
        const std::string& code = row.details.sector;
        // The insert reports whether the code is new, so a sector carried by many rows is added
        // once.
        if (!code.empty() && seen.insert(code).second) {
            out.push_back({code, name_for(name_of, code)});
        }
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        return a.name != b.name ? a.name < b.name : a.code < b.code;
    });
    return out;
}

std::vector<sector> summarise(const row_map& rows,
                              const std::vector<market_watch::sector_name>& names) {
    const name_map name_of = names_by_code(names);
    std::vector<sector> out;
    std::vector<double> weighted;
    // Holds positions in out, not pointers, because out reallocates as sectors are added.
    std::unordered_map<std::string, std::size_t> index;
    for (const scan_row& row : rows) {
        const std::string& code = row.details.sector;
        if (code.empty()) {
            continue;
        }
        // A new code is given out.size(), the place the push_back below fills, so the two must
        // stay together.
        auto [it, added] = index.try_emplace(code, out.size());
        if (added) {
            sector s;
            s.code = code;
            s.name = name_for(name_of, code);
            out.push_back(std::move(s));
            // Grows in step with out: weighted[i] is the sum of value times change for out[i].
            weighted.push_back(0.0);
        }
        sector& s = out[it->second];
        ++s.listed;
        // A change that is not finite counts as 0, so the row lands in unchanged and cannot turn
        // the sector's sum into NaN.
        const double change = std::isfinite(row.change_percent) ? row.change_percent : 0.0;
        (change > 0.0 ? s.advancers : change < 0.0 ? s.decliners : s.unchanged) += 1;
        const double value = market_breadth::value_traded(row);
        // Rows without traded value still count in listed and in the three directions, but carry
        // no weight and cannot lead.
        if (value > 0.0) {
            s.value += value;
            weighted[it->second] += value * change;
            s.leaders.push_back({row.symbol, change, value});
        }
    }
    const auto more_value = [](const leader& a, const leader& b) {
        return a.value != b.value ? a.value > b.value : a.symbol < b.symbol;
    };
    for (std::size_t i = 0; i < out.size(); ++i) {
        sector& s = out[i];
        // Example: 300 traded at +2% and 100 at -2% give (600 - 200) / 400 = 1%.
        s.weighted_change = s.value > 0.0 ? weighted[i] / s.value : 0.0;
        const std::size_t keep = std::min(LEADER_COUNT, s.leaders.size());
        // Only the first keep places need ordering, as the resize drops the rest.
        std::partial_sort(s.leaders.begin(), s.leaders.begin() + static_cast<std::ptrdiff_t>(keep),
                          s.leaders.end(), more_value);
        s.leaders.resize(keep);
    }
    // This sort has to come after the loop above, since weighted is matched to out by position.
    std::sort(out.begin(), out.end(), [](const sector& a, const sector& b) {
        return a.value != b.value ? a.value > b.value : a.name < b.name;
    });
    return out;
}

namespace {

// The worst aspect ratio of a row of areas laid along a side of this length.
double worst_ratio(double sum, double smallest, double largest, double side) {
    const double side2 = side * side;
    const double sum2 = sum * sum;
    // Areas 4 and 2 along a side of 3 form a strip 2 thick with tiles 2 x 2 and 2 x 1: 9 * 4 / 36
    // = 1 for the largest, 36 / (9 * 2) = 2 for the smallest, so the worst is 2.
    return std::max(side2 * largest / sum2, sum2 / (side2 * smallest));
}

}  // namespace

std::vector<tile> squarify(const std::vector<double>& sizes, double width, double height) {
    std::vector<tile> out(sizes.size());
    double total = 0.0;
    std::size_t count = 0;  // the leading positive sizes; the rest keep empty tiles
    while (count < sizes.size() && std::isfinite(sizes[count]) && sizes[count] > 0.0) {
        total += sizes[count];
        ++count;
    }
    if (count == 0 || !(width > 0.0) || !(height > 0.0) || !std::isfinite(total)) {
        return out;
    }
    // Turns sizes into areas that together fill the box exactly.
    const double scale = width * height / total;
    double x = 0.0;
    double y = 0.0;
    double w = width;
    double h = height;
    std::size_t first = 0;  // the row being filled is [first, next)
    while (first < count) {
        const double side = std::min(w, h);
        double sum = sizes[first] * scale;
        double smallest = sum;
        const double largest = sum;  // sizes descend, so the row's first is its largest
        std::size_t next = first + 1;
        while (next < count) {
            const double area = sizes[next] * scale;
            // Sizes 6, 6, 4, 3, 2, 2, 1 in a 6 x 4 box: the first 6 alone gives 2.67, two give
            // 1.5, adding the 4 gives 4, so the row closes with two tiles, each 3 wide and 2 high.
            if (worst_ratio(sum + area, std::min(smallest, area), largest, side) >
                worst_ratio(sum, smallest, largest, side)) {
                break;
            }
            sum += area;
            smallest = std::min(smallest, area);
            ++next;
        }
        // The row fills the shorter side; the box left beside it takes the following rows.
        const double thickness = sum / side;
        double along = 0.0;
        for (std::size_t i = first; i < next; ++i) {
            const double length = sizes[i] * scale / thickness;
            out[i] = w >= h ? tile{x, y + along, thickness, length}
                            : tile{x + along, y, length, thickness};
            along += length;
        }
        // The box shrinks only after the whole row is placed, because the loop above reads w and h
        // to choose the direction.
        if (w >= h) {
            x += thickness;
            w -= thickness;
        } else {
            y += thickness;
            h -= thickness;
        }
        first = next;
    }
    return out;
}

}  // namespace tickmere::sector_map

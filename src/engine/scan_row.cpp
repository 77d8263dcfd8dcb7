/*
 * Keeps rows in a vector and a map from key to vector position; both grow and are cleared
 * together, so each position stays valid.
 */
#include "engine/scan_row.h"

#include <utility>

namespace tickmere {

void row_map::put(std::string upper_symbol, scan_row row) {
    auto [it, inserted] = index_.try_emplace(std::move(upper_symbol), rows_.size());
    if (inserted) {
        rows_.push_back(std::move(row));
    } else {
        rows_[it->second] = std::move(row);
    }
}

const scan_row* row_map::find(const std::string& upper_symbol) const {
    auto it = index_.find(upper_symbol);
    // The pointer is good only until the next put or clear.
    return it == index_.end() ? nullptr : &rows_[it->second];
}

void row_map::reserve(std::size_t rows) {
    rows_.reserve(rows);
    index_.reserve(rows);
}

void row_map::clear() {
    rows_.clear();
    index_.clear();
}

}  // namespace tickmere

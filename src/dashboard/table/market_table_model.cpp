/*
 * Holds the market table's rows and decides which of them appear and in what order. show_scan
 * turns a scan outcome into rows_, and the model's lookups by row answer the base class from
 * there. The proxy sits on top: show stores the search, filter and ranking, and Qt then runs
 * filterAcceptsRow and lessThan, which read that stored state. Ranking filters take both their
 * rows and their order from the opportunities list, while the other filters use the base proxy's
 * column sort.
 */
#include "dashboard/table/market_table.h"

#include <unordered_set>

#include "core/text_format.h"
#include "dashboard/table/market_cells.h"
#include "dashboard/window/ui_style.h"
#include "engine/scan_engine.h"

namespace tickmere::dashboard {

using namespace market_cells;
using ui_style::q;

// --- the model ---

market_table_model::market_table_model(QObject* parent)
    : tagged_table_model(market_columns, parent) {}

int market_table_model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

// The texts of a whole row are built the first time one of its cells is asked for, then reused.
// Empty cells means not built yet, so code that edits a stored row in place must also clear them,
// or the old text stays on screen.
QString market_table_model::cell_at(int row, int column) const {
    const market_row& r = rows_[static_cast<std::size_t>(row)];
    if (r.cells.empty()) {
        r.cells.reserve(market_columns.size());
        for (int c = 0; c < static_cast<int>(market_columns.size()); ++c) {
            r.cells.push_back(q(c == col_status ? r.status : cell_text_at(r, c)));
        }
    }
    return r.cells[static_cast<std::size_t>(column)];
}

QString market_table_model::tool_tip_at(int row, int column) const {
    const market_row& r = rows_[static_cast<std::size_t>(row)];
    if (column == col_symbol || column == col_tag || column == col_name) {
        return q(symbol_tool_tip(r.row));
    }
    if (column == col_day_range) {
        if (!day_range_place(r.row)) {
            return {};
        }
        return q("Low " + text_format::thousands2(r.row.details.low) + " \u00B7 High " +
                 text_format::thousands2(r.row.details.high) + " \u00B7 Current " +
                 text_format::thousands2(r.row.current));
    }
    // Columns without a rule above fall through to the volume tip, which needs the rvol_ function.
    if (!rvol_) {
        return {};
    }
    return q(volume_profile::rvol_tip(r.rvol, r.row.volume));
}

QString market_table_model::badge_at(int row, int column) const {
    return column == col_symbol ? q(rows_[static_cast<std::size_t>(row)].badge) : QString();
}

std::string_view market_table_model::background_at(int row) const {
    return row_tag_background(rows_[static_cast<std::size_t>(row)].tag);
}

sort_key market_table_model::sort_value_at(int row, int column) const {
    return sort_value(rows_[static_cast<std::size_t>(row)], column);
}

// The base lessThan asks for this when two keys are equal and flips the answer for a descending
// sort, so equal rows stay in rising rank either way.
std::int64_t market_table_model::tie_order(int row) const {
    return rows_[static_cast<std::size_t>(row)].row.rank;
}

const std::string& market_table_model::identity_at(int row) const {
    return rows_[static_cast<std::size_t>(row)].identity;
}

void market_table_model::show_scan(const scan_outcome& scan) {
    std::unordered_set<std::string> top;
    top.reserve(scan.latest_rows.size());
    for (const scan_row& r : scan.latest_rows) {
        // Symbols are upper-cased here and in identities, so "abc" in one list still matches "ABC"
        // in the other.
        top.insert(text_format::upper(r.symbol));
    }
    const std::vector<scan_row>& next = scan.all_market_rows.rows();
    std::vector<std::string> identities;
    identities.reserve(next.size());
    for (const scan_row& r : next) {
        identities.push_back(text_format::upper(r.symbol));
    }
    // Sized even without rvol_, because both lambdas below index it by j.
    std::vector<volume_profile::rvol_reading> rvols(next.size());
    if (rvol_) {
        for (std::size_t j = 0; j < next.size(); ++j) {
            rvols[j] = rvol_(next[j]);
        }
    }
    std::vector<std::string> sectors;
    sectors.reserve(next.size());
    for (const scan_row& r : next) {
        sectors.push_back(sector_text(r, scan.sectors));
    }
    update_by_identity(
        rows_, identities,
        [&](const market_row& r, std::size_t j) {
            // Checks each input that the second lambda hands to make_market_row; one left out here
            // could change without being noticed.
            return r.top == top.contains(identities[j]) && r.row == next[j] && r.rvol == rvols[j] &&
                   r.sector == sectors[j];
        },
        [&](std::size_t j) {
            return make_market_row(next[j], top.contains(identities[j]), rvols[j], sectors[j]);
        });
}

// --- filter and order ---

market_table_proxy::market_table_proxy(market_table_model* table, QObject* parent)
    : tagged_sort_proxy(table, parent), table_(table) {}

void market_table_proxy::show(const std::string& search, market_filter filter,
                              std::vector<std::string> opportunities, const sort_state& order) {
    std::unordered_map<std::string, std::size_t> places;
    for (std::size_t i = 0; i < opportunities.size(); ++i) {
        // try_emplace keeps the first place of a repeated symbol: A, B, A gives A place 0 and B
        // place 1.
        places.try_emplace(std::move(opportunities[i]), i);
    }
    // Must be worked out before the fields below are overwritten, and they must be set before
    // invalidate(), which filters and sorts with them.
    const bool changed = search != search_ || filter != filter_ || places != opportunity_place_ ||
                         narrowing_changed_;
    narrowing_changed_ = false;
    search_ = search;
    filter_ = filter;
    opportunity_place_ = std::move(places);
    // The sort calls below can't replace this: with dynamic sorting on, Qt's sort() returns at
    // once if column and order are unchanged, as when a ranking follows a sort on column 0
    // ascending.
    if (changed) {
        invalidate();  // the rows let through, or their order, changed
    }
    if (is_ranking_filter(filter_)) {
        sort(0, Qt::AscendingOrder);  // the ranking's order; the stored sort waits
    } else {
        sort_by(order.column, order.reverse);
    }
}

// Takes effect at the next show(), which reads the flag and clears it.
void market_table_proxy::set_narrowing(market_narrowing narrowing) {
    if (narrowing != narrowing_) {
        narrowing_ = std::move(narrowing);
        narrowing_changed_ = true;
    }
}

bool market_table_proxy::filterAcceptsRow(int source_row, const QModelIndex&) const {
    const market_row& r = table_->row(source_row);
    // find is case-sensitive, so the search must come in the same letter case as the stored texts.
    if (!search_.empty() && r.identity.find(search_) == std::string::npos &&
        r.upper_company.find(search_) == std::string::npos) {
        return false;
    }
    if (!row_passes(r, narrowing_)) {
        return false;
    }
    // Answered before the top test, so a ranked row shows even if it is not among the latest rows.
    if (is_ranking_filter(filter_)) {
        return opportunity_place_.contains(r.identity);
    }
    return (r.top || narrowing_.any() || shows_all_symbols(search_, filter_)) &&
           row_matches_filter(r.row, filter_);
}

bool market_table_proxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (!is_ranking_filter(filter_)) {
        return tagged_sort_proxy::lessThan(left, right);
    }
    // at() throws for an unknown identity; filterAcceptsRow prevents that by letting through only
    // rows that have a place.
    return opportunity_place_.at(table_->row(left.row()).identity) <
           opportunity_place_.at(table_->row(right.row()).identity);
}

}  // namespace tickmere::dashboard

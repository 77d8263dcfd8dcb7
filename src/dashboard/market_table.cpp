/*
 * Turns a scan's rows into the sortable, searchable market table and keeps its filter, sector and
 * RVol controls in step with it. Nearly every change of a control ends in display_rows, which
 * loads the last scan into the model, makes a ranked list when the filter asks for one, hands
 * search, filter, narrowing and sort to the proxy, and then reports the row counts. The model
 * builds one market_row per symbol, holding what searching, sorting and drawing need. The proxy
 * reads those rows to decide which are shown and in what order. Narrowing must reach the proxy
 * before show, which is where it takes effect.
 */
#include "dashboard/market_table.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "core/text_format.h"
#include "dashboard/badge_cell.h"
#include "dashboard/ui_style.h"
#include "engine/market_breadth.h"
#include "engine/scan_engine.h"
#include "engine/scan_rules.h"
#include "engine/sector_map.h"
#include "engine/status_tags.h"
#include "scanner/breakout_52week.h"

namespace tickmere::dashboard {

namespace {

// The enumerators must stand in the order of market_columns: cell_at fills its texts by counting
// through that table and compares the count with col_status, and column_order reads keys back by
// the same numbers. A column added in one place needs adding at the same position in the other.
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

// The qualifier is needed, since the bare name column_index would find the enum above instead of
// the lookup function. A negative result means no such column, which set_column_order relies on to
// skip unknown keys.
int column_of(std::string_view key) {
    return dashboard::column_index(market_columns, key);
}

// NaN would break the strict ordering a sort needs; it sorts as 0 like other unreadable values.
double orderable(double v) {
    return std::isnan(v) ? 0.0 : v;
}

// A number at the two decimals its cell shows.
double shown2(double v) {
    return orderable(text_format::round2(v));
}

// The change as the rankings compare it: cleaned first, then made orderable. Sorting by the change
// column uses the raw percentage instead.
double day_change(const scan_row& row) {
    return orderable(clean_change_percent(row.change_percent));
}

std::int64_t row_volume(const scan_row& row) {
    return clean_volume(row.volume);
}

// These filters look through the whole market. The others, such as up, down or volume_surge, stay
// within the latest scan's top rows unless a search or a narrowing widens the view.
bool is_all_symbols_filter(market_filter filter) {
    return filter == market_filter::week52_breakout || filter == market_filter::near_high ||
           filter == market_filter::no_data || filter == market_filter::hidden_gems ||
           is_ranking_filter(filter);
}

using ui_style::q;
namespace palette = ui_style::palette;

}  // namespace

namespace {

// Declared early because the market_row overload below hands its remaining columns to this one,
// whose body comes later, after value_text and price_text.
std::string cell_text_at(const scan_row& row, int column);

// Answers the columns whose value is held in market_row and not in the bare scan row, and passes
// the rest on.
std::string cell_text_at(const market_row& r, int column) {
    switch (column) {
        case col_rvol:
            return volume_profile::rvol_text(r.rvol);
        case col_value:
            return value_text(r.value);
        case col_sector:
            return r.sector;
        default:
            return cell_text_at(r.row, column);
    }
}

}  // namespace

double value_traded(const scan_row& row) {
    return market_breadth::value_traded(row);
}

// Picks the first scale the amount reaches, so the scales must run from largest to smallest.
// 24,500,000 misses B, reaches M, becomes 24.5 and is written with one decimal as "24.5M".
std::string value_text(double rupees) {
    struct scale {
        double size;
        const char* suffix;
    };
    constexpr scale scales[] = {{1e9, "B"}, {1e6, "M"}, {1e3, "K"}};
    for (const scale& sc : scales) {
        // 999,999 reads "1.00M", not "1000K".
        if (rupees >= sc.size * 0.9995) {
            const double shown = rupees / sc.size;
            char buffer[64];
            // Three figures: "1.25B", "24.5M", "245M".
            const int decimals = shown < 10 ? 2 : (shown < 100 ? 1 : 0);
            // std::to_chars ignores the locale, so the decimal sign is a point everywhere. A
            // number too long for the buffer reports an error and gives an empty text.
            const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, shown,
                                                    std::chars_format::fixed, decimals);
            return error == std::errc() ? std::string(buffer, end) + sc.suffix : std::string();
        }
    }
    // Reached below 999.5, where the fraction is dropped: 999.4 reads "999". Negative amounts and
    // NaN, which fail every comparison, read "0".
    return std::to_string(static_cast<std::int64_t>(rupees > 0 ? rupees : 0));
}

namespace {

// A price the page may leave out (0): "--" then, like the other columns without a value.
std::string price_text(double price) {
    return std::isfinite(price) && price > 0.0 ? text_format::shortest(price) : "--";
}

// The sort key that goes with price_text: whatever reads "--" counts as 0 and so lies below every
// real price.
double price_key(double price) {
    return std::isfinite(price) && price > 0.0 ? price : 0.0;
}

// RVol, value traded and sector are absent here because they need a market_row, so cell_text gives
// an empty text for them, as it does for an unknown column.
std::string cell_text_at(const scan_row& row, int column) {
    switch (column) {
        case col_name:
            return row.details.company;
        case col_ldcp:
            return price_text(row.details.ldcp);
        case col_open:
            return price_text(row.details.open);
        case col_day_high:
            return price_text(row.details.high);
        case col_day_low:
            return price_text(row.details.low);
        case col_day_range: {
            // With a low of 100, a high of 110 and a current price of 104 the place is 0.4, and
            // the cell reads "40%".
            const auto place = day_range_place(row);
            return place ? std::to_string(static_cast<int>(std::lround(*place * 100))) + "%" : "--";
        }
        case col_tag:
            return status_tags::badge_text(row.details.tags);
        case col_rank:
            return std::to_string(row.rank);
        case col_symbol:
            return row.symbol;
        case col_current:
            return text_format::shortest(row.current);
        case col_change:
            return text_format::shortest(row.change_percent);
        case col_move:
            return move_text(row);
        case col_volume:
            return volume_text(row);
        case col_vol_change:
            return vol_change_text(row);
        case col_status:
            return status_text(row);
        case col_high:
            return high_text(row);
        case col_distance:
            return distance_text(row);
        case col_breakout:
            return std::string(breakout_52week::short_text(row.breakout));
        case col_score:
            return std::to_string(row.score);
        case col_signal:
            return scan_rules::signal_text(row.signal);
        default:
            return {};
    }
}

}  // namespace

std::string cell_text(const scan_row& row, std::string_view column) {
    return cell_text_at(row, column_of(column));
}

// Company name first, then the tags on a new line. The line break is added only when both are
// there, so a row without a company starts straight with its tags.
std::string symbol_tool_tip(const scan_row& row) {
    std::string tip = row.details.company;
    const std::string tags = status_tags::tool_tip(row.details.tags);
    if (!tags.empty()) {
        tip += (tip.empty() ? "" : "\n") + tags;
    }
    return tip;
}

// Where the current price lies between the day's low (0) and high (1). There is no place when a
// price is missing or not finite, or when high does not exceed low, which also keeps the division
// below from dividing by zero.
std::optional<double> day_range_place(const scan_row& row) {
    const double low = row.details.low;
    const double high = row.details.high;
    const double current = row.current;
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(current) || low <= 0.0 ||
        current <= 0.0 || !(high > low)) {
        return std::nullopt;
    }
    // The current price can lie outside the given range; it is then put at the nearer end. With a
    // low of 100 and a high of 110, a price of 112 gives 1.2, held to 1.0.
    return std::clamp((current - low) / (high - low), 0.0, 1.0);
}

// The first entry with this code and a non-empty name wins. Without one the code itself is shown,
// so a sector missing from the list can still be read.
std::string sector_text(const scan_row& row, const std::vector<market_watch::sector_name>& names) {
    const std::string& code = row.details.sector;
    for (const market_watch::sector_name& s : names) {
        if (s.code == code && !s.name.empty()) {
            return s.name;
        }
    }
    return code;
}

// Works out once per row what searching and sorting would otherwise repeat for each comparison.
// The identity and company are in upper case because display_rows gives the search text in upper
// case too. The cell texts stay empty until cell_at needs them.
market_row make_market_row(const scan_row& row, bool top, const volume_profile::rvol_reading& rvol,
                           std::string sector) {
    market_row r;
    r.identity = text_format::upper(row.symbol);
    r.row = row;
    r.rvol = rvol;
    r.value = value_traded(row);
    r.status = status_text(row);
    r.upper_company = text_format::upper(row.details.company);
    r.sector = std::move(sector);
    r.badge = status_tags::badge_text(row.details.tags);
    r.tag = get_row_tag(row);
    r.top = top;
    return r;
}

// A column gives the same kind of key for every row: whole number, decimal number or text. Several
// text keys are views into the row itself, such as its status, sector and badge, so a key must not
// outlive the row or be kept across a change of it.
sort_key sort_value(const market_row& r, int column) {
    const scan_row& row = r.row;
    switch (column) {
        case col_rank:
            return std::int64_t{row.rank};
        case col_score:
            return std::int64_t{row.score};
        case col_current:
            return orderable(row.current);
        case col_change:
            return orderable(row.change_percent);
        case col_move:
            // Compared as shown, so rows that read alike tie: 1.231 and 1.234 both count as 1.23,
            // and neither goes first for a difference the user cannot see.
            return shown2(row.percent_move);
        case col_high:
            return row.high_52w ? shown2(*row.high_52w) : 0.0;
        case col_distance:
            return row.distance ? shown2(*row.distance) : 0.0;
        // The size, as the cell reads without its sign.
        case col_volume:
            return row.volume < 0 ? -row.volume : row.volume;
        case col_vol_change:
            return row.vol_change < 0 ? -row.vol_change : row.vol_change;
        case col_symbol:
            return std::string_view(row.symbol);
        case col_status:
            return std::string_view(r.status);
        case col_breakout:
            return breakout_52week::short_text(row.breakout);
        case col_signal:
            return std::string_view(scan_rules::signal_text(row.signal));
        // "—" below every ratio.
        case col_rvol:
            return r.rvol.ratio ? orderable(*r.rvol.ratio) : -1.0;
        case col_value:
            return orderable(r.value);
        case col_name:
            return std::string_view(row.details.company);
        case col_sector:
            return std::string_view(r.sector);
        case col_ldcp:
            return price_key(row.details.ldcp);
        case col_open:
            return price_key(row.details.open);
        case col_day_high:
            return price_key(row.details.high);
        case col_day_low:
            return price_key(row.details.low);
        // The place itself, which range_cell_delegate draws; "--" below every place.
        case col_day_range:
            return day_range_place(row).value_or(-1.0);
        case col_tag:
            return std::string_view(r.badge);
        default:
            return std::string_view();
    }
}

sort_key sort_value(const market_row& row, std::string_view column) {
    return sort_value(row, column_of(column));
}

// Tests one row on its own. The ranking filters let every row through here, as membership in a
// ranking depends on the other rows and is settled by the proxy's list of places. With no default
// case, a compiler can warn when a new filter is left out.
bool row_matches_filter(const scan_row& row, market_filter filter) {
    using scan_rules::signal_kind;
    using scan_rules::trail_direction;
    switch (filter) {
        case market_filter::new_entry:
            return row.direction == trail_direction::new_entry;
        case market_filter::up:
            return row.direction == trail_direction::up;
        case market_filter::down:
            return row.direction == trail_direction::down;
        case market_filter::recovery:
            return scan_rules::is_recovery_move(row.percent_move);
        case market_filter::volume_surge:
            return row.volume_surge;
        case market_filter::week52_breakout:
            return breakout_52week::is_at_or_above_high(row.breakout);
        case market_filter::near_high:
            return breakout_52week::is_near_high(row.breakout);
        case market_filter::no_data:
            return row.breakout == breakout_52week::week52_state::no_data;
        case market_filter::strong_watch:
            return row.signal == signal_kind::strong_watch;
        case market_filter::watch:
            return row.signal == signal_kind::watch;
        case market_filter::weak:
            return row.signal == signal_kind::weak;
        case market_filter::hidden_gems:
            return scan_rules::is_watch_signal(row.signal);
        case market_filter::all:
        case market_filter::top_opportunities:
        case market_filter::top_gainers:
        case market_filter::top_losers:
        case market_filter::most_active_value:
        case market_filter::highest_rvol:
            break;
    }
    return true;
}

// For these filters both the rows shown and their order come from a list made in display_rows, not
// from row_matches_filter and the stored sort.
bool is_ranking_filter(market_filter filter) {
    switch (filter) {
        case market_filter::top_opportunities:
        case market_filter::top_gainers:
        case market_filter::top_losers:
        case market_filter::most_active_value:
        case market_filter::highest_rvol:
            return true;
        default:
            return false;
    }
}

// Reduces each ranking to one key where higher is better, then sorts once. The sort is stable, so
// equal keys keep the order of the rows given. A filter not handled in the switch, including
// top_opportunities, gives an empty list. The pointers returned are those passed in and last no
// longer than the rows they point to.
std::vector<const market_row*> get_top_list(const std::vector<const market_row*>& rows,
                                            market_filter filter, double min_value,
                                            std::size_t limit) {
    struct candidate {
        const market_row* row;
        double key;  // higher first
    };
    std::vector<candidate> kept;
    for (const market_row* r : rows) {
        // Rows without traded value are dropped even when min_value is 0, so a symbol that did not
        // trade cannot enter a ranking.
        if (r->value < min_value || r->value <= 0.0) {
            continue;
        }
        const double change = day_change(r->row);
        switch (filter) {
            case market_filter::top_gainers:
                if (change > 0.0) {
                    kept.push_back({r, change});
                }
                break;
            case market_filter::top_losers:
                if (change < 0.0) {
                    // The sign is turned so the deepest fall has the highest key: -6.5 becomes 6.5
                    // and ranks ahead of -2.0, which becomes 2.0.
                    kept.push_back({r, -change});
                }
                break;
            case market_filter::most_active_value:
                kept.push_back({r, r->value});
                break;
            case market_filter::highest_rvol:
                // A row without a ratio is left out and not ranked last, so the list can be
                // shorter than the limit.
                if (r->rvol.ratio) {
                    kept.push_back({r, orderable(*r->rvol.ratio)});
                }
                break;
            default:
                break;
        }
    }
    std::stable_sort(kept.begin(), kept.end(),
                     [](const candidate& a, const candidate& b) { return a.key > b.key; });
    std::vector<const market_row*> out;
    for (std::size_t i = 0; i < kept.size() && i < limit; ++i) {
        out.push_back(kept[i].row);
    }
    return out;
}

// The sector is compared by its code in the scan row, not by the name held in r.sector, because
// the sector box stores codes as its item data.
bool row_passes(const market_row& r, const market_narrowing& narrowing) {
    if (!narrowing.sector.empty() && r.row.details.sector != narrowing.sector) {
        return false;
    }
    if (narrowing.min_rvol > 0.0) {
        if (!r.rvol.ratio || !std::isfinite(*r.rvol.ratio)) {
            return false;
        }
        // Both sides are rounded to tenths, the step of the RVol box, before comparing. With a
        // minimum of 1.5 a ratio of 1.46 becomes 15 and passes, while 1.44 becomes 14 and does
        // not.
        return std::llround(*r.rvol.ratio * 10.0) >= std::llround(narrowing.min_rvol * 10.0);
    }
    return true;
}

bool shows_all_symbols(std::string_view search_text, market_filter filter) {
    return !search_text.empty() || is_all_symbols_filter(filter);
}

std::vector<const scan_row*> get_top_opportunities(const std::vector<const scan_row*>& rows,
                                                   std::size_t limit) {
    struct candidate {
        const scan_row* row;
        double change;
        std::int64_t volume;
    };
    std::vector<candidate> kept;
    for (const scan_row* r : rows) {
        const std::int64_t volume = row_volume(*r);
        if (volume > 0) {
            kept.push_back({r, day_change(*r), volume});
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const candidate& a, const candidate& b) {
        if (a.row->score != b.row->score) {
            return a.row->score > b.row->score;
        }
        if (a.row->volume_surge != b.row->volume_surge) {
            // The two flags differ here, so the answer is simply whether a is the one with the
            // surge.
            return a.row->volume_surge;
        }
        if (a.change != b.change) {
            return a.change > b.change;
        }
        return a.volume > b.volume;
    });
    std::vector<const scan_row*> out;
    for (std::size_t i = 0; i < kept.size() && i < limit; ++i) {
        out.push_back(kept[i].row);
    }
    return out;
}

// --- the model ---

market_table_model::market_table_model(QObject* parent)
    : tagged_table_model(market_columns, parent) {}

// A flat table: a valid parent is a cell, and cells have no children, as Qt expects of a table
// model.
int market_table_model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QString market_table_model::cell_at(int row, int column) const {
    const market_row& r = rows_[static_cast<std::size_t>(row)];
    // The texts of a whole row are made the first time any of its cells is asked for, then reused,
    // so rows never looked at cost nothing. A changed row is built anew by make_market_row with no
    // texts, which is what keeps this store from going out of date.
    if (r.cells.empty()) {
        r.cells.reserve(market_columns.size());
        for (int c = 0; c < static_cast<int>(market_columns.size()); ++c) {
            r.cells.push_back(q(c == col_status ? r.status : cell_text_at(r, c)));
        }
    }
    return r.cells[static_cast<std::size_t>(column)];
}

// The symbol, tag and name columns tell company and tags, and the day range column its three
// prices. The remaining columns share the RVol tip, which is empty while no RVol source is set.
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

std::int64_t market_table_model::tie_order(int row) const {
    return rows_[static_cast<std::size_t>(row)].row.rank;
}

const std::string& market_table_model::identity_at(int row) const {
    return rows_[static_cast<std::size_t>(row)].identity;
}

// Works out identities, RVol readings and sector texts for the new rows first, in lists where
// entry j belongs to next[j]. The two callbacks read these lists to tell whether a held row still
// matches and to build its replacement.
void market_table_model::show_scan(const scan_outcome& scan) {
    std::unordered_set<std::string> top;
    top.reserve(scan.latest_rows.size());
    for (const scan_row& r : scan.latest_rows) {
        // Upper case here and in identities below, so a symbol is recognised as a top row however
        // the two lists spell its case.
        top.insert(text_format::upper(r.symbol));
    }
    const std::vector<scan_row>& next = scan.all_market_rows.rows();
    std::vector<std::string> identities;
    identities.reserve(next.size());
    for (const scan_row& r : next) {
        identities.push_back(text_format::upper(r.symbol));
    }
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
    // The first callback compares just what make_market_row is given; value, status, badge and tag
    // follow from the scan row. A new market_row field that comes from elsewhere must be added to
    // the comparison, or a change in it would not be noticed.
    update_by_identity(
        rows_, identities,
        [&](const market_row& r, std::size_t j) {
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

// Takes the ranked identities in order and turns them into a place per symbol, which
// filterAcceptsRow uses for membership and lessThan for order. For the other filters the list is
// empty.
void market_table_proxy::show(const std::string& search, market_filter filter,
                              std::vector<std::string> opportunities, const sort_state& order) {
    std::unordered_map<std::string, std::size_t> places;
    for (std::size_t i = 0; i < opportunities.size(); ++i) {
        // An identity given twice keeps its first, better place, as try_emplace leaves an existing
        // entry alone.
        places.try_emplace(std::move(opportunities[i]), i);
    }
    // Compared before the members are overwritten, so a redisplay with the same choices skips the
    // full refilter. The members must then be set before invalidate, which runs the filter on them
    // again.
    const bool changed = search != search_ || filter != filter_ || places != opportunity_place_ ||
                         narrowing_changed_;
    narrowing_changed_ = false;
    search_ = search;
    filter_ = filter;
    opportunity_place_ = std::move(places);
    if (changed) {
        invalidate();  // the rows let through, or their order, changed
    }
    if (is_ranking_filter(filter_)) {
        // The column number does not matter here: lessThan compares places while a ranking is on.
        // Ascending puts place 0 at the top.
        sort(0, Qt::AscendingOrder);  // the ranking's order; the stored sort waits
    } else {
        sort_by(order.column, order.reverse);
    }
}

// Only stores the choice and marks it changed; the next show applies it, so that narrowing, search
// and filter share one refilter.
void market_table_proxy::set_narrowing(market_narrowing narrowing) {
    if (narrowing != narrowing_) {
        narrowing_ = std::move(narrowing);
        narrowing_changed_ = true;
    }
}

// Search and narrowing must pass first, whatever the filter. The search text may stand anywhere in
// the symbol or the company name, and is expected in upper case.
bool market_table_proxy::filterAcceptsRow(int source_row, const QModelIndex&) const {
    const market_row& r = table_->row(source_row);
    if (!search_.empty() && r.identity.find(search_) == std::string::npos &&
        r.upper_company.find(search_) == std::string::npos) {
        return false;
    }
    if (!row_passes(r, narrowing_)) {
        return false;
    }
    if (is_ranking_filter(filter_)) {
        // The ranking was made over the whole market, so a search or a sector only hides entries
        // from it; no lower-ranked symbols move up to fill the gaps.
        return opportunity_place_.contains(r.identity);
    }
    // Without a search, a narrowing or a whole-market filter, only the latest scan's top rows are
    // shown.
    return (r.top || narrowing_.any() || shows_all_symbols(search_, filter_)) &&
           row_matches_filter(r.row, filter_);
}

bool market_table_proxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    if (!is_ranking_filter(filter_)) {
        return tagged_sort_proxy::lessThan(left, right);
    }
    // at() throws for an identity without a place. That holds up because filterAcceptsRow lets
    // through only rows that have one while a ranking is on.
    return opportunity_place_.at(table_->row(left.row()).identity) <
           opportunity_place_.at(table_->row(right.row()).identity);
}

// --- the table ---

market_table::market_table(QWidget* table_frame, QLineEdit* search_entry, QComboBox* filter_box,
                           const scan_outcome& last_scan, QObject* parent)
    : QObject(parent),
      last_scan_(last_scan),
      search_entry_(search_entry),
      filter_box_(filter_box),
      proxy_(new market_table_proxy(new market_table_model)),
      view_(new tagged_table_view(proxy_, column_fit::fill, 30, table_frame)) {
    view_->setObjectName(QStringLiteral("table"));
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A trail's newest ranks are at its end.
    view_->elide_left("Status");
    // Short of room, the other columns give way first.
    view_->keep_whole("Symbol");
    view_->keep_whole("Current");
    view_->show_badges("Symbol");
    view_->give_way("Name");
    view_->give_way("Sector");
    view_->setItemDelegateForColumn(col_day_range, new range_cell_delegate(view_));
    view_->show_sort(sort_.column, sort_.reverse);
    connect(view_, &tagged_table_view::heading_clicked, this,
            [this](std::string_view column) { sort_table_by(column); });
    connect(view_, &tagged_table_view::left_double_clicked, this,
            &market_table::row_double_clicked);

    // Starts with every optional column hidden, until the owner asks for some or the user picks
    // them from the heading's menu.
    show_optional_columns({});
    QHeaderView* heading = view_->horizontalHeader();
    // The user may drag a heading to put its column elsewhere; the order is kept.
    heading->setSectionsMovable(true);
    connect(heading, &QHeaderView::sectionMoved, this, [this] { emit column_order_changed(); });
    heading->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(heading, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        menu.setObjectName(QStringLiteral("column_menu"));
        for (std::string_view key : optional_market_columns) {
            QAction* action = menu.addAction(q(key));
            action->setCheckable(true);
            // Set before toggled is connected, so ticking the entries while the menu is built does
            // not count as the user's choice.
            action->setChecked(!view_->isColumnHidden(column_of(key)));
            connect(action, &QAction::toggled, this, [this, key](bool on) {
                view_->setColumnHidden(column_of(key), !on);
                view_->fit_columns();
                emit optional_columns_chosen();
            });
        }
        menu.exec(view_->horizontalHeader()->mapToGlobal(at));
    });

    // A layout the frame already has is kept and the table added to it; otherwise the table gets
    // one without margins and fills the frame.
    if (table_frame->layout() == nullptr) {
        auto* layout = new QHBoxLayout(table_frame);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    table_frame->layout()->addWidget(view_);

    // The box is filled before its signals are connected below, so display_rows does not run for
    // each step. Each entry carries its filter as a number, which current_filter and apply_filter
    // use instead of the name.
    filter_box_->clear();
    for (const market_filter_name& f : market_filters) {
        filter_box_->addItem(q(f.name), static_cast<int>(f.filter));
    }
    filter_box_->setEditable(false);
    filter_box_->setMinimumContentsLength(18);
    filter_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    filter_box_->setCurrentIndex(0);

    connect(search_entry_, &QLineEdit::textChanged, this, [this] { display_rows(); });
    connect(filter_box_, &QComboBox::currentIndexChanged, this, [this] { display_rows(); });
    // Picking the entry already chosen changes no index, so currentIndexChanged stays silent;
    // activated still redisplays then.
    connect(filter_box_, &QComboBox::activated, this, [this] { display_rows(); });
}

// A box with no current entry counts as the all filter.
market_filter market_table::current_filter() const {
    const QVariant data = filter_box_->currentData();
    return data.isValid() ? static_cast<market_filter>(data.toInt()) : market_filter::all;
}

// Brings the whole table up to date from the last scan and the current controls. It can be called
// at any time, and the signals of the controls lead here.
void market_table::display_rows() {
    const std::string search =
        text_format::upper(text_format::strip(search_entry_->text().toStdString()));
    const market_filter filter = current_filter();
    const bool top = is_ranking_filter(filter);
    const market_narrowing narrowing = this->narrowing();

    // The rankings are made from the model's rows, which carry value traded and RVol.
    std::vector<std::string> ranked;
    view_->keep_top_row([&] {
        // Must come before the rankings, which read the model's rows and would otherwise rank the
        // previous scan.
        table_model()->show_scan(last_scan_);
        // Made from the scan's own rows, as this ranking needs neither RVol nor a least traded
        // value; top_list_min_value_ applies to the other rankings alone.
        if (filter == market_filter::top_opportunities) {
            std::vector<const scan_row*> all;
            all.reserve(last_scan_.all_market_rows.size());
            for (const scan_row& r : last_scan_.all_market_rows) {
                all.push_back(&r);
            }
            for (const scan_row* r : get_top_opportunities(all, TOP_OPPORTUNITIES_LIMIT)) {
                ranked.push_back(text_format::upper(r->symbol));
            }
        } else if (top) {
            std::vector<const market_row*> all;
            all.reserve(static_cast<std::size_t>(table_model()->rowCount()));
            for (int r = 0; r < table_model()->rowCount(); ++r) {
                // These pointers are good only while the model's rows stay as they are, so the
                // identities are copied into ranked and the pointers dropped.
                all.push_back(&table_model()->row(r));
            }
            for (const market_row* r : get_top_list(all, filter, top_list_min_value_)) {
                ranked.push_back(r->identity);
            }
        }
        proxy_->set_narrowing(narrowing);
        proxy_->show(search, filter, std::move(ranked), sort_);
    });
    update_sector_box();
    // Opportunity order sorts by no heading.
    view_->show_sort(top ? std::string_view() : std::string_view(sort_.column), sort_.reverse);
    view_->fit_columns();

    // The number of rows the view was drawn from, chosen by the same test the proxy uses: the
    // whole market when something widens the view, otherwise the latest top rows. The signal's
    // last value tells whether any search, filter or narrowing is on.
    const std::size_t source = shows_all_symbols(search, filter) || narrowing.any()
                                   ? last_scan_.all_market_rows.size()
                                   : last_scan_.latest_rows.size();
    emit rows_shown(static_cast<qulonglong>(proxy_->rowCount()), source,
                    !search.empty() || filter != market_filter::all || narrowing.any());
}

// The two boxes are optional: until they are given here, narrowing() limits nothing and the sector
// methods return at once. They are set up before their signals are connected, so this does not
// redisplay the table.
void market_table::add_narrowing(QComboBox* sector_box, QDoubleSpinBox* rvol_box) {
    sector_box_ = sector_box;
    rvol_box_ = rvol_box;
    sector_box_->clear();
    // Entry 0 carries an empty code, which row_passes takes as no limit. update_sector_box
    // replaces the entries after it and leaves this one in place.
    sector_box_->addItem(QStringLiteral("All Sectors"), QString());
    sector_box_->setToolTip(QStringLiteral("Show one sector's symbols"));
    sector_box_->setEditable(false);
    sector_box_->setMinimumContentsLength(9);
    sector_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    rvol_box_->setDecimals(1);
    rvol_box_->setRange(0.0, 50.0);
    rvol_box_->setSingleStep(0.5);
    rvol_box_->setPrefix(QStringLiteral("RVol \u2265 "));
    rvol_box_->setSuffix(QStringLiteral("\u00d7"));
    // Qt shows this text in place of the number at the box's minimum, 0.0, and narrowing() treats
    // that same value as no limit.
    rvol_box_->setSpecialValueText(QStringLiteral("Any RVol"));
    rvol_box_->setValue(0.0);
    connect(sector_box_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // A long name is cut in the box; its tool tip gives it whole.
        sector_box_->setToolTip(index > 0 ? sector_box_->currentText()
                                          : QStringLiteral("Show one sector's symbols"));
        display_rows();
    });
    connect(rvol_box_, &QDoubleSpinBox::valueChanged, this, [this] { display_rows(); });
    update_sector_box();
}

market_narrowing market_table::narrowing() const {
    market_narrowing out;
    if (sector_box_ != nullptr) {
        out.sector = sector_box_->currentData().toString().toStdString();
    }
    if (rvol_box_ != nullptr && rvol_box_->value() > rvol_box_->minimum()) {
        out.min_rvol = rvol_box_->value();
    }
    return out;
}

// Chooses a sector by its code, as if the user had picked it in the box.
void market_table::set_sector(const std::string& code) {
    if (sector_box_ == nullptr) {
        return;
    }
    const QString wanted = q(code);
    int index = sector_box_->findData(wanted);
    if (index < 0) {
        // Not in the last scan's rows: listed by its code so the choice shows.
        sector_box_->addItem(wanted, wanted);
        index = sector_box_->count() - 1;
    }
    // Setting the index already chosen would send no signal, so the redisplay is asked for
    // directly.
    if (index == sector_box_->currentIndex()) {
        display_rows();
    } else {
        sector_box_->setCurrentIndex(index);  // redisplays through currentIndexChanged
    }
}

// Refills the box when the last scan offers other sectors, keeping the user's choice. It runs at
// the end of each display_rows, so it compares first and leaves an unchanged list alone.
void market_table::update_sector_box() {
    if (sector_box_ == nullptr) {
        return;
    }
    const std::vector<market_watch::sector_name> sectors =
        sector_map::sector_choices(last_scan_.all_market_rows, last_scan_.sectors);
    const QString chosen = sector_box_->currentData().toString();
    // One more than the sectors, for "All Sectors". Codes and names are both compared, so a sector
    // that is merely renamed also refills the list.
    bool same = sector_box_->count() == static_cast<int>(sectors.size()) + 1;
    for (std::size_t i = 0; same && i < sectors.size(); ++i) {
        const int item = static_cast<int>(i) + 1;
        same = sector_box_->itemData(item).toString() == q(sectors[i].code) &&
               sector_box_->itemText(item) == q(sectors[i].name);
    }
    // A page without sector cells leaves nothing to choose.
    sector_box_->setEnabled(!sectors.empty() || !chosen.isEmpty());
    if (same) {
        return;
    }
    // Without this, removing and adding entries would send currentIndexChanged, whose handler
    // calls display_rows, which leads back here.
    const QSignalBlocker quiet(sector_box_);  // the choice stays; nothing to redisplay
    while (sector_box_->count() > 1) {
        sector_box_->removeItem(1);
    }
    for (const market_watch::sector_name& s : sectors) {
        sector_box_->addItem(q(s.name), q(s.code));
    }
    // The choice is found again by code, as its place in the new list may differ.
    int index = chosen.isEmpty() ? 0 : sector_box_->findData(chosen);
    if (index < 0) {
        // A chosen sector absent from this scan stays in the list under its code, so the user's
        // filter is not dropped without notice.
        sector_box_->addItem(chosen, chosen);
        index = sector_box_->count() - 1;
    }
    sector_box_->setCurrentIndex(index);
    // The list shows the names whole, however narrow the box.
    sector_box_->view()->setMinimumWidth(sector_box_->view()->sizeHintForColumn(0) + 24);
}

// While a ranking is shown the click still changes the stored sort, but the rows keep the
// ranking's order; the new sort shows once another filter is chosen.
void market_table::sort_table_by(std::string_view column) {
    sort_.click(column);
    display_rows();
}

void market_table::apply_filter(market_filter filter) {
    const int index = filter_box_->findData(static_cast<int>(filter));
    if (index < 0) {
        return;
    }
    if (index == filter_box_->currentIndex()) {
        display_rows();
    } else {
        filter_box_->setCurrentIndex(index);  // redisplays through currentIndexChanged
    }
}

// Empties the model alone. last_scan_ and the controls stay as they are, so the next display_rows
// brings the rows of last_scan_ back.
void market_table::clear_table() {
    table_model()->show_scan(scan_outcome{});
}

// Goes through the optional columns, not the names given, so an unknown name is ignored and a
// fixed column cannot be hidden this way. optional_columns_chosen is not sent; that is kept for
// choices from the menu.
void market_table::show_optional_columns(const std::vector<std::string>& columns) {
    for (std::string_view key : optional_market_columns) {
        const bool shown = std::find(columns.begin(), columns.end(), key) != columns.end();
        view_->setColumnHidden(column_of(key), !shown);
    }
    view_->fit_columns();
}

// Listed in the order of optional_market_columns, whatever order the user has dragged the headings
// into.
std::vector<std::string> market_table::shown_optional_columns() const {
    std::vector<std::string> out;
    for (std::string_view key : optional_market_columns) {
        if (!view_->isColumnHidden(column_of(key))) {
            out.emplace_back(key);
        }
    }
    return out;
}

// Puts the named columns at the left in the order given; those not named follow in the order they
// had. For columns 3, 1, 3 the first goes to place 0 and the second to place 1, and the repeat is
// skipped because column 3 already stands at 0, before the next free place 2.
void market_table::set_column_order(const std::vector<std::string>& columns) {
    QHeaderView* heading = view_->horizontalHeader();
    const QSignalBlocker quiet(heading);  // a restored order is no new choice
    int place = 0;
    for (const std::string& key : columns) {
        const int column = column_of(key);
        // A key named twice keeps its first place.
        if (column < 0 || heading->visualIndex(column) < place) {
            continue;
        }
        heading->moveSection(heading->visualIndex(column), place);
        ++place;
    }
}

// Reads the headings from left to right, hidden columns included, so the result can be given back
// to set_column_order to restore the full order.
std::vector<std::string> market_table::column_order() const {
    const QHeaderView* heading = view_->horizontalHeader();
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(heading->count()));
    for (int place = 0; place < heading->count(); ++place) {
        out.emplace_back(
            market_columns[static_cast<std::size_t>(heading->logicalIndex(place))].key);
    }
    return out;
}

// With several rows selected this is the first of them. The row number is the proxy's, so the cell
// is read through the proxy and not from the model, whose rows stand in another order.
QString market_table::selected_symbol() const {
    const int first = view_->first_selected_row();
    if (first < 0) {
        return {};
    }
    return proxy_->index(first, col_symbol).data().toString();
}

}  // namespace tickmere::dashboard

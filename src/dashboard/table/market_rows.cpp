/*
 * Holds the market table's row rules: how a scanned row becomes a table row, what its cells read,
 * how it sorts and which filters let it through. make_market_row works out the texts and values
 * once per row, and the cell, sort and narrowing functions then read them from there. Plain
 * filters test one row at a time in row_matches_filter, while ranking filters need the whole set
 * and go through get_top_list or get_top_opportunities. The functions keep no state. The ranking
 * lists and several sort keys refer to the caller's rows, which must outlive them.
 */
#include <algorithm>
#include <charconv>
#include <cmath>
#include <unordered_set>

#include "core/text_format.h"
#include "dashboard/table/market_cells.h"
#include "dashboard/table/market_table.h"
#include "engine/market_breadth.h"
#include "engine/scan_engine.h"
#include "engine/scan_rules.h"
#include "engine/sector_map.h"
#include "engine/status_tags.h"
#include "scanner/breakout_52week.h"

namespace tickmere::dashboard {

using namespace market_cells;

namespace {

// NaN would break the strict ordering a sort needs; it sorts as 0 like other unreadable values.
double orderable(double v) {
    return std::isnan(v) ? 0.0 : v;
}

// A number at the two decimals its cell shows.
double shown2(double v) {
    return orderable(text_format::round2(v));
}

// The change is cleaned first and then made orderable, so the ranking lists can compare it
// directly.
double day_change(const scan_row& row) {
    return orderable(clean_change_percent(row.change_percent));
}

std::int64_t row_volume(const scan_row& row) {
    return clean_volume(row.volume);
}

// These filters make shows_all_symbols true even without a search text. hidden_gems is among them
// although it tests the signal, as strong_watch, watch and weak do, which are not.
bool is_all_symbols_filter(market_filter filter) {
    return filter == market_filter::week52_breakout || filter == market_filter::near_high ||
           filter == market_filter::no_data || filter == market_filter::hidden_gems ||
           is_ranking_filter(filter);
}

// Declared ahead because the market_row version below falls back on it, while its definition needs
// helpers that come later.
std::string cell_text_at(const scan_row& row, int column);

}  // namespace

std::string market_cells::cell_text_at(const market_row& r, int column) {
    switch (column) {
        case col_rvol:
            return volume_profile::rvol_text(r.rvol);
        case col_value:
            return value_text(r.value);
        case col_sector:
            return r.sector;
        default:
            // The qualification is needed: inside a market_cells function the plain name finds the
            // market_row version first and hides this one.
            return dashboard::cell_text_at(r.row, column);
    }
}

double value_traded(const scan_row& row) {
    return market_breadth::value_traded(row);
}

// Picks the largest unit the value reaches and prints fewer decimals as the number grows.
// 24,530,000 is 24.53 millions, which gets one decimal and reads "24.5M". 999,499 stays below the
// limit of 999,500 for millions and reads "999K".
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
            const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, shown,
                                                    std::chars_format::fixed, decimals);
            // A number too long for the buffer makes to_chars fail; the cell is then empty rather
            // than showing cut-off digits.
            return error == std::errc() ? std::string(buffer, end) + sc.suffix : std::string();
        }
    }
    // Below 999.5 the value is printed whole, with its fraction dropped. Negative values and NaN
    // fail the comparison and read "0", which also keeps NaN out of the integer cast.
    return std::to_string(static_cast<std::int64_t>(rupees > 0 ? rupees : 0));
}

namespace {

// A price the page may leave out (0): "--" then, like the other columns without a value.
std::string price_text(double price) {
    return std::isfinite(price) && price > 0.0 ? text_format::shortest(price) : "--";
}

// Uses the same test as price_text, so every price that reads "--" sorts as 0, below all real
// prices.
double price_key(double price) {
    return std::isfinite(price) && price > 0.0 ? price : 0.0;
}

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
            const auto place = day_range_place(row);
            // The place runs from 0 to 1 and is rounded to a whole percent: a low of 100, a high
            // of 110 and a price of 104 give 0.4, so "40%".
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
        // The relative volume, value and sector columns end here as empty text, since their cells
        // are made from a market_row. Callers who want those need the market_row version.
        default:
            return {};
    }
}

}  // namespace

std::string cell_text(const scan_row& row, std::string_view column) {
    return cell_text_at(row, column_of(column));
}

std::string symbol_tool_tip(const scan_row& row) {
    std::string tip = row.details.company;
    const std::string tags = status_tags::tool_tip(row.details.tags);
    if (!tags.empty()) {
        // The line break goes in just when there is a company name to separate from the tags, so
        // the tip never starts with an empty line.
        tip += (tip.empty() ? "" : "\n") + tags;
    }
    return tip;
}

std::optional<double> day_range_place(const scan_row& row) {
    const double low = row.details.low;
    const double high = row.details.high;
    const double current = row.current;
    // Missing prices come as 0 and are refused here. Demanding a high above the low also rules out
    // a day with a single price, which would divide by zero below.
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(current) || low <= 0.0 ||
        current <= 0.0 || !(high > low)) {
        return std::nullopt;
    }
    // The current price can lie outside the day's range as given. With 100 to 110 and a price of
    // 112 the quotient is 1.2, which is held at 1.
    return std::clamp((current - low) / (high - low), 0.0, 1.0);
}

// Takes the first entry with this code that has a name. An unknown code, or one listed without a
// name, is returned as it is, so the cell still tells sectors apart.
std::string sector_text(const scan_row& row, const std::vector<market_watch::sector_name>& names) {
    const std::string& code = row.details.sector;
    for (const market_watch::sector_name& s : names) {
        if (s.code == code && !s.name.empty()) {
            return s.name;
        }
    }
    return code;
}

// The status, badge and sector texts are kept in the row because sort_value hands out views of
// them; text made on the fly there would be gone before the comparison. The upper-case copies are
// made here once rather than on each use.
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

// A column gives the same kind of key for every row, be it integer, double or text, so two keys of
// one column can be compared by value. The keys for symbol, status, name, sector and tag are views
// into r and are valid just as long as it is unchanged.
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
            // Rounded as the cell shows it, so rows that read the same also tie: moves of 1.231
            // and 1.234 both sort as 1.23.
            return shown2(row.percent_move);
        case col_high:
            // A row without a 52-week high sorts as 0. The distance below does likewise, so there
            // a missing value ties with a distance of 0.00.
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
            // A missing ratio and one of 0 differ in the table, so the missing one gets -1 instead
            // of sharing the key 0.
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
        // The ranking filters let each row pass here, because a place in a ranking depends on the
        // other rows; the choice is made by the list functions further down.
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

// Gives each row that qualifies a key for the chosen ranking, sorts by it and returns at most
// limit pointers into the caller's rows. It does not handle top_opportunities, which has its own
// function, and returns an empty list for that and for any filter that is not a ranking.
std::vector<const market_row*> get_top_list(const std::vector<const market_row*>& rows,
                                            market_filter filter, double min_value,
                                            std::size_t limit) {
    struct candidate {
        const market_row* row;
        double key;  // higher first
    };
    std::vector<candidate> kept;
    for (const market_row* r : rows) {
        // The second test matters when min_value is 0: rows without value traded are still left
        // out.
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
                    // The sign is turned so that one descending sort serves every ranking: falls
                    // of 5% and 2% become 5 and 2, and the deeper fall comes first.
                    kept.push_back({r, -change});
                }
                break;
            case market_filter::most_active_value:
                kept.push_back({r, r->value});
                break;
            case market_filter::highest_rvol:
                // Rows without a ratio are left out here, whereas sorting the column keeps them at
                // its low end.
                if (r->rvol.ratio) {
                    kept.push_back({r, orderable(*r->rvol.ratio)});
                }
                break;
            default:
                break;
        }
    }
    // Stable, so rows with equal keys keep the order in which the caller passed them, and the list
    // does not shuffle between calls with the same input.
    std::stable_sort(kept.begin(), kept.end(),
                     [](const candidate& a, const candidate& b) { return a.key > b.key; });
    std::vector<const market_row*> out;
    for (std::size_t i = 0; i < kept.size() && i < limit; ++i) {
        out.push_back(kept[i].row);
    }
    return out;
}

bool row_passes(const market_row& r, const market_narrowing& narrowing) {
    // Compares sector codes. The market_row's own sector field holds the text for display and
    // would not match.
    if (!narrowing.sector.empty() && r.row.details.sector != narrowing.sector) {
        return false;
    }
    if (narrowing.min_rvol > 0.0) {
        // A non-finite ratio has to be caught before llround, whose result for it is unspecified.
        if (!r.rvol.ratio || !std::isfinite(*r.rvol.ratio)) {
            return false;
        }
        // Both sides are compared in whole tenths. With a minimum of 2.0 a ratio of 1.96 becomes
        // 20 and passes, while 1.94 becomes 19 and does not.
        return std::llround(*r.rvol.ratio * 10.0) >= std::llround(narrowing.min_rvol * 10.0);
    }
    return true;
}

// Any search text widens the view to all symbols, whatever the filter; without one the filter
// alone decides.
bool shows_all_symbols(std::string_view search_text, market_filter filter) {
    return !search_text.empty() || is_all_symbols_filter(filter);
}

// Ranks by score, then volume surge, then change, then volume, each step deciding just the ties of
// the one before. Of two rows scoring 80, the one with a surge comes first even if the other rose
// more. Rows without a positive cleaned volume are left out.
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
            // Change and volume are cleaned once and stored, so the comparison sees fixed values,
            // with NaN already replaced, however often the sort asks.
            kept.push_back({r, day_change(*r), volume});
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const candidate& a, const candidate& b) {
        if (a.row->score != b.row->score) {
            return a.row->score > b.row->score;
        }
        if (a.row->volume_surge != b.row->volume_surge) {
            // Reached just when the two flags differ, so a true value means that a has the surge
            // and b has not.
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

}  // namespace tickmere::dashboard

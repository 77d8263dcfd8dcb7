#pragma once
// The market table: the last successful scan's rows, searched, filtered, sorted and coloured.
// One model row per symbol, updated by symbol after each scan; a proxy filters and sorts them by
// typed keys.
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dashboard/table/row_colors.h"
#include "dashboard/table/tagged_table.h"
#include "engine/scan_row.h"
#include "engine/volume_profile.h"

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;

namespace tickmere {}

namespace tickmere::dashboard {

inline constexpr std::size_t MARKET_TABLE_COLUMN_COUNT = 23;

inline constexpr std::array<table_column, MARKET_TABLE_COLUMN_COUNT> market_columns = {{
    {"Rank", 105},
    {"Symbol", 95},
    {"Current", 105},
    {"Change %", 105},
    {"% Move", 105},
    {"Volume", 105},
    {"Vol Change", 105},
    {"Status", 130},
    {"52W High", 95},
    {"Distance %", 95},
    {"Breakout", 125},
    {"Score", 105},
    {"Signal", 115},
    // Optional: hidden until chosen from the heading's menu.
    {"RVol", 80},
    {"Value", 95},
    {"Name", 190},
    {"Sector", 150},
    {"LDCP", 85},
    {"Open", 85},
    {"Day High", 85},
    {"Day Low", 85},
    {"Day Range", 100},
    {"Tag", 60},
}};

// The columns a user may show or hide, in the heading menu's order; the others always show.
inline constexpr std::array<std::string_view, 10> optional_market_columns = {
    "RVol", "Value", "Name", "Sector", "LDCP", "Open", "Day High", "Day Low", "Day Range", "Tag"};

// The filters of the drop-down and the counter buttons, in the drop-down's order; all is the
// default. Each travels as itself (the drop-down's item data); its name is only shown.
enum class market_filter : std::uint8_t {
    all,
    top_opportunities,
    new_entry,
    up,
    down,
    recovery,
    volume_surge,
    week52_breakout,
    near_high,
    no_data,
    strong_watch,
    watch,
    weak,
    // What the Hidden Gems counter counts and its click shows: the Strong Watch and Watch rows
    // of the whole market.
    hidden_gems,
    // Rankings over the whole market, after the filters above.
    top_gainers,
    top_losers,
    most_active_value,
    highest_rvol,
};

struct market_filter_name {
    market_filter filter;
    std::string_view name;
};

inline constexpr std::array<market_filter_name, 18> market_filters = {{
    {market_filter::all, "All"},
    {market_filter::top_opportunities, "Top 10 Opportunities"},
    {market_filter::new_entry, "NEW"},
    {market_filter::up, "UP"},
    {market_filter::down, "DOWN"},
    {market_filter::recovery, "Recovery"},
    {market_filter::volume_surge, "Volume Surge"},
    {market_filter::week52_breakout, "52W Breakout"},
    {market_filter::near_high, "Near 52W High"},
    {market_filter::no_data, "No 52W Data"},
    {market_filter::strong_watch, "Strong Watch"},
    {market_filter::watch, "Watch"},
    {market_filter::weak, "Weak"},
    {market_filter::hidden_gems, "Hidden Gems"},
    {market_filter::top_gainers, "Top Gainers"},
    {market_filter::top_losers, "Top Losers"},
    {market_filter::most_active_value, "Most Active by Value"},
    {market_filter::highest_rvol, "Highest RVol"},
}};

// How many symbols a top list shows.
inline constexpr std::size_t TOP_LIST_LIMIT = 20;

// Whether the filter is a ranking that orders its rows itself (the opportunities and the top
// lists) rather than a condition under the chosen sort.
bool is_ranking_filter(market_filter filter);

inline constexpr std::size_t TOP_OPPORTUNITIES_LIMIT = 10;

// --- the rules, free of widgets ---

// A cell's text: the row's value under the column key in its row form (numbers shortest).
std::string cell_text(const scan_row& row, std::string_view column);

// Rupees traded: the page's value column, or else current x volume (0 when either is not a
// positive number).
double value_traded(const scan_row& row);
// "1.25B", "245.3M", "12.5K", "950"; "0" for nothing traded.
std::string value_text(double rupees);

// How a row's RVol is found (the volume profile's reading); none gives every row "—".
using rvol_lookup = std::function<volume_profile::rvol_reading(const scan_row&)>;
// The Symbol cell's tool tip in both tables: the company name, then what each status tag means,
// one a line; "" when the page gave neither.
std::string symbol_tool_tip(const scan_row& row);

// Where the current price stands in the day's range, from 0 at the low to 1 at the high (a price
// outside the range the page gives is held to its end); none without a range (a high not above
// the low, or a missing price).
std::optional<double> day_range_place(const scan_row& row);

// The Sector column's text: the sector's name from the page's own list, else its code.
std::string sector_text(const scan_row& row, const std::vector<market_watch::sector_name>& names);

// One row of the market table: a scan row with what sorting and colouring read of it.
struct market_row {
    std::string identity;  // the upper-case symbol
    scan_row row;
    volume_profile::rvol_reading rvol;
    double value = 0.0;         // value_traded(row)
    std::string status;         // status_text(row), the Status column's key
    std::string upper_company;  // the company name in upper case, for the search
    std::string sector;         // sector_text(row, the scan's sector list)
    std::string badge;          // the status tags as the Symbol cell's badge shows them
    row_tag tag = row_tag::weak;
    bool top = false;  // among the Top rows of its scan
    // The cells' texts, made when the row is first shown.
    mutable std::vector<QString> cells;
};
market_row make_market_row(const scan_row& row, bool top,
                           const volume_profile::rvol_reading& rvol = {}, std::string sector = {});

// The sort key of a column (an index into market_columns, or a column key), as the cell shows
// it: whole numbers (volumes and their changes by size, not sign), decimals at the precision
// shown ("--" is 0), and the other columns' texts by character code.
sort_key sort_value(const market_row& row, int column);
sort_key sort_value(const market_row& row, std::string_view column);

// Whether a row passes a filter (top_opportunities is a ranking: see get_top_opportunities).
bool row_matches_filter(const scan_row& row, market_filter filter);

// Whether the rows considered are all symbols (when searching, or for the 52-week and
// opportunity filters) rather than the Top rows. search_text is already trimmed and upper-cased.
bool shows_all_symbols(std::string_view search_text, market_filter filter);

// Rows with volume, best first by (score, surge, day's change, volume); stable.
std::vector<const scan_row*> get_top_opportunities(const std::vector<const scan_row*>& rows,
                                                   std::size_t limit = TOP_OPPORTUNITIES_LIMIT);

// A top list's rows over the whole market, best first, at most limit: those with a value traded
// of at least min_value; gainers need a rise, losers a fall, RVol a ratio. Stable on ties.
std::vector<const market_row*> get_top_list(const std::vector<const market_row*>& rows,
                                            market_filter filter, double min_value,
                                            std::size_t limit = TOP_LIST_LIMIT);

// The conditions beside the drop-down's filter: one sector (its code as the rows carry it; ""
// for every sector) and a least RVol (0 for none). Like the search, either one looks at every
// symbol, not only the Top rows: an unusual or a sector's symbol is rarely among the most traded.
struct market_narrowing {
    std::string sector;
    double min_rvol = 0.0;
    bool any() const { return !sector.empty() || min_rvol > 0.0; }
    bool operator==(const market_narrowing&) const = default;
};

// Whether a row meets them. RVol is compared as its cell shows it (one decimal), so a row
// showing "2.0×" passes "RVol ≥ 2.0"; a row without a ratio passes only when no RVol is asked.
bool row_passes(const market_row& row, const market_narrowing& narrowing);

// --- the Qt side ---

// Every symbol of the last scan, one row per upper-case symbol, in the order first seen.
class market_table_model : public tagged_table_model {
    Q_OBJECT
  public:
    explicit market_table_model(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QString cell_at(int row, int column) const override;
    std::string_view background_at(int row) const override;
    sort_key sort_value_at(int row, int column) const override;
    std::int64_t tie_order(int row) const override;  // the rank
    const std::string& identity_at(int row) const override;
    // The Symbol and Tag cells': the company name and its tags; the Day Range cell's: the low,
    // the high and the price; every other cell's: what the row's RVol rests on.
    QString tool_tip_at(int row, int column) const override;
    // The Symbol cell's: its status tags.
    QString badge_at(int row, int column) const override;

    // Updates the rows by symbol to the scan's: gone symbols removed, changed rows announced,
    // new ones appended.
    void show_scan(const scan_outcome& scan);
    const market_row& row(int r) const { return rows_[static_cast<std::size_t>(r)]; }
    void set_rvol(rvol_lookup lookup) { rvol_ = std::move(lookup); }

  private:
    std::vector<market_row> rows_;
    rvol_lookup rvol_;
};

// The rows the search and filter let through, in the sort order or, for the opportunity filter,
// in opportunity order.
class market_table_proxy : public tagged_sort_proxy {
    Q_OBJECT
  public:
    explicit market_table_proxy(market_table_model* table, QObject* parent = nullptr);

    // search is trimmed and upper-cased and matches a symbol or a company name; opportunities are
    // the opportunity filter's symbols in their order (unused by other filters).
    void show(const std::string& search, market_filter filter,
              std::vector<std::string> opportunities, const sort_state& order);
    market_table_model* market_model() const { return table_; }
    // Takes effect at the next show().
    void set_narrowing(market_narrowing narrowing);
    const market_narrowing& narrowing() const { return narrowing_; }

  protected:
    bool filterAcceptsRow(int source_row, const QModelIndex& source_parent) const override;
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    market_table_model* table_;
    std::string search_;
    market_filter filter_ = market_filter::all;
    market_narrowing narrowing_;
    bool narrowing_changed_ = false;
    std::unordered_map<std::string, std::size_t> opportunity_place_;
};

// Creates the view named "table" inside table_frame (a layout is added when the frame has
// none), fills filter_box with the filter names (default "All") and redisplays on every change
// of the search text or filter and on every choice in the drop-down. Tells after each display how
// many rows it shows of how many, and whether a search or filter narrowed them (the status
// line's "Showing {shown} of {source}").
class market_table : public QObject {
    Q_OBJECT
  public:
    market_table(QWidget* table_frame, QLineEdit* search_entry, QComboBox* filter_box,
                 const scan_outcome& last_scan, QObject* parent = nullptr);

    // Brings the table to the last scan's rows, the search text, the filter and the sort state.
    // Rows change by symbol, so the selection and the current cell stay on their symbols.
    void display_rows();
    // Heading click: the same column flips the direction, another column sorts it ascending.
    void sort_table_by(std::string_view column);
    // Chooses a filter in the drop-down and redisplays (the counter buttons use this).
    void apply_filter(market_filter filter);
    market_filter current_filter() const;
    void clear_table();
    // The top lists leave out symbols with less value traded than this (rupees; 0 for none).
    void set_top_list_min_value(double rupees) { top_list_min_value_ = rupees; }

    // The Sector and RVol boxes beside the Filter box. The sector box lists "All Sectors" and
    // then the sectors the last scan's rows carry, by the page's names (else their codes), in
    // name order; the RVol box's lowest value means any RVol. Both redisplay on every change.
    void add_narrowing(QComboBox* sector_box, QDoubleSpinBox* rvol_box);
    // Chooses a sector by code in the Sector box ("" for all) and redisplays.
    void set_sector(const std::string& code);
    market_narrowing narrowing() const;

    // The symbol of the first selected row, "" without a selection.
    QString selected_symbol() const;

    // Shows these optional columns (optional_market_columns keys; others are ignored) and
    // hides the rest of them. The heading's right-click menu changes them too.
    void show_optional_columns(const std::vector<std::string>& columns);
    std::vector<std::string> shown_optional_columns() const;
    // Places the columns in this order (column keys, left to right) as the user dragged them;
    // unknown keys are ignored and the columns not named follow in their own order.
    void set_column_order(const std::vector<std::string>& columns);
    // Every column's key, left to right as shown (hidden ones too).
    std::vector<std::string> column_order() const;

    tagged_table_view* view() const { return view_; }
    // The rows as shown, and the table of every symbol behind them.
    market_table_proxy* model() const { return proxy_; }
    market_table_model* table_model() const { return proxy_->market_model(); }
    const std::string& sort_column() const { return sort_.column; }
    bool sort_reverse() const { return sort_.reverse; }

  signals:
    // A left double-click on the table; the My Stocks monitor adds selected_symbol().
    void row_double_clicked();
    // A choice in the heading's menu; the list is shown_optional_columns().
    void optional_columns_chosen();
    // A heading dragged to another place; the order is column_order().
    void column_order_changed();
    void rows_shown(qulonglong shown, qulonglong source, bool narrowed);

  private:
    // The parts of the constructor: the heading's drag and right-click menu, the filter names.
    void add_heading_menu();
    void fill_filter_box();
    void update_sector_box();

    const scan_outcome& last_scan_;
    QLineEdit* search_entry_;
    QComboBox* filter_box_;
    QComboBox* sector_box_ = nullptr;
    QDoubleSpinBox* rvol_box_ = nullptr;
    market_table_proxy* proxy_;
    tagged_table_view* view_;
    sort_state sort_{"Rank", false};
    double top_list_min_value_ = 0.0;
};

}  // namespace tickmere::dashboard

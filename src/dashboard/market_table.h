#pragma once
// The market table: the last successful scan's rows, searched, filtered, sorted and coloured.
// The whole table is rebuilt by display_rows() with one model reset; no per-cell widgets.
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dashboard/row_colors.h"
#include "dashboard/tagged_table.h"
#include "engine/scan_row.h"

class QComboBox;
class QLineEdit;

namespace tickmere {}

namespace tickmere::dashboard {

inline constexpr std::size_t MARKET_TABLE_COLUMN_COUNT = 13;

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
}};

// In the drop-down's order; "All" is the default. "Hidden Gems" is what the Hidden Gems counter
// counts and its click shows: the Strong Watch and Watch rows of the whole market.
inline constexpr std::array<std::string_view, 14> market_filters = {
    "All",           "Top 10 Opportunities",
    "NEW",           "UP",
    "DOWN",          "Recovery",
    "Volume Surge",  "52W Breakout",
    "Near 52W High", "No 52W Data",
    "Strong Watch",  "Watch",
    "Weak",          "Hidden Gems"};

inline constexpr std::string_view HIDDEN_GEMS_FILTER = "Hidden Gems";

inline constexpr std::string_view TOP_OPPORTUNITIES_FILTER = "Top 10 Opportunities";
inline constexpr std::size_t TOP_OPPORTUNITIES_LIMIT = 10;

// --- the rules, free of widgets ---

// A cell's text: the row's value under the column key in its row form (numbers shortest).
std::string cell_text(const scan_row& row, std::string_view column);

// Whole-number columns compare as integers, price-like columns as decimals, the rest as text
// by character code. Unreadable numbers sort as 0.
sort_key sort_value(const scan_row& row, std::string_view column);

// Whether a row passes a filter; "" and unknown names pass every row.
bool row_matches_filter(const scan_row& row, std::string_view selected_filter);

// All symbols (rank order) when searching or for the 52-week and opportunity filters,
// otherwise the Top rows. search_text is already trimmed and upper-cased.
std::vector<const scan_row*> get_display_source_rows(std::string_view search_text,
                                                     std::string_view selected_filter,
                                                     const row_map& all_market_rows,
                                                     const std::vector<scan_row>& latest_rows);

// Rows with volume, best first by (score, surge, day's change, volume); stable.
std::vector<const scan_row*> get_top_opportunities(const std::vector<const scan_row*>& rows,
                                                   std::size_t limit = TOP_OPPORTUNITIES_LIMIT);

// Sorts stably by sort_value; a descending sort keeps equal rows in their earlier order.
void sort_rows(std::vector<const scan_row*>& rows, std::string_view column, bool reverse);

// --- the Qt side ---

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

    // Rebuilds the table from the last scan's rows, the search text, the filter and the sort state.
    void display_rows();
    // Heading click: the same column flips the direction, another column sorts it ascending.
    void sort_table_by(std::string_view column);
    // Chooses a filter in the drop-down and redisplays (the counter buttons use this).
    void apply_filter(const QString& filter);
    void clear_table();

    // The symbol of the first selected row, "" without a selection.
    QString selected_symbol() const;

    tagged_table_view* view() const { return view_; }
    tagged_table_model* model() const { return view_->tagged_model(); }
    const std::string& sort_column() const { return sort_.column; }
    bool sort_reverse() const { return sort_.reverse; }

  signals:
    // A left double-click on the table; the My Stocks monitor adds selected_symbol().
    void row_double_clicked();
    void rows_shown(qulonglong shown, qulonglong source, bool narrowed);

  private:
    const scan_outcome& last_scan_;
    QLineEdit* search_entry_;
    QComboBox* filter_box_;
    tagged_table_view* view_;
    sort_state sort_{"Rank", false};
};

}  // namespace tickmere::dashboard

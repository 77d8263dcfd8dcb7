#pragma once
// The My Stocks monitor: up to ten symbols of the user's own, kept in the list file, shown with
// the last scan's values in a small table coloured like the market table.
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "dashboard/row_colors.h"
#include "dashboard/tagged_table.h"
#include "engine/scan_row.h"
#include "scanner/breakout_52week_types.h"

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace tickmere {
class week52_highs;
}

namespace tickmere::dashboard {

class market_table;

inline constexpr std::size_t MY_TABLE_COLUMN_COUNT = 9;

inline constexpr std::array<table_column, MY_TABLE_COLUMN_COUNT> my_columns = {{
    {"Symbol", 75},
    {"Current", 90},
    {"Change %", 90},
    {"Rank", 90},
    {"52W High", 85},
    {"Distance %", 85},
    {"Breakout", 95},
    {"Status", 125},
    {"Signal", 90},
}};

inline constexpr std::string_view MY_STOCKS_TITLE = "⭐ My Stocks Monitor (Max 10)";
inline constexpr std::string_view MY_STOCKS_HINT =
    "Double-click Top 100 row to add. Double-click My Stocks row to remove.";
inline constexpr std::string_view NOT_FOUND_TAG = "not_found";
// Rank key of a symbol the last scan did not list, so it sorts after every ranked one.
inline constexpr std::int64_t NOT_FOUND_RANK_KEY = 10000;

// The row tag of a followed symbol; empty ("not_found") when the last scan did not list it.
using my_stock_tag = std::optional<row_tag>;

// One table row: the followed symbol (its identity; "" for the placeholder), the nine cells in
// my_columns order, the row tag and the numbers its sort keys are.
struct my_stock_item {
    std::string identity;
    std::array<std::string, MY_TABLE_COLUMN_COUNT> cells;
    my_stock_tag tag;
    std::int64_t rank = NOT_FOUND_RANK_KEY;  // the listed rank
    double current = 0.0;                    // 0 when not listed
    double change_percent = 0.0;
    std::string symbol_tip;  // the Symbol cell's tool tip (symbol_tool_tip)
    std::string badge;       // the status tags the Symbol cell shows as a badge
    // The cell under a column name; "" for a name that is not a column.
    const std::string& cell(std::string_view column) const;
    bool operator==(const my_stock_item&) const = default;
};

// Empty without a row, otherwise the market table's tag of the row.
my_stock_tag get_my_stock_tag(const scan_row* row);
// "not_found" for an empty tag, otherwise the market table's tag name.
std::string_view my_tag_name(my_stock_tag tag);
// Background of a tag: the market table's colours, and "#F5F5F5" for "not_found".
std::string_view my_tag_background(my_stock_tag tag);

// The row of a followed symbol: the scan row's cells as the market table shows them when the
// last scan listed it, otherwise "Not Found" with the stored 52-week high (or "--").
my_stock_item build_my_stock_item(const std::string& symbol, const row_map& all_market_rows,
                                  const breakout_52week::week52_map& week52_map);
// The one row shown for an empty list.
my_stock_item my_placeholder_item();

// Current and Change % as numbers ("--" is 0), Rank as a whole number ("--" is
// NOT_FOUND_RANK_KEY), every other column as its text by code point.
sort_key my_sort_value(const my_stock_item& item, std::string_view column);
sort_key my_sort_value(const my_stock_item& item, int column);

// The followed symbols in list order (or the placeholder); sorted by a tagged_sort_proxy, whose
// equal keys keep list order.
class my_stocks_model : public tagged_table_model {
    Q_OBJECT
  public:
    explicit my_stocks_model(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QString cell_at(int row, int column) const override;
    std::string_view background_at(int row) const override;
    sort_key sort_value_at(int row, int column) const override;
    std::int64_t tie_order(int row) const override;  // the place in the list
    const std::string& identity_at(int row) const override;
    QString tool_tip_at(int row, int column) const override;
    QString badge_at(int row, int column) const override;

    // Updates the rows by symbol; items are in list order.
    void show_items(std::vector<my_stock_item> items);
    const my_stock_item& item(int row) const { return items_[static_cast<std::size_t>(row)]; }

  private:
    std::vector<my_stock_item> items_;
};

// Builds the panel "my_panel" inside holder (a layout is added when the holder has none), reads
// the list file and wires the entry, buttons, headings and double-clicks. The table shows the
// last scan and the 52-week highs, read on every update_my_stocks_panel().
class my_stocks_monitor : public QObject {
    Q_OBJECT
  public:
    my_stocks_monitor(QWidget* holder, const scan_outcome& last_scan, const week52_highs& highs,
                      std::filesystem::path file, QObject* parent = nullptr);
    // The same with the per-user list file.
    my_stocks_monitor(QWidget* holder, const scan_outcome& last_scan, const week52_highs& highs,
                      QObject* parent = nullptr);

    // Reads the list from the file (cleaned, at most ten); the file itself is not touched.
    void load_my_stocks();
    // Writes the whole list; a failure prints its console line and the change stays in memory.
    // False when the file could not be written; the status line then says so in red, naming
    // the symbol whose change was not kept.
    bool save_my_stocks(const std::string& symbol);

    // Without a symbol the entry's text is taken.
    void add_my_stock(std::optional<QString> symbol = std::nullopt);
    // Without a symbol the table's first selected row is taken.
    void remove_my_stock(std::optional<QString> symbol = std::nullopt);
    void add_selected_from_main_table(const market_table& table);
    void remove_selected_from_my_table();
    // A double-click on the main table adds its selected symbol from now on.
    void connect_main_table(const market_table& table);

    void update_my_stocks_panel();
    // Heading click: the same column flips the direction, another one sorts it ascending.
    void sort_my_stocks_by(std::string_view column);

    const std::vector<std::string>& list() const { return my_stocks_; }
    const std::filesystem::path& file() const { return file_; }
    const std::string& sort_column() const { return sort_.column; }
    bool sort_reverse() const { return sort_.reverse; }
    // The shown rows, in their sorted order.
    std::vector<my_stock_item> items() const;

    QGroupBox* panel() const { return panel_; }
    QLineEdit* entry() const { return entry_; }
    QLabel* status() const { return status_; }
    QPushButton* add_button() const { return add_button_; }
    QPushButton* remove_button() const { return remove_button_; }
    tagged_table_view* view() const { return view_; }
    // The rows as shown, and the list's table behind them.
    tagged_sort_proxy* model() const { return view_->proxy(); }
    my_stocks_model* table_model() const { return table_; }

  private:
    void build(QWidget* holder);
    void show_items(std::vector<my_stock_item> items);
    void set_status(const QString& text, const char* colour);

    const scan_outcome& last_scan_;
    const week52_highs& highs_;
    std::filesystem::path file_;
    std::vector<std::string> my_stocks_;
    sort_state sort_{"Symbol", false};
    my_stocks_model* table_ = nullptr;

    QGroupBox* panel_ = nullptr;
    QLineEdit* entry_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* add_button_ = nullptr;
    QPushButton* remove_button_ = nullptr;
    tagged_table_view* view_ = nullptr;
};

}  // namespace tickmere::dashboard

#pragma once
// What the market table and the My Stocks table share: a model of text cells with one background
// per row, the view with its wheel, double-click, column fit, elision and sort indicator, the
// stable two-way sort and the heading-click toggle.
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

class QMouseEvent;
class QWheelEvent;

namespace tickmere::dashboard {

struct table_column {
    std::string_view key;  // also the heading text
    int width;             // pixels, before the columns are fitted to the view
};

// The index of the column with this key, -1 for none.
int column_index(std::span<const table_column> columns, std::string_view key);

// Whole numbers, decimals or text by character code; what both tables sort by.
using sort_key = std::variant<std::int64_t, double, std::string>;

// Sorts by key_of(item); stable in both directions, so equal keys keep their earlier order also
// when descending.
template <class T, class KeyOf>
void stable_sort_by(std::vector<T>& items, KeyOf key_of, bool reverse) {
    std::vector<std::pair<sort_key, std::size_t>> keyed;
    keyed.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        keyed.emplace_back(key_of(items[i]), i);
    }
    if (reverse) {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return b.first < a.first; });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (const auto& k : keyed) {
        sorted.push_back(std::move(items[k.second]));
    }
    items = std::move(sorted);
}

// A table's sort column and direction, kept for the life of the window.
struct sort_state {
    std::string column;
    bool reverse = false;
    // Heading click: the same column flips the direction, another column sorts ascending.
    void click(std::string_view clicked);
};

// One shown row: its cells in column order and its background colour ("#RRGGBB").
struct tagged_row {
    std::vector<QString> cells;
    std::string_view background;
};

// Cells centred, black on the row's background; reset whole on every display.
class tagged_table_model : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit tagged_table_model(std::span<const table_column> columns, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    void set_rows(std::vector<tagged_row> rows);
    const std::vector<tagged_row>& rows() const { return rows_; }
    std::span<const table_column> columns() const { return columns_; }

  private:
    std::span<const table_column> columns_;
    std::vector<tagged_row> rows_;
};

// Draws a cell elided at the chosen end and gives an elided cell its whole text as tool tip.
class tagged_cell_delegate : public QStyledItemDelegate {
    Q_OBJECT
  public:
    explicit tagged_cell_delegate(Qt::TextElideMode mode, QObject* parent = nullptr);

    Qt::TextElideMode elide_mode() const { return mode_; }
    // The cell's whole text when the view draws it cut, otherwise "".
    QString elided_tool_tip(const QAbstractItemView* view, const QModelIndex& index) const;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

  protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

  private:
    Qt::TextElideMode mode_;
};

enum class column_fit { shrink_only, fill };

// The column widths for a view room pixels wide. shrink_only keeps the given widths where they
// fit; fill stretches them in proportion to the room. Short of room, each column keeps what its
// text needs (needed) and gives up its spare width in proportion; only when the needs alone do
// not fit are they shrunk in proportion. A kept column (kept[i]) is at least as wide as its text
// and, while the room holds the kept columns' needs, keeps them whole while the others shrink.
// The widths always sum to room when they change.
std::vector<int> fitted_widths(const std::vector<int>& given, const std::vector<int>& needed,
                               int room, column_fit fit, const std::vector<bool>& kept = {});

// The view of both tables: whole rows selected, no editing, no grid, no row numbers, centred
// clickable headings, columns fitted to the width, wheel notches scroll whole rows (delta / 120,
// negated, toward zero) and a left double-click anywhere on it is reported.
class tagged_table_view : public QTableView {
    Q_OBJECT
  public:
    tagged_table_view(tagged_table_model* model, column_fit fit, int hint_rows,
                      QWidget* parent = nullptr);

    QSize sizeHint() const override;  // asks for hint_rows rows
    tagged_table_model* tagged_model() const { return model_; }

    // This column's movement statuses keep their word and newest ranks when cut (trail_cell.h).
    void elide_left(std::string_view column);
    // This column keeps its whole text when the view is short of room (a symbol, a price).
    void keep_whole(std::string_view column);
    // Qt's indicator on the sorted heading; an unknown column shows none.
    void show_sort(std::string_view column, bool reverse);
    // The first selected row, -1 without a selection.
    int first_selected_row() const;
    // Sets the column widths from the given ones and the view's present width.
    void fit_columns();

  signals:
    void left_double_clicked();
    void heading_clicked(std::string_view column);

  protected:
    bool viewportEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    int heading_need(int column) const;
    int cell_need(int column) const;

    tagged_table_model* model_;
    column_fit fit_;
    int hint_rows_;
    tagged_cell_delegate* left_delegate_;
    std::vector<bool> kept_;
    // Measured text widths in advance_font_, so a redisplay measures only new texts.
    mutable QHash<QString, int> advances_;
    mutable QFont advance_font_;
};

}  // namespace tickmere::dashboard

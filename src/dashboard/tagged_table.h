#pragma once
// What the market table and the My Stocks table share: the model base with its roles and its
// update by row identity, the stable two-way sorting proxy, the view with its wheel,
// double-click, column fit, elision and sort indicator, and the heading-click toggle.
#include <QAbstractTableModel>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QSortFilterProxyModel>
#include <QString>
#include <QStyledItemDelegate>
#include <QTableView>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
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

// Whole numbers, decimals or text compared by character code (std::string_view compares its
// bytes unsigned, which for UTF-8 is code point order); what both tables sort by. A text key
// views the row's own text, so keys cost nothing to make while a table sorts.
using sort_key = std::variant<std::int64_t, double, std::string_view>;

// The roles beside Qt's: the typed sort key of a cell, the identity (upper-case symbol, ""
// for a placeholder) of its row, and the status tags a cell shows as a badge after its text.
enum table_role : int { sort_role = Qt::UserRole + 1, identity_role, badge_role };

// A table's sort column and direction, kept for the life of the window.
struct sort_state {
    std::string column;
    bool reverse = false;
    // Heading click: the same column flips the direction, another column sorts ascending.
    void click(std::string_view clicked);
};

// The model of one table: one row per identity, cells centred, black on the row's background.
// A subclass keeps its own typed rows and gives their texts, keys and identities; it updates by
// identity (update_by_identity), never by a reset, so views keep selection and current cell.
class tagged_table_model : public QAbstractTableModel {
    Q_OBJECT
  public:
    explicit tagged_table_model(std::span<const table_column> columns, QObject* parent = nullptr);

    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    std::span<const table_column> columns() const { return columns_; }

    virtual QString cell_at(int row, int column) const = 0;
    virtual std::string_view background_at(int row) const = 0;
    virtual sort_key sort_value_at(int row, int column) const = 0;
    // Rows with equal keys keep this order in both directions.
    virtual std::int64_t tie_order(int row) const = 0;
    virtual const std::string& identity_at(int row) const = 0;
    // A cell's own tool tip, plain text; "" for none (a cut cell still shows its whole text).
    virtual QString tool_tip_at(int /*row*/, int /*column*/) const { return {}; }
    // The badge drawn after a cell's text ("XD"); "" for none.
    virtual QString badge_at(int /*row*/, int /*column*/) const { return {}; }

  protected:
    // Brings rows to the next ones, named by identity in their order: rows whose identity is gone
    // are removed, kept rows that differ (same(row, j) false) become make(j), one dataChanged per
    // run of them, and new identities are appended in order. A repeated identity counts once.
    template <class Entry, class Same, class Make>
    void update_by_identity(std::vector<Entry>& rows, const std::vector<std::string>& next,
                            Same same, Make make);

  private:
    std::span<const table_column> columns_;
};

template <class Entry, class Same, class Make>
void tagged_table_model::update_by_identity(std::vector<Entry>& rows,
                                            const std::vector<std::string>& next, Same same,
                                            Make make) {
    std::unordered_map<std::string_view, std::size_t> next_at;
    next_at.reserve(next.size());
    for (std::size_t j = 0; j < next.size(); ++j) {
        next_at.try_emplace(next[j], j);
    }
    const auto gone = [&](const Entry& e) { return !next_at.contains(e.identity); };
    // From the end, so the rows before a removed run keep their places.
    for (auto i = static_cast<int>(rows.size()) - 1; i >= 0;) {
        if (!gone(rows[static_cast<std::size_t>(i)])) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && gone(rows[static_cast<std::size_t>(first - 1)])) {
            --first;
        }
        beginRemoveRows(QModelIndex(), first, i);
        rows.erase(rows.begin() + first, rows.begin() + i + 1);
        endRemoveRows();
        i = first - 1;
    }
    // Each run is announced as soon as it is written: a sorting proxy places the changed rows
    // among the others, which must still hold the keys it last saw.
    std::vector<bool> taken(next.size(), false);
    int run = -1;
    const auto announce = [&](int end) {
        if (run >= 0) {
            emit dataChanged(index(run, 0), index(end - 1, columnCount() - 1));
            run = -1;
        }
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::size_t j = next_at.at(rows[i].identity);
        taken[j] = true;
        if (same(rows[i], j)) {
            announce(static_cast<int>(i));
            continue;
        }
        rows[i] = make(j);
        run = run < 0 ? static_cast<int>(i) : run;
    }
    announce(static_cast<int>(rows.size()));
    std::vector<std::size_t> fresh;
    for (std::size_t j = 0; j < next.size(); ++j) {
        if (!taken[j] && next_at.at(next[j]) == j) {
            fresh.push_back(j);
        }
    }
    if (fresh.empty()) {
        return;
    }
    const auto at = static_cast<int>(rows.size());
    beginInsertRows(QModelIndex(), at, at + static_cast<int>(fresh.size()) - 1);
    for (std::size_t j : fresh) {
        rows.push_back(make(j));
    }
    endInsertRows();
}

// Sorts a table's rows by the typed key of a column, stable in both directions (rows with equal
// keys keep their tie order, also when descending). Subclasses add filters.
class tagged_sort_proxy : public QSortFilterProxyModel {
    Q_OBJECT
  public:
    explicit tagged_sort_proxy(tagged_table_model* table, QObject* parent = nullptr);

    tagged_table_model* table() const { return table_; }
    // Sorts by the column with this key; an unknown key sorts by the first column.
    void sort_by(std::string_view column, bool reverse);
    // The table's row shown at this place, -1 for none.
    int table_row(int shown_row) const;

  protected:
    bool lessThan(const QModelIndex& left, const QModelIndex& right) const override;

  private:
    tagged_table_model* table_;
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
    // Shows the proxy's rows of its table.
    tagged_table_view(tagged_sort_proxy* proxy, column_fit fit, int hint_rows,
                      QWidget* parent = nullptr);

    QSize sizeHint() const override;  // asks for hint_rows rows
    tagged_sort_proxy* proxy() const { return proxy_; }

    // This column's movement statuses keep their word and newest ranks when cut (trail_cell.h).
    void elide_left(std::string_view column);
    // This column keeps its whole text when the view is short of room (a symbol, a price).
    void keep_whole(std::string_view column);
    // This column's cells draw their badge (badge_role) after their text (badge_cell.h).
    void show_badges(std::string_view column);
    // Short of room, this column (a long name) asks only for its heading's width, so it gives
    // way before the numbers do; a cut text still offers itself whole as the tool tip.
    void give_way(std::string_view column);
    // Qt's indicator on the sorted heading; an unknown column shows none.
    void show_sort(std::string_view column, bool reverse);
    // The first selected row, -1 without a selection.
    int first_selected_row() const;
    // Sets the column widths from the given ones and the view's present width.
    void fit_columns();
    // Runs a change of the rows; a view scrolled down keeps the row that was at its top there,
    // so the symbols the user scrolled to stay in sight while their ranks move.
    void keep_top_row(const std::function<void()>& change);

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

    tagged_sort_proxy* proxy_;
    tagged_table_model* model_;
    column_fit fit_;
    int hint_rows_;
    tagged_cell_delegate* left_delegate_;
    std::vector<bool> kept_;
    std::vector<bool> giving_way_;
    // Measured text widths in advance_font_, so a redisplay measures only new texts.
    mutable QHash<QString, int> advances_;
    mutable QFont advance_font_;
};

}  // namespace tickmere::dashboard

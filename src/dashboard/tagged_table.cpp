/*
 * Provides a read-only table: a model serving rows of text, a delegate that cuts cells and offers
 * the whole text as a tool tip, and a view that fits columns and scrolls by rows. Rows enter
 * through set_rows and reach the screen through data and the delegate. Clicks leave as signals;
 * the owner sorts, sets the rows again and calls show_sort. The model keeps only a span over its
 * columns, so the array behind it must outlive the model.
 */
#include "dashboard/tagged_table.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QWheelEvent>

#include "dashboard/row_colors.h"

namespace tickmere::dashboard {

// Linear search, so the first of two equal keys wins. Callers must expect -1: elide_left ignores
// it, while show_sort passes it on as Qt's "no section".
int column_index(std::span<const table_column> columns, std::string_view key) {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

void sort_state::click(std::string_view clicked) {
    if (clicked == column) {
        reverse = !reverse;
    } else {
        column = std::string(clicked);
        reverse = false;
    }
}

// --- model ---

tagged_table_model::tagged_table_model(std::span<const table_column> columns, QObject* parent)
    : QAbstractTableModel(parent), columns_(columns) {}

int tagged_table_model::rowCount(const QModelIndex& parent) const {
    // A flat table: Qt also asks for the children of a cell, and a cell has none.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int tagged_table_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant tagged_table_model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
        index.column() >= static_cast<int>(columns_.size())) {
        return {};
    }
    const tagged_row& r = rows_[static_cast<std::size_t>(index.row())];
    const auto column = static_cast<std::size_t>(index.column());
    // A row may hold fewer cells than there are columns; the rest count as empty text and still
    // get the row's background.
    const QString text = column < r.cells.size() ? r.cells[column] : QString();
    return tagged_cell_data(role, text, r.background);
}

QVariant tagged_table_model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size())) {
        return {};
    }
    const std::string_view key = columns_[static_cast<std::size_t>(section)].key;
    // The length goes along because a string_view need not end in a zero byte.
    return heading_data(role, QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
}

void tagged_table_model::set_rows(std::vector<tagged_row> rows) {
    // The rows may change only between the begin and end calls, so that views drop their old
    // indexes. A reset also clears the selection and the current cell.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// --- cells ---

tagged_cell_delegate::tagged_cell_delegate(Qt::TextElideMode mode, QObject* parent)
    : QStyledItemDelegate(parent), mode_(mode) {}

void tagged_cell_delegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Qt's paint calls this virtual method on its own copy of the option, so the mode set here
    // replaces the view's for the cells this delegate draws.
    option->textElideMode = mode_;
}

// Nothing is remembered from painting: the option is rebuilt from the view's font, cell rectangle
// and style, and the text is measured again. The text is still whole here, also for
// trail_cell_delegate, which shortens it only in paint.
QString tagged_cell_delegate::elided_tool_tip(const QAbstractItemView* view,
                                              const QModelIndex& index) const {
    if (view == nullptr || !index.isValid()) {
        return {};
    }
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.font = view->font();
    option.fontMetrics = view->fontMetrics();
    option.rect = view->visualRect(index);
    option.features |= QStyleOptionViewItem::HasDisplay;
    initStyleOption(&option, index);
    const QStyle* style = view->style();
    // The text rectangle less the margins the style leaves on each side when it draws the text.
    const QRect text_rect = style->subElementRect(QStyle::SE_ItemViewItemText, &option, view);
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    // With a text rectangle of 100 pixels and a margin of 3 the room is 94, so a text 120 wide
    // gets a tool tip and one 80 wide gets none.
    const int room = text_rect.width() - 2 * margin;
    if (option.fontMetrics.horizontalAdvance(option.text) <= room) {
        return {};
    }
    return option.text;
}

bool tagged_cell_delegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option,
                                     const QModelIndex& index) {
    if (event == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    const QString tip = elided_tool_tip(view, index);
    if (tip.isEmpty()) {
        // Takes down a tip still showing for a cell the mouse has left.
        QToolTip::hideText();
        event->ignore();
    } else {
        QToolTip::showText(event->globalPos(), tip, view);
    }
    return true;
}

// --- view ---

tagged_table_view::tagged_table_view(tagged_table_model* model, column_fit fit, int hint_rows,
                                     QWidget* parent)
    : QTableView(parent),
      model_(model),
      fit_(fit),
      hint_rows_(hint_rows),
      left_delegate_(new tagged_cell_delegate(Qt::ElideLeft, this)) {
    // The view now owns the model and deletes it with itself, so the model must be on the heap and
    // must not be null.
    model_->setParent(this);
    setModel(model_);
    // Qt does not take ownership of a delegate, hence the parent. This one serves every column
    // that elide_left has not given left_delegate_.
    setItemDelegate(new tagged_cell_delegate(Qt::ElideRight, this));
    // The wheel rule counts in rows, so the scroll bar steps by rows too.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns fit instead
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);  // sorting is the owner's: stable, by its own keys
    setShowGrid(false);
    setWordWrap(false);
    verticalHeader()->hide();
    QHeaderView* header = horizontalHeader();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    const auto columns = model_->columns();
    for (std::size_t i = 0; i < columns.size(); ++i) {
        setColumnWidth(static_cast<int>(i), columns[i].width);
    }
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        const auto cols = model_->columns();
        if (section >= 0 && section < static_cast<int>(cols.size())) {
            // The key goes out instead of the section number, so receivers need not know the
            // column order.
            emit heading_clicked(cols[static_cast<std::size_t>(section)].key);
        }
    });
}

QSize tagged_table_view::sizeHint() const {
    QSize hint = QTableView::sizeHint();
    const int rows_height = hint_rows_ * verticalHeader()->defaultSectionSize();
    // Only the height is replaced. Ten rows of 24 pixels under a heading of 26 with a frame of 1
    // ask for 26 + 240 + 2 = 268.
    hint.setHeight(horizontalHeader()->sizeHint().height() + rows_height + 2 * frameWidth());
    return hint;
}

void tagged_table_view::elide_left(std::string_view column) {
    const int c = column_index(model_->columns(), column);
    if (c >= 0) {
        setItemDelegateForColumn(c, left_delegate_);
    }
}

void tagged_table_view::show_sort(std::string_view column, bool reverse) {
    horizontalHeader()->setSortIndicator(column_index(model_->columns(), column),
                                         reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int tagged_table_view::first_selected_row() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    int first = -1;
    // Qt does not promise the selected rows in table order, so the smallest row number is searched
    // for.
    for (const QModelIndex& i : selected) {
        if (first < 0 || i.row() < first) {
            first = i.row();
        }
    }
    return first;
}

// Where there is room the given widths stay (shrink_only) or grow in proportion (fill); where
// there is not they shrink in proportion, so every column stays in sight without a horizontal
// scroll bar. The last column takes what rounding leaves.
void tagged_table_view::fit_columns() {
    const auto columns = model_->columns();
    int total = 0;
    for (const auto& c : columns) {
        // Sums the given widths, not the present ones, so rounding does not build up over repeated
        // resizes.
        total += c.width;
    }
    const int room = viewport()->width();
    // A total of zero, as with no columns, must not reach the division below.
    if (room <= 0 || total <= 0 || (fit_ == column_fit::shrink_only && room >= total)) {
        for (std::size_t i = 0; i < columns.size(); ++i) {
            setColumnWidth(static_cast<int>(i), columns[i].width);
        }
        return;
    }
    int used = 0;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        // Widths 50, 100, 50 in a room of 101 become 25, 50 and 101 - 75 = 26, which fills the
        // room exactly.
        const int w = i + 1 < columns.size() ? columns[i].width * room / total : room - used;
        setColumnWidth(static_cast<int>(i), w);
        used += w;
    }
}

bool tagged_table_view::viewportEvent(QEvent* event) {
    // The viewport already has its new width here. It is also resized when the vertical scroll bar
    // comes or goes, so the columns follow that too.
    if (event->type() == QEvent::Resize) {
        fit_columns();
    }
    return QTableView::viewportEvent(event);
}

void tagged_table_view::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    // A purely sideways movement is left to Qt.
    if (delta == 0) {
        QTableView::wheelEvent(event);
        return;
    }
    // One notch (120) is one row; away from the user scrolls up; partial notches do nothing.
    const int rows = -delta / 120;
    QScrollBar* bar = verticalScrollBar();
    // A delta of 240 gives -2, two rows up. The bar keeps the value within its range.
    bar->setValue(bar->value() + rows);
    // Accepted even when nothing moved, so that a scroll area around the table does not scroll
    // instead.
    event->accept();
}

void tagged_table_view::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt handles the click first, so its own signals go out before ours.
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit left_double_clicked();
    }
}

}  // namespace tickmere::dashboard

#include "dashboard/table/tagged_table.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <type_traits>

#include "dashboard/table/badge_cell.h"
#include "dashboard/table/row_colors.h"
#include "dashboard/table/trail_cell.h"

namespace tickmere::dashboard {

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

int tagged_table_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant tagged_table_model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount() ||
        index.column() >= static_cast<int>(columns_.size())) {
        return {};
    }
    switch (role) {
        case sort_role:
            return std::visit(
                [](const auto& key) -> QVariant {
                    using key_type = std::decay_t<decltype(key)>;
                    if constexpr (std::is_same_v<key_type, std::string_view>) {
                        return QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size()));
                    } else if constexpr (std::is_same_v<key_type, std::int64_t>) {
                        return QVariant::fromValue(static_cast<qint64>(key));
                    } else {
                        return key;
                    }
                },
                sort_value_at(index.row(), index.column()));
        case identity_role:
            return QString::fromStdString(identity_at(index.row()));
        case badge_role:
            return badge_at(index.row(), index.column());
        case Qt::DisplayRole:
            return cell_at(index.row(), index.column());
        case Qt::ToolTipRole: {
            QString tip = tool_tip_at(index.row(), index.column());
            if (!tip.isEmpty()) {
                return tip;
            }
            return tagged_cell_data(role, QString(), background_at(index.row()));
        }
        default:
            return tagged_cell_data(role, QString(), background_at(index.row()));
    }
}

QVariant tagged_table_model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(columns_.size())) {
        return {};
    }
    const std::string_view key = columns_[static_cast<std::size_t>(section)].key;
    return heading_data(role, QString::fromUtf8(key.data(), static_cast<qsizetype>(key.size())));
}

// --- sorting ---

tagged_sort_proxy::tagged_sort_proxy(tagged_table_model* table, QObject* parent)
    : QSortFilterProxyModel(parent), table_(table) {
    table_->setParent(this);
    setSourceModel(table_);
    setDynamicSortFilter(true);
    // Rows are sorted by their typed keys, not by text; the sort column decides which key.
    sort(0, Qt::AscendingOrder);
}

void tagged_sort_proxy::sort_by(std::string_view column, bool reverse) {
    sort(std::max(0, column_index(table_->columns(), column)),
         reverse ? Qt::DescendingOrder : Qt::AscendingOrder);
}

int tagged_sort_proxy::table_row(int shown_row) const {
    if (shown_row < 0 || shown_row >= rowCount()) {
        return -1;
    }
    return mapToSource(index(shown_row, 0)).row();
}

bool tagged_sort_proxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
    const int column = std::max(0, left.column());
    const sort_key a = table_->sort_value_at(left.row(), column);
    const sort_key b = table_->sort_value_at(right.row(), column);
    if (a != b) {
        return a < b;
    }
    // A descending sort asks whether right < left; equal keys then answer in reverse tie order,
    // so they keep their tie order on screen.
    const std::int64_t ta = table_->tie_order(left.row());
    const std::int64_t tb = table_->tie_order(right.row());
    return sortOrder() == Qt::AscendingOrder ? ta < tb : ta > tb;
}

// --- cells ---

tagged_cell_delegate::tagged_cell_delegate(Qt::TextElideMode mode, QObject* parent)
    : QStyledItemDelegate(parent), mode_(mode) {}

void tagged_cell_delegate::initStyleOption(QStyleOptionViewItem* option,
                                           const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    option->textElideMode = mode_;
}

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
    // The cell less the margins the style leaves on each side when it draws the text (the
    // style's text rectangle is only as wide as the text). Text widths have fractions that
    // horizontalAdvance rounds away: a text as wide as the room is drawn cut.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const int room = option.rect.width() - 2 * margin;
    if (option.fontMetrics.horizontalAdvance(option.text) < room) {
        return {};
    }
    return option.text;
}

bool tagged_cell_delegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || event->type() != QEvent::ToolTip) {
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    }
    QString tip = elided_tool_tip(view, index);
    if (tip.isEmpty()) {
        tip = index.data(Qt::ToolTipRole).toString();
    }
    if (tip.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // The texts come from the page: one that looks like markup is escaped, so Qt never
        // lays it out as markup.
        if (Qt::mightBeRichText(tip)) {
            tip = QStringLiteral("<p style='white-space:pre'>") + tip.toHtmlEscaped() +
                  QStringLiteral("</p>");
        }
        QToolTip::showText(event->globalPos(), tip, view);
    }
    return true;
}

// --- view ---

tagged_table_view::tagged_table_view(tagged_sort_proxy* proxy, column_fit fit, int hint_rows,
                                     QWidget* parent)
    : QTableView(parent),
      proxy_(proxy),
      model_(proxy->table()),
      fit_(fit),
      hint_rows_(hint_rows),
      left_delegate_(new trail_cell_delegate(this)) {
    proxy_->setParent(this);
    setModel(proxy_);
    setItemDelegate(new tagged_cell_delegate(Qt::ElideRight, this));
    // The wheel rule counts in rows, so the scroll bar steps by rows too.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);  // the columns fit instead
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);  // the owner sorts the proxy: stable, by its own keys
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
            emit heading_clicked(cols[static_cast<std::size_t>(section)].key);
        }
    });
}

QSize tagged_table_view::sizeHint() const {
    QSize hint = QTableView::sizeHint();
    const int rows_height = hint_rows_ * verticalHeader()->defaultSectionSize();
    hint.setHeight(horizontalHeader()->sizeHint().height() + rows_height + 2 * frameWidth());
    return hint;
}

void tagged_table_view::elide_left(std::string_view column) {
    const int c = column_index(model_->columns(), column);
    if (c >= 0) {
        setItemDelegateForColumn(c, left_delegate_);
    }
}

void tagged_table_view::keep_whole(std::string_view column) {
    const int c = column_index(model_->columns(), column);
    if (c < 0) {
        return;
    }
    kept_.resize(model_->columns().size());
    kept_[static_cast<std::size_t>(c)] = true;
    fit_columns();
}

void tagged_table_view::give_way(std::string_view column) {
    const int c = column_index(model_->columns(), column);
    if (c < 0) {
        return;
    }
    giving_way_.resize(model_->columns().size());
    giving_way_[static_cast<std::size_t>(c)] = true;
    fit_columns();
}

void tagged_table_view::show_badges(std::string_view column) {
    const int c = column_index(model_->columns(), column);
    if (c >= 0) {
        setItemDelegateForColumn(c, new badge_cell_delegate(this));
        fit_columns();
    }
}

void tagged_table_view::show_sort(std::string_view column, bool reverse) {
    QHeaderView* header = horizontalHeader();
    const int section = column_index(model_->columns(), column);
    const Qt::SortOrder order = reverse ? Qt::DescendingOrder : Qt::AscendingOrder;
    if (header->sortIndicatorSection() == section && header->sortIndicatorOrder() == order) {
        return;
    }
    header->setSortIndicator(section, order);
    fit_columns();  // the sorted heading needs room for its indicator
}

int tagged_table_view::first_selected_row() const {
    const QModelIndexList selected = selectionModel()->selectedRows();
    int first = -1;
    for (const QModelIndex& i : selected) {
        if (first < 0 || i.row() < first) {
            first = i.row();
        }
    }
    return first;
}

void tagged_table_view::keep_top_row(const std::function<void()>& change) {
    const QModelIndex top =
        verticalScrollBar()->value() > 0 ? indexAt(QPoint(0, 0)) : QModelIndex();
    const QString identity = top.isValid() ? top.data(identity_role).toString() : QString();
    change();
    if (identity.isEmpty()) {
        return;
    }
    const QModelIndexList found =
        proxy_->match(proxy_->index(0, 0), identity_role, identity, 1, Qt::MatchExactly);
    if (!found.isEmpty()) {
        scrollTo(found.front(), QAbstractItemView::PositionAtTop);
    }
}

namespace {

// The kept columns whole; the others share the rest of the room in proportion to their needs
// (others_needed is what the columns not kept need together).
std::vector<int> kept_whole_widths(const std::vector<int>& given, const std::vector<int>& needed,
                                   int room, const std::vector<bool>& kept,
                                   long long others_needed) {
    const std::size_t n = given.size();
    long long kept_needed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (i < kept.size() && kept[i]) {
            kept_needed += needed[i];
        }
    }
    const long long rest = room - kept_needed;
    std::vector<int> out(n);
    int used = 0;
    std::size_t last_other = n - 1;
    for (std::size_t i = 0; i < n; ++i) {
        const int need = std::min(needed[i], given[i]);
        if (i < kept.size() && kept[i]) {
            out[i] = need;
        } else {
            out[i] = others_needed > 0 ? static_cast<int>(need * rest / others_needed) : 0;
            last_other = i;
        }
        used += out[i];
    }
    out[last_other] += room - used;
    return out;
}

}  // namespace

std::vector<int> fitted_widths(const std::vector<int>& given_widths, const std::vector<int>& needed,
                               int room, column_fit fit, const std::vector<bool>& kept) {
    const std::size_t n = given_widths.size();
    const auto is_kept = [&kept](std::size_t i) { return i < kept.size() && kept[i]; };
    std::vector<int> given = given_widths;
    int total = 0;
    int total_needed = 0;
    int kept_needed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        if (is_kept(i)) {
            given[i] = std::max(given[i], needed[i]);
            kept_needed += needed[i];
        }
        total += given[i];
        total_needed += std::min(needed[i], given[i]);
    }
    if (room <= 0 || total <= 0 || (fit == column_fit::shrink_only && room >= total)) {
        return given;
    }
    if (room < total_needed && kept_needed > 0 && kept_needed <= room) {
        return kept_whole_widths(given, needed, room, kept, total_needed - kept_needed);
    }
    // Each column's share of the room: its given width when growing; when shrinking, what its
    // text needs plus a part of its spare width, or a part of its need when even that is short.
    std::vector<long long> share(n);
    long long share_total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int need = std::min(needed[i], given[i]);
        if (room >= total) {
            share[i] = given[i];
        } else if (room >= total_needed) {
            share[i] = static_cast<long long>(need) * (total - total_needed) +
                       static_cast<long long>(given[i] - need) * (room - total_needed);
        } else {
            share[i] = need;
        }
        share_total += share[i];
    }
    std::vector<int> out(n);
    int used = 0;
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = i + 1 < n && share_total > 0 ? static_cast<int>(share[i] * room / share_total)
                                              : room - used;
        used += out[i];
    }
    // Rounding down must not cut a kept column by a pixel: the last other column pays for it.
    for (std::size_t i = 0; i + 1 < n && room >= total_needed; ++i) {
        const int short_by = std::min(needed[i], given[i]) - out[i];
        if (is_kept(i) && short_by > 0 && !is_kept(n - 1)) {
            out[i] += short_by;
            out[n - 1] -= short_by;
        }
    }
    return out;
}

// The heading's text with the style's margins; only the sorted heading makes room for Qt's
// indicator (QHeaderView's own size hint reserves it on every heading once indicators show).
int tagged_table_view::heading_need(int column) const {
    const QHeaderView* header = horizontalHeader();
    const int margin = header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
    const QString text = model_->headerData(column, Qt::Horizontal).toString();
    int need = header->fontMetrics().horizontalAdvance(text) + 2 * margin;
    if (header->sortIndicatorSection() == column) {
        need += header->height() + margin;
    }
    return need;
}

// The widest of the column's texts with the margins the style leaves on each side of a cell's
// text, over the first rows only: font measuring is the costly part, and a wider text further
// down is elided and offers its tool tip.
int tagged_table_view::cell_need(int column) const {
    constexpr int MEASURED_ROWS = 200;
    // As elided_tool_tip measures it, with the pixel that keeps a text from being drawn cut.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const QFontMetrics metrics = fontMetrics();
    // Most texts come back scan after scan and keystroke after keystroke.
    if (advance_font_ != font() || advances_.size() > 20000) {
        advances_.clear();
        advance_font_ = font();
    }
    const int shown = std::min(proxy_->rowCount(), MEASURED_ROWS);
    const bool badges =
        qobject_cast<badge_cell_delegate*>(itemDelegateForColumn(column)) != nullptr;
    int widest = 0;
    for (int r = 0; r < shown; ++r) {
        const QModelIndex cell = proxy_->index(r, column);
        const QString text = cell.data().toString();
        auto it = advances_.constFind(text);
        if (it == advances_.cend()) {
            it = advances_.insert(text, metrics.horizontalAdvance(text));
        }
        const QString badge = badges ? cell.data(badge_role).toString() : QString();
        widest = std::max(widest, *it + (badge.isEmpty() ? 0 : badge_room(badge)));
    }
    return widest == 0 ? 0 : widest + 2 * margin + 1;
}

// Every column stays in sight without a horizontal scroll bar; the last column takes what
// rounding leaves.
void tagged_table_view::fit_columns() {
    const auto columns = model_->columns();
    // A hidden (optional) column takes no share of the room.
    std::vector<int> shown;
    std::vector<int> given;
    std::vector<int> needed;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const int c = static_cast<int>(i);
        if (isColumnHidden(c)) {
            continue;
        }
        shown.push_back(c);
        given.push_back(columns[i].width);
        const bool yields = i < giving_way_.size() && giving_way_[i];
        needed.push_back(yields ? heading_need(c) : std::max(cell_need(c), heading_need(c)));
    }
    // A hidden view has no width of its own yet; it fits when it is shown and resized.
    const int room = isVisible() ? viewport()->width() : 0;
    const std::vector<int> widths = fitted_widths(given, needed, room, fit_, kept_);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (columnWidth(shown[i]) != widths[i]) {
            setColumnWidth(shown[i], widths[i]);
        }
    }
}

bool tagged_table_view::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Resize) {
        fit_columns();
    }
    return QTableView::viewportEvent(event);
}

void tagged_table_view::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QTableView::wheelEvent(event);
        return;
    }
    // One notch (120) is one row; away from the user scrolls up; partial notches do nothing.
    const int rows = -delta / 120;
    QScrollBar* bar = verticalScrollBar();
    bar->setValue(bar->value() + rows);
    event->accept();
}

void tagged_table_view::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit left_double_clicked();
    }
}

}  // namespace tickmere::dashboard

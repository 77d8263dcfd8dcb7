/*
 * Keeps the user's own list of symbols in memory and in a file, and shows each one with its values
 * from the last scan in a small sortable table. Adding or removing a symbol changes the list,
 * writes the file and then rebuilds the table's items; a heading click changes the sort state and
 * rebuilds them too. The items go to the model, which keeps its own row order, while a proxy sorts
 * them for the view. A view row must therefore be mapped to a model row before an item is read.
 * The table stays empty until the first update_my_stocks_panel().
 */
#include "dashboard/my_stocks.h"

#include <QColor>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "core/text_format.h"
#include "dashboard/elided_line.h"
#include "dashboard/market_table.h"
#include "dashboard/message_boxes.h"
#include "dashboard/row_colors.h"
#include "dashboard/ui_style.h"
#include "engine/scan_engine.h"
#include "engine/status_tags.h"
#include "engine/week52_highs.h"

namespace tickmere::dashboard {

namespace {

using ui_style::text_role;
using ui_style::ui_font;

// Given to the view and used again for its fixed height in build(); the two must agree.
constexpr int VISIBLE_ROWS = 5;

int column_of(std::string_view key) {
    return column_index(my_columns, key);
}

// These values are positions in my_columns, and my_sort_value() chooses the numeric columns by
// them. Reordering my_columns without changing this list would sort a column by another column's
// number.
enum my_column_index { col_symbol, col_current, col_change, col_rank };

using ui_style::q;
namespace palette = ui_style::palette;

// The button is created without a parent; the layout it is added to in build() gives it one, and
// with it an owner.
QPushButton* make_button(const char* name, const char* text, const char* background) {
    auto* b = new QPushButton(QString::fromUtf8(text));
    b->setObjectName(QString::fromUtf8(name));
    b->setFont(ui_font(text_role::body_strong));
    b->setStyleSheet(ui_style::button_style(
        QString::fromUtf8(background),
        QStringLiteral("1px outset %1").arg(q(palette::button_border)), u"2px 8px"));
    return b;
}

}  // namespace

const std::string& my_stock_item::cell(std::string_view column) const {
    // The function returns a reference, so the empty text for an unknown column has to outlive the
    // call.
    static const std::string none;
    const int c = column_of(column);
    return c < 0 ? none : cells[static_cast<std::size_t>(c)];
}

// A null row means that the scan has no such symbol. The empty tag stands for that state, and the
// two functions below turn it into a name and a grey background.
my_stock_tag get_my_stock_tag(const scan_row* row) {
    if (row == nullptr) {
        return std::nullopt;
    }
    return get_row_tag(*row);
}

std::string_view my_tag_name(my_stock_tag tag) {
    return tag ? row_tag_name(*tag) : NOT_FOUND_TAG;
}

std::string_view my_tag_background(my_stock_tag tag) {
    return tag ? row_tag_background(*tag) : palette::pane_grey;
}

my_stock_item build_my_stock_item(const std::string& symbol, const row_map& all_market_rows,
                                  const breakout_52week::week52_map& week52_map) {
    my_stock_item item;
    // Set from the list and not from the scan row, so the item keeps its identity when the symbol
    // appears in a scan or drops out of one.
    item.identity = symbol;
    if (const scan_row* row = all_market_rows.find(symbol)) {
        for (std::size_t c = 0; c < my_columns.size(); ++c) {
            // Uses the market table's own cell_text(), so a symbol reads the same in both tables.
            item.cells[c] = cell_text(*row, my_columns[c].key);
        }
        item.tag = get_my_stock_tag(row);
        // The numbers are kept beside their texts for sorting: compared as text, rank "10" would
        // come before "9".
        item.rank = row->rank;
        item.current = row->current;
        item.change_percent = row->change_percent;
        item.symbol_tip = symbol_tool_tip(*row);
        item.badge = status_tags::badge_text(row->details.tags);
        return item;
    }
    std::string high = "--";
    // A symbol the scan did not return can still show its stored 52-week high. No record, or a
    // high of 0, leaves the dashes.
    if (const auto record = week52_map.record(symbol); record && record->week_high != 0.0) {
        high = text_format::thousands2(record->week_high);
    }
    // Filled by position, so the texts must follow the order of my_columns, with the high in fifth
    // place.
    item.cells = {symbol, "--", "--", "--", high, "--", "NO DATA", "Not Found", "--"};
    item.tag = get_my_stock_tag(nullptr);
    return item;
}

// Its identity stays empty. add_my_stock() lets no empty symbol into the list, so a symbol added
// there cannot be taken for the placeholder.
my_stock_item my_placeholder_item() {
    my_stock_item item;
    item.cells.fill("--");
    item.cells[static_cast<std::size_t>(column_of("Status"))] = "Add symbols";
    item.tag = std::nullopt;
    return item;
}

sort_key my_sort_value(const my_stock_item& item, int column) {
    // NaN cannot be ordered; it sorts as 0 like the rows without a price.
    const auto orderable = [](double v) { return std::isnan(v) ? 0.0 : v; };
    switch (column) {
        case col_current:
            return orderable(item.current);
        case col_change:
            return orderable(item.change_percent);
        case col_rank:
            return item.rank;
        default:
            // The other columns compare by their shown text. An index outside the cells, such as
            // the negative one for an unknown key, gives an empty text instead of reading past the
            // array.
            return column >= 0 && column < static_cast<int>(item.cells.size())
                       ? std::string_view(item.cells[static_cast<std::size_t>(column)])
                       : std::string_view();
    }
}

sort_key my_sort_value(const my_stock_item& item, std::string_view column) {
    return my_sort_value(item, column_of(column));
}

// --- the model ---

my_stocks_model::my_stocks_model(QObject* parent) : tagged_table_model(my_columns, parent) {}

int my_stocks_model::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children; Qt expects 0 for them.
    return parent.isValid() ? 0 : static_cast<int>(items_.size());
}

QString my_stocks_model::tool_tip_at(int row, int column) const {
    // The tooltip, like the badge below, belongs to the symbol column, which is the first.
    if (column != 0) {
        return {};
    }
    return QString::fromStdString(items_[static_cast<std::size_t>(row)].symbol_tip);
}

QString my_stocks_model::badge_at(int row, int column) const {
    return column == 0 ? QString::fromStdString(items_[static_cast<std::size_t>(row)].badge)
                       : QString();
}

QString my_stocks_model::cell_at(int row, int column) const {
    return q(items_[static_cast<std::size_t>(row)].cells[static_cast<std::size_t>(column)]);
}

std::string_view my_stocks_model::background_at(int row) const {
    return my_tag_background(items_[static_cast<std::size_t>(row)].tag);
}

sort_key my_stocks_model::sort_value_at(int row, int column) const {
    return my_sort_value(items_[static_cast<std::size_t>(row)], column);
}

std::int64_t my_stocks_model::tie_order(int row) const {
    // The model row settles equal sort keys, so rows with the same value have a definite order.
    return row;
}

const std::string& my_stocks_model::identity_at(int row) const {
    return items_[static_cast<std::size_t>(row)].identity;
}

// Matches new items to existing rows by symbol. identities[j] and items[j] must describe the same
// row, because the callbacks receive only the index j. An item counts as unchanged only if the
// whole item compares equal, so a change of tag, tooltip or badge is noticed even when the cell
// texts stay the same.
void my_stocks_model::show_items(std::vector<my_stock_item> items) {
    std::vector<std::string> identities;
    identities.reserve(items.size());
    for (const my_stock_item& item : items) {
        identities.push_back(item.identity);
    }
    update_by_identity(
        items_, identities,
        [&](const my_stock_item& item, std::size_t j) { return item == items[j]; },
        [&](std::size_t j) { return items[j]; });
}

// --- the monitor ---

my_stocks_monitor::my_stocks_monitor(QWidget* holder, const scan_outcome& last_scan,
                                     const week52_highs& highs, std::filesystem::path file,
                                     QObject* parent)
    : QObject(parent), last_scan_(last_scan), highs_(highs), file_(std::move(file)) {
    // Neither of these two calls shows the symbols: the list is read and the widgets are made, but
    // the rows come with update_my_stocks_panel().
    load_my_stocks();
    build(holder);
}

my_stocks_monitor::my_stocks_monitor(QWidget* holder, const scan_outcome& last_scan,
                                     const week52_highs& highs, QObject* parent)
    : my_stocks_monitor(holder, last_scan, highs, app_paths::my_stocks_file(), parent) {}

void my_stocks_monitor::build(QWidget* holder) {
    // The panel is appended to a layout the holder already has; a new one is made only where there
    // is none, since a widget cannot take a second.
    if (holder->layout() == nullptr) {
        auto* layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    // The frame keeps 2 pixels above and below inside the holder.
    auto* outer = new QWidget;
    outer->setObjectName(QStringLiteral("my_panel_margin"));
    auto* outer_layout = new QVBoxLayout(outer);
    outer_layout->setContentsMargins(0, 2, 0, 2);
    // Expanding, so the panel fills the holder even where the holder aligns its contents left.
    outer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    holder->layout()->addWidget(outer);

    panel_ = new QGroupBox(q(MY_STOCKS_TITLE));
    panel_->setObjectName(QStringLiteral("my_panel"));
    panel_->setFont(ui_font(text_role::control_strong));
    // The colour star paints wider than its measured advance; without room the caption's end
    // is cut off.
    panel_->setStyleSheet(QStringLiteral("QGroupBox::title { padding-right: 8px; }"));
    panel_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    outer_layout->addWidget(panel_);
    auto* panel_layout = new QVBoxLayout(panel_);
    panel_layout->setContentsMargins(5, 5, 5, 5);
    panel_layout->setSpacing(0);

    auto* controls = new QWidget;
    controls->setObjectName(QStringLiteral("my_controls"));
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(0);
    panel_layout->addWidget(controls);

    auto* label = new QLabel(QStringLiteral("Add Symbol:"));
    label->setObjectName(QStringLiteral("my_stock_label"));
    label->setFont(ui_font(text_role::body_strong));

    entry_ = new QLineEdit;
    entry_->setObjectName(QStringLiteral("my_stock_entry"));
    entry_->setFont(ui_font(text_role::body));
    const QFontMetrics metrics(entry_->font());
    // Room for twelve digits plus 8 pixels: with a zero 7 pixels wide, 12 * 7 + 8 = 92. The width
    // limits only what is visible, not the length of the input.
    entry_->setFixedWidth(12 * metrics.horizontalAdvance(QLatin1Char('0')) + 8);

    // One line of its own under the controls: a longer message never changes the panel's
    // height, so the tables below stay where the pointer is.
    status_ = new elided_line;
    status_->setObjectName(QStringLiteral("my_stock_status"));
    status_->setFont(ui_font(text_role::body));
    status_->setContentsMargins(4, 0, 4, 1);
    set_status(q(MY_STOCKS_HINT), palette::caption_grey);

    add_button_ = make_button("my_add_button", "+ Add", palette::add_face);
    remove_button_ = make_button("my_remove_button", "Remove Selected", palette::remove_face);

    // Spacing stands for each widget's own side margins (4, 4, 8, 4, 4 pixels).
    row->addSpacing(4);
    row->addWidget(label);
    row->addSpacing(8);
    row->addWidget(entry_);
    row->addSpacing(12);
    row->addWidget(add_button_);
    row->addSpacing(8);
    row->addWidget(remove_button_);
    row->addSpacing(4);
    // The stretch takes the spare width, which keeps the controls together on the left.
    row->addStretch(1);
    panel_layout->addWidget(status_);

    auto* table_row = new QWidget;
    table_row->setObjectName(QStringLiteral("my_table_row"));
    auto* table_layout = new QHBoxLayout(table_row);
    table_layout->setContentsMargins(0, 3, 0, 3);
    panel_layout->addWidget(table_row);

    table_ = new my_stocks_model;
    // The view shows the proxy's sorted order while table_ keeps its own. Code that starts from a
    // selected row has to go through table_row() before it indexes table_.
    view_ =
        new tagged_table_view(new tagged_sort_proxy(table_), column_fit::shrink_only, VISIBLE_ROWS);
    view_->setObjectName(QStringLiteral("my_table"));
    view_->setFont(ui_font(text_role::body));
    view_->elide_left("Status");
    // Short of room, the other columns give way first.
    view_->keep_whole("Symbol");
    view_->keep_whole("Current");
    view_->show_badges("Symbol");
    // Marks the start column in the heading before any items are shown; show_items() repeats this
    // after each rebuild.
    view_->show_sort(sort_.column, sort_.reverse);
    // Compact rows: the panel shares the header with the title block.
    view_->verticalHeader()->setMinimumSectionSize(1);
    // The text height plus 6 pixels: a font 14 pixels high gives rows of 20. The height computed
    // below depends on this value, so it must be set first.
    view_->verticalHeader()->setDefaultSectionSize(QFontMetrics(view_->font()).height() + 6);
    QHeaderView* header = view_->horizontalHeader();
    header->setFont(ui_font(text_role::body));
    // Heading, visible rows and both frame edges: with a heading of 24, rows of 20 and a frame of
    // 1 pixel that is 24 + 5 * 20 + 2 = 126. The number of symbols plays no part, so the panel
    // keeps its height as the list grows.
    view_->setFixedHeight(header->sizeHint().height() +
                          VISIBLE_ROWS * view_->verticalHeader()->defaultSectionSize() +
                          2 * view_->frameWidth());
    table_layout->addWidget(view_);

    // The lambdas pass no symbol, so adding reads the entry field and removing reads the table's
    // selection. They also drop the checked flag that clicked() sends.
    connect(entry_, &QLineEdit::returnPressed, this, [this] { add_my_stock(); });
    connect(add_button_, &QPushButton::clicked, this, [this] { add_my_stock(); });
    connect(remove_button_, &QPushButton::clicked, this, [this] { remove_my_stock(); });
    // A double-click here removes the symbol, while one in the market table adds it; see
    // connect_main_table().
    connect(view_, &tagged_table_view::left_double_clicked, this,
            [this] { remove_selected_from_my_table(); });
    connect(view_, &tagged_table_view::heading_clicked, this,
            [this](std::string_view column) { sort_my_stocks_by(column); });
}

void my_stocks_monitor::set_status(const QString& text, const char* colour) {
    status_->setText(text);
    ui_style::set_text_colour(status_, QString::fromUtf8(colour));
}

void my_stocks_monitor::load_my_stocks() {
    my_stocks_ = my_stocks::load_my_stocks(file_);
}

// Writes the whole list; the symbol serves only for the failure message. On false that message is
// already in the status line, so callers set their own text only after true.
bool my_stocks_monitor::save_my_stocks(const std::string& symbol) {
    std::string error;
    if (my_stocks::save_my_stocks(file_, my_stocks_, &error)) {
        // Removes the reason left behind by an earlier failed save.
        status_->setToolTip(QString());
        return true;
    }
    // The change holds for this run only; the window must not claim it was kept. The status
    // line is narrow: the reason, with its path, is in the tooltip and on the console.
    set_status(q(symbol) + QStringLiteral(": My Stocks not saved."), palette::status_failed);
    status_->setToolTip(q(error));
    return false;
}

void my_stocks_monitor::add_my_stock(std::optional<QString> symbol) {
    const QString text = symbol ? *symbol : entry_->text();
    // Cleaned before the search below, because the list is compared with and extended by the
    // cleaned form. Input with nothing left after cleaning is ignored without a message.
    const std::string clean = my_stocks::clean_symbol(text.toStdString());
    if (clean.empty()) {
        return;
    }
    const QString shown = q(clean);
    // Checked before the limit, so a symbol already in a full list is reported as present and does
    // not bring up the warning box.
    if (std::find(my_stocks_.begin(), my_stocks_.end(), clean) != my_stocks_.end()) {
        set_status(shown + QStringLiteral(" already in My Stocks."), palette::status_busy);
        entry_->clear();
        return;
    }
    if (my_stocks_.size() >= my_stocks::MAX_MY_STOCKS) {
        message_boxes::warning(
            panel_->window(), QStringLiteral("My Stocks Full"),
            QStringLiteral("You can add maximum %1 stocks.").arg(my_stocks::MAX_MY_STOCKS));
        // The entry field keeps its text here, so the user can remove a stock and then add this
        // one without typing it again.
        return;
    }
    // Appended before saving, since the save writes my_stocks_ as it stands. A failed save does
    // not take the symbol out again.
    my_stocks_.push_back(clean);
    const bool saved = save_my_stocks(clean);
    entry_->clear();
    // After a failed save the status line already holds the failure, which this text would
    // overwrite.
    if (saved) {
        set_status(shown + QStringLiteral(" added to My Stocks."), palette::status_good);
    }
    // Needed after a failed save as well, because the list in memory has changed either way.
    update_my_stocks_panel();
}

void my_stocks_monitor::remove_my_stock(std::optional<QString> symbol) {
    QString text;
    if (symbol) {
        text = *symbol;
    } else {
        // A row of the view in its sorted order, negative when nothing is selected.
        const int first = view_->first_selected_row();
        if (first < 0) {
            set_status(QStringLiteral("Select a stock from My Stocks to remove."),
                       palette::status_failed);
            return;
        }
        // table_row() turns the view's row into the model's. With the table sorted by another
        // column, using the view's row directly could remove a different stock.
        text = q(table_->item(model()->table_row(first)).cells[0]);
    }
    const std::string clean = my_stocks::clean_symbol(text.toStdString());
    const auto it = std::find(my_stocks_.begin(), my_stocks_.end(), clean);
    // The placeholder row's "--" is never in the list, so removing it does nothing.
    if (it == my_stocks_.end()) {
        return;
    }
    // The messages below use clean, which is a separate string and stays valid after the erase.
    my_stocks_.erase(it);
    if (save_my_stocks(clean)) {
        set_status(q(clean) + QStringLiteral(" removed from My Stocks."), palette::status_failed);
    }
    update_my_stocks_panel();
}

void my_stocks_monitor::add_selected_from_main_table(const market_table& table) {
    const QString symbol = table.selected_symbol();
    if (symbol.isEmpty()) {
        return;
    }
    // Given a symbol, add_my_stock() does not read the entry field, but the duplicate check and
    // the limit apply as they do to typed input.
    add_my_stock(symbol);
}

void my_stocks_monitor::remove_selected_from_my_table() {
    remove_my_stock();
}

void my_stocks_monitor::connect_main_table(const market_table& table) {
    // Qt ends the connection when either object is destroyed, so the captured table and this are
    // not used after their end.
    connect(&table, &market_table::row_double_clicked, this,
            [this, &table] { add_selected_from_main_table(table); });
}

void my_stocks_monitor::update_my_stocks_panel() {
    std::vector<my_stock_item> items;
    // An empty list shows a single row with a hint to add symbols instead of a blank table.
    if (my_stocks_.empty()) {
        items.push_back(my_placeholder_item());
        show_items(std::move(items));
        return;
    }
    items.reserve(my_stocks_.size());
    // One item for each symbol in the list's order, also for those the scan does not know. The
    // values are looked up anew each time, so after a new scan this must run again for the table
    // to follow.
    for (const std::string& symbol : my_stocks_) {
        items.push_back(build_my_stock_item(symbol, last_scan_.all_market_rows, highs_.map()));
    }
    show_items(std::move(items));
}

void my_stocks_monitor::show_items(std::vector<my_stock_item> items) {
    // The order matters: the new items go in first, then the sort state is applied to them, and
    // the columns are fitted last, when the texts to be measured are in place.
    table_->show_items(std::move(items));
    model()->sort_by(sort_.column, sort_.reverse);
    view_->show_sort(sort_.column, sort_.reverse);
    view_->fit_columns();
}

std::vector<my_stock_item> my_stocks_monitor::items() const {
    std::vector<my_stock_item> shown;
    // Walks the rows in the view's order, so the result is sorted as the user sees it. With an
    // empty list it holds the placeholder once that has been shown.
    for (int r = 0; r < model()->rowCount(); ++r) {
        shown.push_back(table_->item(model()->table_row(r)));
    }
    return shown;
}

void my_stocks_monitor::sort_my_stocks_by(std::string_view column) {
    // Only the sort state changes here; the rebuild below applies it to the proxy and the heading
    // through show_items().
    sort_.click(column);
    update_my_stocks_panel();
}

}  // namespace tickmere::dashboard

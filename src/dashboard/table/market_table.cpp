/*
 * Joins the market table's view, proxy and model to the search, filter, sector and RVol controls.
 * Nearly every change of a control or of the sort ends in display_rows(), which reads the controls
 * afresh, brings the model to the last scan, works out any ranking and hands the conditions to the
 * proxy. The scan is held by reference, so a new one appears only when display_rows() next runs.
 * Changes the code makes itself, such as refilling the sector list or restoring a column order,
 * block signals so they are not taken for the user's choices.
 */
#include "dashboard/table/market_table.h"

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

#include "core/text_format.h"
#include "dashboard/table/badge_cell.h"
#include "dashboard/table/market_cells.h"
#include "dashboard/window/ui_style.h"
#include "engine/scan_engine.h"
#include "engine/sector_map.h"

namespace tickmere::dashboard {

using namespace market_cells;
using ui_style::q;

// --- the table ---

market_table::market_table(QWidget* table_frame, QLineEdit* search_entry, QComboBox* filter_box,
                           const scan_outcome& last_scan, QObject* parent)
    : QObject(parent),
      last_scan_(last_scan),
      search_entry_(search_entry),
      filter_box_(filter_box),
      proxy_(new market_table_proxy(new market_table_model)),
      view_(new tagged_table_view(proxy_, column_fit::fill, 30, table_frame)) {
    // The class declares proxy_ before view_, and members are built in that order, so the proxy
    // exists by the time the view takes it. The scan behind last_scan_ must outlive this object.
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

    // An empty list hides every optional column until a choice is made or restored.
    show_optional_columns({});
    add_heading_menu();

    if (table_frame->layout() == nullptr) {
        auto* layout = new QHBoxLayout(table_frame);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    table_frame->layout()->addWidget(view_);

    // Filled before the connections below, so setting the first entry triggers no display; the
    // rows wait for the first display_rows() call.
    fill_filter_box();

    connect(search_entry_, &QLineEdit::textChanged, this, [this] { display_rows(); });
    connect(filter_box_, &QComboBox::currentIndexChanged, this, [this] { display_rows(); });
    // activated also comes when the user picks the entry already chosen, which currentIndexChanged
    // does not report, so picking it again still redisplays.
    connect(filter_box_, &QComboBox::activated, this, [this] { display_rows(); });
}

void market_table::add_heading_menu() {
    QHeaderView* heading = view_->horizontalHeader();
    // The user may drag a heading to put its column elsewhere; the order is kept.
    heading->setSectionsMovable(true);
    connect(heading, &QHeaderView::sectionMoved, this, [this] { emit column_order_changed(); });
    heading->setContextMenuPolicy(Qt::CustomContextMenu);
    // The menu is built anew for each request, so its check marks come from the columns' present
    // state, however they were last changed.
    connect(heading, &QHeaderView::customContextMenuRequested, this, [this](const QPoint& at) {
        QMenu menu;
        menu.setObjectName(QStringLiteral("column_menu"));
        for (std::string_view key : optional_market_columns) {
            QAction* action = menu.addAction(q(key));
            action->setCheckable(true);
            action->setChecked(!view_->isColumnHidden(column_of(key)));
            // Connected after setChecked, so setting the first check mark does not count as a
            // choice and emits nothing.
            connect(action, &QAction::toggled, this, [this, key](bool on) {
                view_->setColumnHidden(column_of(key), !on);
                view_->fit_columns();
                emit optional_columns_chosen();
            });
        }
        // exec returns only once the menu closes, so the menu can live on the stack; its actions
        // and their connections go with it.
        menu.exec(view_->horizontalHeader()->mapToGlobal(at));
    });
}

void market_table::fill_filter_box() {
    filter_box_->clear();
    for (const market_filter_name& f : market_filters) {
        // The filter travels as an int in the item's data, which current_filter() and
        // apply_filter() read, so a shown name can change without touching either.
        filter_box_->addItem(q(f.name), static_cast<int>(f.filter));
    }
    filter_box_->setEditable(false);
    filter_box_->setMinimumContentsLength(18);
    filter_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    filter_box_->setCurrentIndex(0);
}

market_filter market_table::current_filter() const {
    const QVariant data = filter_box_->currentData();
    // A box with no current item gives invalid data, which counts as no filter.
    return data.isValid() ? static_cast<market_filter>(data.toInt()) : market_filter::all;
}

void market_table::display_rows() {
    const std::string search =
        text_format::upper(text_format::strip(search_entry_->text().toStdString()));
    const market_filter filter = current_filter();
    const bool top = is_ranking_filter(filter);
    const market_narrowing narrowing = this->narrowing();

    // The rankings are made from the model's rows, which carry value traded and RVol.
    std::vector<std::string> ranked;
    view_->keep_top_row([&] {
        // The model is updated first because the top lists below take pointers to its rows, and
        // changing the rows afterwards could leave those pointers dangling. Only symbols are
        // copied into ranked, so no pointer outlives this step.
        table_model()->show_scan(last_scan_);
        if (filter == market_filter::top_opportunities) {
            std::vector<const scan_row*> all;
            all.reserve(last_scan_.all_market_rows.size());
            for (const scan_row& r : last_scan_.all_market_rows) {
                all.push_back(&r);
            }
            for (const scan_row* r : get_top_opportunities(all, TOP_OPPORTUNITIES_LIMIT)) {
                // Upper-cased to match the identity of the model's rows, which the top lists below
                // use as it stands.
                ranked.push_back(text_format::upper(r->symbol));
            }
        } else if (top) {
            std::vector<const market_row*> all;
            all.reserve(static_cast<std::size_t>(table_model()->rowCount()));
            for (int r = 0; r < table_model()->rowCount(); ++r) {
                all.push_back(&table_model()->row(r));
            }
            for (const market_row* r : get_top_list(all, filter, top_list_min_value_)) {
                ranked.push_back(r->identity);
            }
        }
        // The proxy applies a narrowing only at its next show(), so this has to come before it.
        proxy_->set_narrowing(narrowing);
        proxy_->show(search, filter, std::move(ranked), sort_);
    });
    // Keeps the chosen sector and blocks the box's signals while refilling it, so it neither
    // changes the narrowing read above nor calls display_rows() again.
    update_sector_box();
    // Opportunity order sorts by no heading.
    view_->show_sort(top ? std::string_view() : std::string_view(sort_.column), sort_.reverse);
    view_->fit_columns();

    // The total matches the set the rows were drawn from. With 500 symbols in the market and 30
    // latest rows, choosing a sector that 12 symbols pass reports 12 of 500, not 12 of 30.
    const std::size_t source = shows_all_symbols(search, filter) || narrowing.any()
                                   ? last_scan_.all_market_rows.size()
                                   : last_scan_.latest_rows.size();
    emit rows_shown(static_cast<qulonglong>(proxy_->rowCount()), source,
                    !search.empty() || filter != market_filter::all || narrowing.any());
}

void market_table::add_narrowing(QComboBox* sector_box, QDoubleSpinBox* rvol_box) {
    sector_box_ = sector_box;
    rvol_box_ = rvol_box;
    sector_box_->clear();
    // The first entry stays at index 0 with empty data, which narrowing() passes on as no sector
    // condition; update_sector_box() refills only the entries after it.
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
    // Shown in place of the number at the minimum, 0.0, the value that narrowing() reads as no
    // condition.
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
    // Both boxes are null until add_narrowing() is called; until then neither condition applies.
    if (sector_box_ != nullptr) {
        out.sector = sector_box_->currentData().toString().toStdString();
    }
    // At 0.0 the default min_rvol stays; one step up gives 0.5, which is above the minimum and
    // becomes the condition.
    if (rvol_box_ != nullptr && rvol_box_->value() > rvol_box_->minimum()) {
        out.min_rvol = rvol_box_->value();
    }
    return out;
}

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
    // Setting the index a box already has emits nothing, so the display must be asked for
    // directly.
    if (index == sector_box_->currentIndex()) {
        display_rows();
    } else {
        sector_box_->setCurrentIndex(index);  // redisplays through currentIndexChanged
    }
}

void market_table::update_sector_box() {
    if (sector_box_ == nullptr) {
        return;
    }
    const std::vector<market_watch::sector_name> sectors =
        sector_map::sector_choices(last_scan_.all_market_rows, last_scan_.sectors);
    const QString chosen = sector_box_->currentData().toString();
    // Sector i sits at item i + 1, after the entry for all sectors, so three sectors need a count
    // of four. A chosen code that the scan does not list adds one more entry, so the count differs
    // and the list is rebuilt.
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
    const QSignalBlocker quiet(sector_box_);  // the choice stays; nothing to redisplay
    // Removing items can move the current index, which is why the chosen code was read beforehand
    // and is looked up again below.
    while (sector_box_->count() > 1) {
        sector_box_->removeItem(1);
    }
    for (const market_watch::sector_name& s : sectors) {
        sector_box_->addItem(q(s.name), q(s.code));
    }
    int index = chosen.isEmpty() ? 0 : sector_box_->findData(chosen);
    // The chosen sector is gone from this scan but still narrows the rows, so it is listed again
    // by its code and the box keeps showing the condition in force.
    if (index < 0) {
        sector_box_->addItem(chosen, chosen);
        index = sector_box_->count() - 1;
    }
    sector_box_->setCurrentIndex(index);
    // The list shows the names whole, however narrow the box.
    sector_box_->view()->setMinimumWidth(sector_box_->view()->sizeHintForColumn(0) + 24);
}

void market_table::sort_table_by(std::string_view column) {
    // Under a ranking filter the click still changes sort_, though the rows keep the ranking's
    // order; the new sort shows once an ordinary filter is chosen.
    sort_.click(column);
    display_rows();
}

void market_table::apply_filter(market_filter filter) {
    const int index = filter_box_->findData(static_cast<int>(filter));
    // A filter the drop-down does not list leaves the table as it is.
    if (index < 0) {
        return;
    }
    if (index == filter_box_->currentIndex()) {
        display_rows();
    } else {
        filter_box_->setCurrentIndex(index);  // redisplays through currentIndexChanged
    }
}

void market_table::clear_table() {
    // Only the model is emptied: last_scan_ and the controls keep their state, rows_shown is not
    // emitted, and the next display_rows() brings the scan's rows back.
    table_model()->show_scan(scan_outcome{});
}

void market_table::show_optional_columns(const std::vector<std::string>& columns) {
    for (std::string_view key : optional_market_columns) {
        // Keys in columns that are not optional are never looked at, so they have no effect.
        // optional_columns_chosen is not emitted here, unlike for a choice in the menu.
        const bool shown = std::find(columns.begin(), columns.end(), key) != columns.end();
        view_->setColumnHidden(column_of(key), !shown);
    }
    view_->fit_columns();
}

std::vector<std::string> market_table::shown_optional_columns() const {
    std::vector<std::string> out;
    // The result follows the menu's order, not the order on screen, which column_order() gives.
    for (std::string_view key : optional_market_columns) {
        if (!view_->isColumnHidden(column_of(key))) {
            out.emplace_back(key);
        }
    }
    return out;
}

void market_table::set_column_order(const std::vector<std::string>& columns) {
    QHeaderView* heading = view_->horizontalHeader();
    const QSignalBlocker quiet(heading);  // a restored order is no new choice
    // Places left of this one are settled. From Rank, Symbol, Current, the keys Current, Rank move
    // Current from 2 to 0, then leave Rank at 1 where the first move pushed it; Symbol follows at
    // 2. A second Current would be found at 0, below place, and skipped.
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

std::vector<std::string> market_table::column_order() const {
    const QHeaderView* heading = view_->horizontalHeader();
    std::vector<std::string> out;
    out.reserve(static_cast<std::size_t>(heading->count()));
    // Goes by visual place and maps each to its model column, which indexes market_columns; the
    // result can be given back to set_column_order().
    for (int place = 0; place < heading->count(); ++place) {
        out.emplace_back(
            market_columns[static_cast<std::size_t>(heading->logicalIndex(place))].key);
    }
    return out;
}

QString market_table::selected_symbol() const {
    const int first = view_->first_selected_row();
    if (first < 0) {
        return {};
    }
    // The row number is the view's, so it is looked up in the proxy; the model's own rows stand in
    // another order.
    return proxy_->index(first, col_symbol).data().toString();
}

}  // namespace tickmere::dashboard

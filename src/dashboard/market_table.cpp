#include "dashboard/market_table.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text_format.h"
#include "dashboard/ui_style.h"
#include "engine/scan_engine.h"

namespace tickmere::dashboard {

namespace {

enum column_index {
    col_rank,
    col_symbol,
    col_current,
    col_change,
    col_move,
    col_volume,
    col_vol_change,
    col_status,
    col_high,
    col_distance,
    col_breakout,
    col_score,
    col_signal,
};

int column_of(std::string_view key) {
    for (std::size_t i = 0; i < market_columns.size(); ++i) {
        if (market_columns[i].key == key) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

bool starts_with(const std::string& text, std::string_view prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

std::string without(std::string_view text, std::string_view removed) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (removed.find(c) == std::string_view::npos) {
            out.push_back(c);
        }
    }
    return out;
}

// NaN would break the strict ordering a sort needs; it sorts as 0 like other unreadable values.
double orderable(double v) {
    return std::isnan(v) ? 0.0 : v;
}

double decimal_key(std::string_view text) {
    const std::string s = text_format::strip(without(text, "%+,"));
    double v = 0.0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return 0.0;
    }
    return orderable(v);
}

std::int64_t whole_key(std::string_view text) {
    const std::string s = text_format::strip(without(text, ",+-"));
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (s.empty() || ec != std::errc() || end != s.data() + s.size()) {
        return 0;
    }
    return v;
}

double day_change(const scan_row& row) {
    return orderable(clean_change_percent(row.change_percent));
}

std::int64_t row_volume(const scan_row& row) {
    return clean_volume(row.volume);
}

bool is_all_symbols_filter(std::string_view filter) {
    return filter == "52W Breakout" || filter == "Near 52W High" || filter == "No 52W Data" ||
           filter == TOP_OPPORTUNITIES_FILTER;
}

QString qs(const std::string& s) {
    return QString::fromStdString(s);
}

}  // namespace

std::string cell_text(const scan_row& row, std::string_view column) {
    switch (column_of(column)) {
        case col_rank:
            return std::to_string(row.rank);
        case col_symbol:
            return row.symbol;
        case col_current:
            return text_format::shortest(row.current);
        case col_change:
            return text_format::shortest(row.change_percent);
        case col_move:
            return row.move_text;
        case col_volume:
            return row.volume;
        case col_vol_change:
            return row.vol_change;
        case col_status:
            return row.status;
        case col_high:
            return row.high_52w;
        case col_distance:
            return row.distance_text;
        case col_breakout:
            return row.breakout;
        case col_score:
            return std::to_string(row.score);
        case col_signal:
            return row.signal;
        default:
            return {};
    }
}

sort_key sort_value(const scan_row& row, std::string_view column) {
    switch (column_of(column)) {
        case col_rank:
            return std::int64_t{row.rank};
        case col_score:
            return std::int64_t{row.score};
        case col_current:
        case col_change:
        case col_move:
        case col_high:
        case col_distance:
            return decimal_key(cell_text(row, column));
        case col_volume:
        case col_vol_change:
            return whole_key(cell_text(row, column));
        default:
            return cell_text(row, column);
    }
}

bool row_matches_filter(const scan_row& row, std::string_view f) {
    if (f == "NEW") {
        return row.status == "NEW";
    }
    if (f == "UP") {
        return starts_with(row.status, "UP");
    }
    if (f == "DOWN") {
        return starts_with(row.status, "DOWN");
    }
    if (f == "Recovery") {
        return row.percent_move >= 2;
    }
    if (f == "Volume Surge") {
        return row.volume_surge;
    }
    if (f == "52W Breakout") {
        return row.breakout == "BREAKOUT" || row.breakout == "AT HIGH";
    }
    if (f == "Near 52W High") {
        return row.breakout == "NEAR";
    }
    if (f == "No 52W Data") {
        return row.breakout == "NO DATA";
    }
    if (f == "Strong Watch" || f == "Watch" || f == "Weak") {
        return row.signal == f;
    }
    return true;
}

std::vector<const scan_row*> get_display_source_rows(std::string_view search_text,
                                                     std::string_view selected_filter,
                                                     const row_map& all_market_rows,
                                                     const std::vector<scan_row>& latest_rows) {
    std::vector<const scan_row*> out;
    if (!search_text.empty() || is_all_symbols_filter(selected_filter)) {
        out.reserve(all_market_rows.size());
        for (const auto& r : all_market_rows) {
            out.push_back(&r);
        }
    } else {
        out.reserve(latest_rows.size());
        for (const auto& r : latest_rows) {
            out.push_back(&r);
        }
    }
    return out;
}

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
            kept.push_back({r, day_change(*r), volume});
        }
    }
    std::stable_sort(kept.begin(), kept.end(), [](const candidate& a, const candidate& b) {
        if (a.row->score != b.row->score) {
            return a.row->score > b.row->score;
        }
        if (a.row->volume_surge != b.row->volume_surge) {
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

void sort_rows(std::vector<const scan_row*>& rows, std::string_view column, bool reverse) {
    std::vector<std::pair<sort_key, const scan_row*>> keyed;
    keyed.reserve(rows.size());
    for (const scan_row* r : rows) {
        keyed.emplace_back(sort_value(*r, column), r);
    }
    // Both directions are stable: equal keys keep their source (rank) order.
    if (reverse) {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return b.first < a.first; });
    } else {
        std::stable_sort(keyed.begin(), keyed.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        rows[i] = keyed[i].second;
    }
}

// --- model ---

market_table_model::market_table_model(QObject* parent) : QAbstractTableModel(parent) {}

int market_table_model::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int market_table_model::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(MARKET_TABLE_COLUMN_COUNT);
}

QVariant market_table_model::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= static_cast<int>(rows_.size()) ||
        index.column() >= static_cast<int>(MARKET_TABLE_COLUMN_COUNT)) {
        return {};
    }
    const shown_row& r = rows_[static_cast<std::size_t>(index.row())];
    return tagged_cell_data(role, r.cells[static_cast<std::size_t>(index.column())],
                            row_tag_background(r.tag));
}

QVariant market_table_model::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 ||
        section >= static_cast<int>(MARKET_TABLE_COLUMN_COUNT)) {
        return {};
    }
    return heading_data(role,
                        QString::fromUtf8(market_columns[static_cast<std::size_t>(section)].key));
}

void market_table_model::set_rows(std::vector<shown_row> rows) {
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

// --- view ---

market_table_view::market_table_view(QWidget* parent) : QTableView(parent) {
    // The wheel rule counts in rows, so the scroll bar steps by rows too.
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
}

QSize market_table_view::sizeHint() const {
    QSize hint = QTableView::sizeHint();
    const int rows_height = 30 * verticalHeader()->defaultSectionSize();
    hint.setHeight(horizontalHeader()->sizeHint().height() + rows_height + 2 * frameWidth());
    return hint;
}

void market_table_view::wheelEvent(QWheelEvent* event) {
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

void market_table_view::mouseDoubleClickEvent(QMouseEvent* event) {
    QTableView::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit left_double_clicked();
    }
}

// --- the table ---

market_table::market_table(QWidget* table_frame, QLineEdit* search_entry, QComboBox* filter_box,
                           QLabel* status_label, const scan_engine& engine, QObject* parent)
    : QObject(parent),
      engine_(engine),
      search_entry_(search_entry),
      filter_box_(filter_box),
      status_label_(status_label),
      view_(new market_table_view(table_frame)),
      model_(new market_table_model(view_)) {
    view_->setObjectName(QStringLiteral("table"));
    view_->setModel(model_);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->setSortingEnabled(false);  // sorting is ours: stable, by sort_value
    view_->setShowGrid(false);
    view_->setWordWrap(false);
    view_->verticalHeader()->hide();
    QHeaderView* header = view_->horizontalHeader();
    header->setSectionsClickable(true);
    header->setStretchLastSection(false);
    header->setDefaultAlignment(Qt::AlignCenter);
    for (std::size_t i = 0; i < market_columns.size(); ++i) {
        view_->setColumnWidth(static_cast<int>(i), market_columns[i].width);
    }
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (section >= 0 && section < static_cast<int>(market_columns.size())) {
            sort_table_by(market_columns[static_cast<std::size_t>(section)].key);
        }
    });
    connect(view_, &market_table_view::left_double_clicked, this,
            &market_table::row_double_clicked);

    if (table_frame->layout() == nullptr) {
        auto* layout = new QHBoxLayout(table_frame);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    table_frame->layout()->addWidget(view_);

    filter_box_->clear();
    for (std::string_view f : market_filters) {
        filter_box_->addItem(QString::fromUtf8(f));
    }
    filter_box_->setEditable(false);
    filter_box_->setMinimumContentsLength(18);
    filter_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    filter_box_->setCurrentIndex(0);

    connect(search_entry_, &QLineEdit::textChanged, this, [this] { display_rows(); });
    connect(filter_box_, &QComboBox::currentIndexChanged, this, [this] { display_rows(); });
    connect(filter_box_, &QComboBox::activated, this, [this] { display_rows(); });
}

void market_table::display_rows() {
    const std::string search =
        text_format::upper(text_format::strip(search_entry_->text().toStdString()));
    const std::string filter = text_format::strip(filter_box_->currentText().toStdString());

    const std::vector<const scan_row*> source =
        get_display_source_rows(search, filter, engine_.all_market_rows, engine_.latest_rows);
    std::vector<const scan_row*> ordered;
    const bool top = filter == TOP_OPPORTUNITIES_FILTER;
    if (top) {
        ordered = get_top_opportunities(source, 10);
    } else {
        ordered = source;
        sort_rows(ordered, sort_column_, sort_reverse_);
    }

    std::vector<market_table_model::shown_row> shown;
    shown.reserve(ordered.size());
    for (const scan_row* r : ordered) {
        if (!search.empty() && text_format::upper(r->symbol).find(search) == std::string::npos) {
            continue;
        }
        if (!top && !row_matches_filter(*r, filter)) {
            continue;
        }
        market_table_model::shown_row s;
        for (std::size_t c = 0; c < MARKET_TABLE_COLUMN_COUNT; ++c) {
            s.cells[c] = qs(cell_text(*r, market_columns[c].key));
        }
        s.tag = get_row_tag(*r);
        shown.push_back(std::move(s));
    }
    const std::size_t shown_count = shown.size();
    model_->set_rows(std::move(shown));

    if (!search.empty() || (!filter.empty() && filter != "All")) {
        status_label_->setText(QStringLiteral("Connection: Online - Showing %1 of %2")
                                   .arg(shown_count)
                                   .arg(source.size()));
        ui_style::set_text_colour(status_label_, QStringLiteral("green"));
    }
}

void market_table::sort_table_by(std::string_view column) {
    if (column == sort_column_) {
        sort_reverse_ = !sort_reverse_;
    } else {
        sort_column_ = std::string(column);
        sort_reverse_ = false;
    }
    display_rows();
}

void market_table::apply_filter(const QString& filter) {
    const int index = filter_box_->findText(filter);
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
    model_->set_rows({});
}

QString market_table::selected_symbol() const {
    const QModelIndexList selected = view_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return {};
    }
    int first = selected.front().row();
    for (const QModelIndex& i : selected) {
        first = std::min(first, i.row());
    }
    return model_->rows()[static_cast<std::size_t>(first)].cells[col_symbol];
}

}  // namespace tickmere::dashboard

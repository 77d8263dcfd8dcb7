#include "dashboard/market_table.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <charconv>
#include <cmath>

#include "core/text_format.h"
#include "dashboard/ui_style.h"
#include "engine/scan_engine.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"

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
    return dashboard::column_index(market_columns, key);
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

using ui_style::q;
namespace palette = ui_style::palette;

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
            return status_text(row);
        case col_high:
            return row.high_52w;
        case col_distance:
            return row.distance_text;
        case col_breakout:
            return std::string(breakout_52week::short_text(row.breakout));
        case col_score:
            return std::to_string(row.score);
        case col_signal:
            return scan_rules::signal_text(row.signal);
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
    using scan_rules::trail_direction;
    if (f == "NEW") {
        return row.direction == trail_direction::new_entry;
    }
    if (f == "UP") {
        return row.direction == trail_direction::up;
    }
    if (f == "DOWN") {
        return row.direction == trail_direction::down;
    }
    if (f == "Recovery") {
        return scan_rules::is_recovery_move(row.percent_move);
    }
    if (f == "Volume Surge") {
        return row.volume_surge;
    }
    if (f == "52W Breakout") {
        return breakout_52week::is_at_or_above_high(row.breakout);
    }
    if (f == "Near 52W High") {
        return breakout_52week::is_near_high(row.breakout);
    }
    if (f == "No 52W Data") {
        return row.breakout == breakout_52week::week52_state::no_data;
    }
    // The signal filters are named by the signal's own text.
    if (const scan_rules::signal_kind s = scan_rules::signal_from_text(f);
        s != scan_rules::signal_kind::none) {
        return row.signal == s;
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
    stable_sort_by(
        rows, [column](const scan_row* r) { return sort_value(*r, column); }, reverse);
}

// --- the table ---

market_table::market_table(QWidget* table_frame, QLineEdit* search_entry, QComboBox* filter_box,
                           QLabel* status_label, const scan_outcome& last_scan, QObject* parent)
    : QObject(parent),
      last_scan_(last_scan),
      search_entry_(search_entry),
      filter_box_(filter_box),
      status_label_(status_label),
      view_(new tagged_table_view(new tagged_table_model(market_columns), column_fit::fill, 30,
                                  table_frame)) {
    view_->setObjectName(QStringLiteral("table"));
    view_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A trail's newest ranks are at its end.
    view_->elide_left("Status");
    view_->show_sort(sort_.column, sort_.reverse);
    connect(view_, &tagged_table_view::heading_clicked, this,
            [this](std::string_view column) { sort_table_by(column); });
    connect(view_, &tagged_table_view::left_double_clicked, this,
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
        get_display_source_rows(search, filter, last_scan_.all_market_rows, last_scan_.latest_rows);
    std::vector<const scan_row*> ordered;
    const bool top = filter == TOP_OPPORTUNITIES_FILTER;
    if (top) {
        ordered = get_top_opportunities(source, TOP_OPPORTUNITIES_LIMIT);
        view_->show_sort({}, false);  // opportunity order: no heading is sorted
    } else {
        ordered = source;
        sort_rows(ordered, sort_.column, sort_.reverse);
        view_->show_sort(sort_.column, sort_.reverse);
    }

    std::vector<tagged_row> shown;
    shown.reserve(ordered.size());
    for (const scan_row* r : ordered) {
        if (!search.empty() && text_format::upper(r->symbol).find(search) == std::string::npos) {
            continue;
        }
        if (!top && !row_matches_filter(*r, filter)) {
            continue;
        }
        tagged_row s;
        s.cells.reserve(MARKET_TABLE_COLUMN_COUNT);
        for (const table_column& c : market_columns) {
            s.cells.push_back(q(cell_text(*r, c.key)));
        }
        s.background = row_tag_background(get_row_tag(*r));
        shown.push_back(std::move(s));
    }
    const std::size_t shown_count = shown.size();
    model()->set_rows(std::move(shown));

    if (!search.empty() || (!filter.empty() && filter != "All")) {
        status_label_->setText(QStringLiteral("Connection: Online - Showing %1 of %2")
                                   .arg(shown_count)
                                   .arg(source.size()));
        ui_style::set_text_colour(status_label_, q(palette::status_good));
    }
}

void market_table::sort_table_by(std::string_view column) {
    sort_.click(column);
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
    model()->set_rows({});
}

QString market_table::selected_symbol() const {
    const int first = view_->first_selected_row();
    if (first < 0) {
        return {};
    }
    return model()->rows()[static_cast<std::size_t>(first)].cells[col_symbol];
}

}  // namespace tickmere::dashboard

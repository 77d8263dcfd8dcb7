/*
 * Gives table rows their colours and answers Qt's questions about how cells and headings look.
 * get_row_tag reduces a scan row to one tag, and row_tag_background turns that tag into the colour
 * text that tagged_cell_data parses for the background role. The functions keep no state, so the
 * same input gives the same look in each table that uses them.
 */
#include "dashboard/table/row_colors.h"

#include <QColor>

#include "dashboard/window/ui_style.h"
#include "engine/scan_engine.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"

namespace tickmere::dashboard {

// The order of the tests is the priority, so moving one recolours rows that meet several. A row
// with a watch signal and a change of -1.5 is tagged watch, not down.
row_tag get_row_tag(const scan_row& row) {
    if (breakout_52week::is_at_or_above_high(row.breakout)) {
        return row_tag::breakout;
    }
    if (breakout_52week::is_near_high(row.breakout)) {
        return row_tag::near_breakout;
    }
    if (row.signal == scan_rules::signal_kind::strong_watch) {
        return row_tag::strong_watch;
    }
    if (row.signal == scan_rules::signal_kind::watch) {
        return row_tag::watch;
    }
    // The table shows Change % in its number form; the cleaner reads that text as a scan did.
    const double change = clean_change_percent(row.change_percent);
    // Comes before the trail tests, so a recovering row with a change of -1 and an up trail is
    // tagged recovery, not up.
    if (scan_rules::is_recovery_move(row.percent_move) && change < 0) {
        return row_tag::recovery;
    }
    using scan_rules::trail_direction;
    if (row.direction == trail_direction::new_entry) {
        return row_tag::new_;
    }
    if (row.direction == trail_direction::up) {
        return row_tag::up;
    }
    if (row.direction == trail_direction::down) {
        return row_tag::down;
    }
    // Reached only when the trail gave no answer; a change of exactly 0 fails both tests and ends
    // as weak.
    if (change > 0) {
        return row_tag::up;
    }
    if (change < 0) {
        return row_tag::down;
    }
    return row_tag::weak;
}

// The switch has no default, so a compiler that checks enum switches can point out a new tag
// without a case. Until it gets one, such a tag falls out to "weak".
std::string_view row_tag_name(row_tag tag) {
    switch (tag) {
        case row_tag::breakout:
            return "breakout";
        case row_tag::near_breakout:
            return "near_breakout";
        case row_tag::strong_watch:
            return "strong_watch";
        case row_tag::watch:
            return "watch";
        case row_tag::recovery:
            return "recovery";
        case row_tag::new_:
            return "new";
        case row_tag::up:
            return "up";
        case row_tag::down:
            return "down";
        case row_tag::weak:
            break;
    }
    return "weak";
}

// Falls back to the weak colour in the same way; a new tag needs a case here as well as in
// row_tag_name.
std::string_view row_tag_background(row_tag tag) {
    switch (tag) {
        case row_tag::breakout:
            return ui_style::palette::row_breakout;
        case row_tag::near_breakout:
            return ui_style::palette::row_near_breakout;
        case row_tag::strong_watch:
            return ui_style::palette::row_strong_watch;
        case row_tag::watch:
            return ui_style::palette::row_watch;
        case row_tag::recovery:
            return ui_style::palette::row_recovery;
        case row_tag::new_:
            return ui_style::palette::row_new;
        case row_tag::up:
            return ui_style::palette::row_up;
        case row_tag::down:
            return ui_style::palette::row_down;
        case row_tag::weak:
            break;
    }
    return ui_style::palette::row_weak;
}

QVariant tagged_cell_data(int role, const QString& text, std::string_view background) {
    auto colour = [](std::string_view hex) {
        // The length is passed along because a string_view need not end in a null character.
        return QColor::fromString(
            QLatin1StringView(hex.data(), static_cast<qsizetype>(hex.size())));
    };
    switch (role) {
        case Qt::DisplayRole:
            return text;
        // fromValue keeps the flags type inside the variant instead of a bare number.
        case Qt::TextAlignmentRole:
            return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
        case Qt::BackgroundRole:
            return colour(background);
        case Qt::ForegroundRole:
            return colour(ROW_TEXT_COLOUR);
        // An empty variant leaves the role to Qt's defaults. tagged_table_model::data also ends
        // here for a cell without a tool tip.
        default:
            return {};
    }
}

// The view's heading_need measures the text given here for DisplayRole, so a longer heading also
// asks for a wider column.
QVariant heading_data(int role, const QString& text) {
    if (role == Qt::DisplayRole) {
        return text;
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    return {};
}

}  // namespace tickmere::dashboard

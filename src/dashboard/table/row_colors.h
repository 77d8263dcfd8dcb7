#pragma once
// The row colouring rule shared by the market table and the My Stocks table: one of nine tags
// per row, each with its background colour (the text stays black).
#include <QString>
#include <QVariant>

#include <array>
#include <string_view>

#include "engine/scan_row.h"

namespace tickmere::dashboard {

enum class row_tag { breakout, near_breakout, strong_watch, watch, recovery, new_, up, down, weak };

// The first rule that holds: 52-week breakout or at high, near the high, Strong Watch, Watch,
// recovery (% move >= 2 on a falling day), NEW, UP trail, DOWN trail, rising day, falling day,
// else weak.
row_tag get_row_tag(const scan_row& row);

// "breakout", "near_breakout", ..., "new", ..., "weak".
std::string_view row_tag_name(row_tag tag);
// "#FFCC80" and so on.
std::string_view row_tag_background(row_tag tag);

inline constexpr std::string_view ROW_TEXT_COLOUR = "#000000";

inline constexpr std::array<row_tag, 9> all_row_tags = {
    row_tag::breakout, row_tag::near_breakout, row_tag::strong_watch,
    row_tag::watch,    row_tag::recovery,      row_tag::new_,
    row_tag::up,       row_tag::down,          row_tag::weak};

// What a cell of a colour-tagged table row gives for a role: its text, centred, in the row text
// colour on the given background; nothing for other roles.
QVariant tagged_cell_data(int role, const QString& text, std::string_view background);
// What a column heading gives for a role: its text, centred.
QVariant heading_data(int role, const QString& text);

}  // namespace tickmere::dashboard

#pragma once
// The daily scan log: every scan's Top rows appended to "{YYYY-MM-DD}.csv" in the log folder.
#include <string>
#include <vector>

#include "core/clock.h"
#include "engine/scan_row.h"

namespace tickmere::logger {

// Appends rows, each stamped with now's local 24-hour time, to the file of now's local date,
// writing the column line first when this save creates the file. Nothing happens for an empty
// list. Every failure throws (app_paths::folder_error or std::system_error) so the scan can print
// "Database save error: {error}".
void save_market_snapshot(const std::vector<scan_row>& rows, time_point now);

// One row's fields as the log writes them, after its time; a replay compares its rows with these.
std::vector<std::string> row_fields(const std::string& time, const scan_row& row);

// One CSV field with minimal quoting: quoted only when it holds a comma, a double quote, a
// carriage return or a line feed, with inner quotes doubled.
std::string csv_field(const std::string& text);

}  // namespace tickmere::logger

#pragma once
// A symbol's chart series over the last days, read from the history database's snapshots.
#include <chrono>
#include <filesystem>
#include <string>

#include "core/clock.h"
#include "engine/chart_series.h"

namespace tickmere::history_db {

// Snapshots are taken five minutes apart (a little more, as a scan falls due); two rows of one
// symbol further apart than this have a snapshot without it, or a pause of the application,
// between them.
inline constexpr std::chrono::seconds HISTORY_GAP{450};

// The symbol's rows at or after window_start(days, now), oldest first, as chart points. A point
// is at or above the high when its price reaches week_high (0: no 52-week data). A symbol absent
// from a later snapshot that exists gets a left-Top marker on its last row before it. Throws on
// any database failure.
chart_series::series load_history_series(const std::filesystem::path& db_file,
                                         const std::string& upper_symbol, int days, time_point now,
                                         double week_high);

}  // namespace tickmere::history_db

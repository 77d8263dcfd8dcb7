#pragma once
// The choices a user makes in the window, kept in one small JSON file in the config folder so
// that they survive restarts. A missing, unreadable or partly wrong file gives the defaults for
// what it cannot supply; the file is written whole, atomically, like the other stores.
#include <filesystem>
#include <string>
#include <vector>

namespace tickmere::user_settings {

inline constexpr int DEFAULT_RECORDING_DAYS = 20;
// The exchange's usual hours: Monday to Thursday 09:30-15:30, Friday 09:15-12:00 and
// 14:30-16:30 (the midday prayer break). The charts leave every other hour out of 3D to 30D.
inline constexpr const char* DEFAULT_CHART_SESSION_HOURS =
    "Mon-Thu 09:30-15:30, Fri 09:15-12:00 14:30-16:30";
inline constexpr int DEFAULT_CHART_AVERAGE_BARS = 20;
inline constexpr int DEFAULT_RVOL_SESSIONS = 10;
inline constexpr int MAX_RVOL_SESSIONS = 40;  // the sessions the volume profile keeps

struct settings {
    bool breakout_popups = true;                  // "breakout_popups"
    int recording_days = DEFAULT_RECORDING_DAYS;  // "recording_days", at least 1
    // "chart_session_hours", read by the charts; a text they cannot read gives them the default.
    std::string chart_session_hours = DEFAULT_CHART_SESSION_HOURS;
    // "chart_average_bars": the charts' moving average, over this many bars, 2 to 500.
    int chart_average_bars = DEFAULT_CHART_AVERAGE_BARS;
    // "rvol_sessions": RVol averages over the last this many sessions a symbol traded, 1 to 40.
    int rvol_sessions = DEFAULT_RVOL_SESSIONS;
    // "market_columns": the market table's optional columns shown ("RVol", "Value"), in order.
    std::vector<std::string> market_columns;
    // "top_list_min_value": the top lists leave out symbols with less value traded (rupees).
    double top_list_min_value = 0.0;
};

// Never throws: a missing or unreadable file, or a member of the wrong type, gives its default.
settings load(const std::filesystem::path& file);

// Creates the file's folder when missing and replaces the file whole. Throws std::system_error
// (or app_paths::folder_error) with the text the user sees when it cannot.
void save(const std::filesystem::path& file, const settings& values);

}  // namespace tickmere::user_settings

#pragma once
// The choices a user makes in the window, kept in one small JSON file in the config folder so
// that they survive restarts. A missing, unreadable or partly wrong file gives the defaults for
// what it cannot supply; the file is written whole, atomically, like the other stores, and keeps
// the members it does not know, in their order, so a hand edit or a newer version's choice stays.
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
inline constexpr int MIN_CHART_AVERAGE_BARS = 2;
inline constexpr int MAX_CHART_AVERAGE_BARS = 500;
inline constexpr int MAX_RECORDING_DAYS = 100000;
inline constexpr int DEFAULT_BREAKOUT_COOLDOWN_MINUTES = 30;
inline constexpr int MAX_BREAKOUT_COOLDOWN_MINUTES = 24 * 60;
inline constexpr double DEFAULT_BREAKOUT_REARM_PERCENT = 1.0;
inline constexpr double MAX_BREAKOUT_REARM_PERCENT = 100.0;
// Rupees; far above a whole day's trade on the exchange.
inline constexpr double MAX_MIN_VALUE_TRADED = 1e15;
inline constexpr int DEFAULT_RVOL_SESSIONS = 10;
inline constexpr int MAX_RVOL_SESSIONS = 40;  // the sessions the volume profile keeps

struct settings {
    bool breakout_popups = true;                  // "breakout_popups"
    int recording_days = DEFAULT_RECORDING_DAYS;  // "recording_days", 1 to MAX_RECORDING_DAYS
    // "chart_session_hours", read by the charts; a text they cannot read gives them the default.
    std::string chart_session_hours = DEFAULT_CHART_SESSION_HOURS;
    // "chart_average_bars": the charts' moving average, over this many bars, 2 to 500.
    int chart_average_bars = DEFAULT_CHART_AVERAGE_BARS;
    // "breakout_cooldown_minutes", 0 (off) to a day: a symbol's breakout is announced at most
    // once in this time ...
    int breakout_cooldown_minutes = DEFAULT_BREAKOUT_COOLDOWN_MINUTES;
    // "breakout_rearm_percent", 0 to 100: ... unless its price is this much above the price last
    // announced.
    double breakout_rearm_percent = DEFAULT_BREAKOUT_REARM_PERCENT;
    // "min_value_traded", rupees (current x volume) below which a breakout is not announced;
    // 0 is off.
    double min_value_traded = 0.0;
    // "store_change_summary": the breakouts a new 52-week store alone makes are announced as one
    // line instead of one line each.
    bool store_change_summary = true;
    // "tray_notifications": alerts reach the system tray while the window is not in front.
    bool tray_notifications = true;
    // "alert_sound": a short sound with each announced alert.
    bool alert_sound = false;
    // "rvol_sessions": RVol averages over the last this many sessions a symbol traded, 1 to 40.
    int rvol_sessions = DEFAULT_RVOL_SESSIONS;
    // "market_columns": the market table's optional columns shown ("RVol", "Value"), in order.
    std::vector<std::string> market_columns;
    // "market_column_order": the market table's column keys left to right as the user dragged
    // them; empty for the table's own order.
    std::vector<std::string> market_column_order;
    // "top_list_min_value": the top lists leave out symbols with less value traded (rupees).
    double top_list_min_value = 0.0;

    bool operator==(const settings&) const = default;
};

// A member the file holds whose value could not be used: its key, its value as written in the
// file, and the default used instead.
struct refused_value {
    std::string key;
    std::string value;
    std::string used;
};

struct load_result {
    settings values;
    std::vector<refused_value> refused;
};

// Never throws: a missing or unreadable file gives the defaults; a member of the wrong type or
// out of range gives its default and is listed as refused. A file present but not JSON is marked
// for unreadable_files, so the next save keeps it aside first.
load_result read(const std::filesystem::path& file);

// read(), and one console line per refused member:
// "Settings: {key} value {value} refused, using the default {default}".
settings load(const std::filesystem::path& file);

// The console line for one refused member.
std::string refused_line(const refused_value& r);

// Writes the known members with these values over the file's members of the same key, in the
// file's order, and appends the ones it did not have; every other member stays as it was.
// Creates the file's folder when missing and replaces the file whole. Throws std::system_error
// (or app_paths::folder_error) with the text the user sees when it cannot.
void save(const std::filesystem::path& file, const settings& values);

}  // namespace tickmere::user_settings

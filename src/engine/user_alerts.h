#pragma once
// The trader's own alerts ("Alert me when PSO rises above 372"): what they watch, when they
// fire, and their file, config/alerts.json. An alert fires once when its condition comes to
// hold and is armed again only once the condition has stopped holding, so a price that stays
// above its level fires once, and again only after it has gone back below and crossed again.
// No Qt here.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scan_row.h"

namespace tickmere::user_alerts {

inline constexpr std::size_t MAX_ALERTS = 200;

enum class condition {
    price_above,    // Current above the level
    price_below,    // Current below the level
    change_beyond,  // Change % beyond +level or below -level
    value_above,    // Current x Volume (rupees) above the level
};

struct alert {
    std::string symbol;  // upper case
    condition when = condition::price_above;
    double level = 0.0;  // above 0
    bool armed = true;   // false after firing, until the condition stops holding
    bool operator==(const alert&) const = default;
};

// "price_above", ... as in the file; and back (false for an unknown name).
std::string_view condition_key(condition c);
bool condition_from_key(std::string_view key, condition& out);
// What the Alerts window shows: "rises above", "falls below", "moves beyond ±", "value traded
// above".
std::string_view condition_label(condition c);
// The level as the trader reads it: 372.00, ±3.00%, 50,000,000.
std::string level_text(condition c, double level);

struct fired_alert {
    std::size_t index;    // into the list checked
    std::string message;  // the log entry: "🔔 PSO crossed above 372.00 (372.40)"
};

// Checks every alert against one successful scan's rows (by upper-case symbol). An alert of a
// symbol the scan did not list, or listed without a price, is left as it is. Changes the armed
// flags; changed tells whether any flag changed (the file is then to be saved).
std::vector<fired_alert> check(std::vector<alert>& alerts, const row_map& rows, bool& changed);

// The file: a JSON array of {"symbol", "when", "level", "armed"} objects. Elements that do not
// read as an alert are skipped. A missing file gives no alerts; one present but not readable
// gives none and is marked for unreadable_files, so the next save keeps it aside first. Never
// throws.
std::vector<alert> load(const std::filesystem::path& file);
std::string file_text(const std::vector<alert>& alerts);
// Creates the folder when missing and replaces the file whole. A failure prints
// "Alerts save error: {error}" and gives false; it never throws.
bool save(const std::filesystem::path& file, const std::vector<alert>& alerts);

}  // namespace tickmere::user_alerts

#include "core/user_settings.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "core/app_paths.h"
#include "core/atomic_file.h"
#include "core/console_log.h"
#include "core/text_format.h"
#include "core/unreadable_files.h"

namespace tickmere::user_settings {

namespace {

using json = nlohmann::ordered_json;

std::optional<json> parse_file(const std::filesystem::path& file, bool& unreadable) {
    unreadable = false;
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return std::nullopt;
    }
    std::string bytes;
    try {
        bytes = atomic_file::read(file);
    } catch (const std::exception&) {
        unreadable = true;
        return std::nullopt;
    }
    auto parsed = json::parse(bytes, nullptr, false);
    if (!parsed.is_object()) {
        unreadable = !bytes.empty();
        return std::nullopt;
    }
    return parsed;
}

// Each member: how it is read (nothing when the value cannot be used) and written.
struct member {
    const char* key;
    bool (*read)(const json& value, settings& into);
    json (*write)(const settings& from);
};

bool read_flag(const json& v, bool& into) {
    if (!v.is_boolean()) {
        return false;
    }
    into = v.get<bool>();
    return true;
}

bool read_whole(const json& v, long long low, long long high, int& into) {
    if (!v.is_number_integer()) {
        return false;
    }
    const auto n = v.get<long long>();
    if (n < low || n > high) {
        return false;
    }
    into = static_cast<int>(n);
    return true;
}

bool read_decimal(const json& v, double low, double high, double& into) {
    if (!v.is_number()) {
        return false;
    }
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < low || d > high) {
        return false;
    }
    into = d;
    return true;
}

// A list of names; members that are not texts are left out.
bool read_names(const json& v, std::vector<std::string>& into) {
    if (!v.is_array()) {
        return false;
    }
    into.clear();
    for (const auto& name : v) {
        if (name.is_string()) {
            into.push_back(name.get<std::string>());
        }
    }
    return true;
}

// Decimals through the project's own shortest form, so 1.0 is written "1.0" and 0.1 "0.1".
json decimal(double v) {
    return json::parse(text_format::shortest(v));
}

const member members[] = {
    {"breakout_popups", [](const json& v, settings& s) { return read_flag(v, s.breakout_popups); },
     [](const settings& s) { return json(s.breakout_popups); }},
    {"recording_days",
     [](const json& v, settings& s) {
         return read_whole(v, 1, MAX_RECORDING_DAYS, s.recording_days);
     },
     [](const settings& s) { return json(s.recording_days); }},
    {"chart_session_hours",
     [](const json& v, settings& s) {
         if (!v.is_string()) {
             return false;
         }
         s.chart_session_hours = v.get<std::string>();
         return true;
     },
     [](const settings& s) { return json(s.chart_session_hours); }},
    {"chart_average_bars",
     [](const json& v, settings& s) {
         return read_whole(v, MIN_CHART_AVERAGE_BARS, MAX_CHART_AVERAGE_BARS, s.chart_average_bars);
     },
     [](const settings& s) { return json(s.chart_average_bars); }},
    {"breakout_cooldown_minutes",
     [](const json& v, settings& s) {
         return read_whole(v, 0, MAX_BREAKOUT_COOLDOWN_MINUTES, s.breakout_cooldown_minutes);
     },
     [](const settings& s) { return json(s.breakout_cooldown_minutes); }},
    {"breakout_rearm_percent",
     [](const json& v, settings& s) {
         return read_decimal(v, 0.0, MAX_BREAKOUT_REARM_PERCENT, s.breakout_rearm_percent);
     },
     [](const settings& s) { return decimal(s.breakout_rearm_percent); }},
    {"min_value_traded",
     [](const json& v, settings& s) {
         return read_decimal(v, 0.0, MAX_MIN_VALUE_TRADED, s.min_value_traded);
     },
     [](const settings& s) { return decimal(s.min_value_traded); }},
    {"store_change_summary",
     [](const json& v, settings& s) { return read_flag(v, s.store_change_summary); },
     [](const settings& s) { return json(s.store_change_summary); }},
    {"tray_notifications",
     [](const json& v, settings& s) { return read_flag(v, s.tray_notifications); },
     [](const settings& s) { return json(s.tray_notifications); }},
    {"alert_sound", [](const json& v, settings& s) { return read_flag(v, s.alert_sound); },
     [](const settings& s) { return json(s.alert_sound); }},
    {"rvol_sessions",
     [](const json& v, settings& s) {
         return read_whole(v, 1, MAX_RVOL_SESSIONS, s.rvol_sessions);
     },
     [](const settings& s) { return json(s.rvol_sessions); }},
    {"market_columns", [](const json& v, settings& s) { return read_names(v, s.market_columns); },
     [](const settings& s) { return json(s.market_columns); }},
    {"market_column_order",
     [](const json& v, settings& s) { return read_names(v, s.market_column_order); },
     [](const settings& s) { return json(s.market_column_order); }},
    {"top_list_min_value",
     [](const json& v, settings& s) {
         return read_decimal(v, 0.0, MAX_MIN_VALUE_TRADED, s.top_list_min_value);
     },
     [](const settings& s) { return decimal(s.top_list_min_value); }},
};

}  // namespace

load_result read(const std::filesystem::path& file) {
    load_result out;
    bool unreadable = false;
    const auto parsed = parse_file(file, unreadable);
    if (unreadable) {
        unreadable_files::mark(file);
    }
    if (!parsed) {
        return out;
    }
    const settings defaults;
    for (const member& m : members) {
        const auto it = parsed->find(m.key);
        if (it == parsed->end() || m.read(*it, out.values)) {
            continue;
        }
        out.refused.push_back({m.key, it->dump(-1, ' ', false, json::error_handler_t::replace),
                               m.write(defaults).dump()});
    }
    return out;
}

std::string refused_line(const refused_value& r) {
    return "Settings: " + r.key + " value " + r.value + " refused, using the default " + r.used;
}

settings load(const std::filesystem::path& file) {
    load_result result = read(file);
    for (const refused_value& r : result.refused) {
        console_log::write(console_log::topic::settings_refused, refused_line(r));
    }
    return result.values;
}

void save(const std::filesystem::path& file, const settings& values) {
    // A file that could not be read is kept aside by the write (atomic_file) and begun afresh.
    bool unreadable = false;
    json out = parse_file(file, unreadable).value_or(json::object());
    if (unreadable) {
        unreadable_files::mark(file);
    }
    for (const member& m : members) {
        out[m.key] = m.write(values);
    }
    app_paths::ensure_folder(file.parent_path());
    // One member a line, in the platform's line ends like every other file the system writes.
    std::string text;
    for (const char c : out.dump(2, ' ', false, json::error_handler_t::replace)) {
        if (c == '\n') {
            text += text_format::line_end;
        } else {
            text += c;
        }
    }
    text += text_format::line_end;
    atomic_file::write(file, text);
}

}  // namespace tickmere::user_settings

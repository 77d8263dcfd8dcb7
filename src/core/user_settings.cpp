#include "core/user_settings.h"

#include <nlohmann/json.hpp>

#include "core/app_paths.h"
#include "core/atomic_file.h"
#include "core/text_format.h"

namespace tickmere::user_settings {

settings load(const std::filesystem::path& file) {
    settings values;
    std::string bytes;
    try {
        bytes = atomic_file::read(file);
    } catch (const std::exception&) {
        return values;
    }
    const auto json = nlohmann::ordered_json::parse(bytes, nullptr, false);
    if (!json.is_object()) {
        return values;
    }
    if (auto it = json.find("breakout_popups"); it != json.end() && it->is_boolean()) {
        values.breakout_popups = it->get<bool>();
    }
    if (auto it = json.find("recording_days"); it != json.end() && it->is_number_integer()) {
        const auto days = it->get<long long>();
        if (days >= 1 && days <= 100000) {
            values.recording_days = static_cast<int>(days);
        }
    }
    if (auto it = json.find("chart_session_hours"); it != json.end() && it->is_string()) {
        values.chart_session_hours = it->get<std::string>();
    }
    if (auto it = json.find("chart_average_bars"); it != json.end() && it->is_number_integer()) {
        const auto bars = it->get<long long>();
        if (bars >= 2 && bars <= 500) {
            values.chart_average_bars = static_cast<int>(bars);
        }
    }
    if (auto it = json.find("rvol_sessions"); it != json.end() && it->is_number_integer()) {
        const auto sessions = it->get<long long>();
        if (sessions >= 1 && sessions <= MAX_RVOL_SESSIONS) {
            values.rvol_sessions = static_cast<int>(sessions);
        }
    }
    if (auto it = json.find("market_columns"); it != json.end() && it->is_array()) {
        for (const auto& column : *it) {
            if (column.is_string()) {
                values.market_columns.push_back(column.get<std::string>());
            }
        }
    }
    if (auto it = json.find("top_list_min_value"); it != json.end() && it->is_number()) {
        const auto rupees = it->get<double>();
        if (rupees >= 0.0 && rupees < 1e15) {
            values.top_list_min_value = rupees;
        }
    }
    return values;
}

void save(const std::filesystem::path& file, const settings& values) {
    nlohmann::ordered_json json;
    json["breakout_popups"] = values.breakout_popups;
    json["recording_days"] = values.recording_days;
    json["chart_session_hours"] = values.chart_session_hours;
    json["chart_average_bars"] = values.chart_average_bars;
    json["rvol_sessions"] = values.rvol_sessions;
    json["market_columns"] = values.market_columns;
    // Whole rupees are what a user writes; a fraction is kept as the shortest text.
    if (values.top_list_min_value ==
        static_cast<double>(static_cast<long long>(values.top_list_min_value))) {
        json["top_list_min_value"] = static_cast<long long>(values.top_list_min_value);
    } else {
        json["top_list_min_value"] = values.top_list_min_value;
    }
    app_paths::ensure_folder(file.parent_path());
    // One member a line, in the platform's line ends like every other file the system writes.
    std::string text;
    for (const char c : json.dump(2)) {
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

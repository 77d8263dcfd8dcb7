/*
 * Tests price, change and traded-value alerts against the latest rows, and keeps the alerts in a
 * JSON file. An alert fires when its condition begins to hold and then stays silent until a check
 * finds the condition no longer true. That armed flag lives in the alert itself and is stored with
 * it, so check reports when the list has changed and needs saving. Wording and file keys come from
 * one table, which loading and saving share.
 */
#include "engine/user_alerts.h"

#include <cmath>
#include <nlohmann/json.hpp>
#include <system_error>

#include "core/app_paths.h"
#include "core/atomic_file.h"
#include "core/console_log.h"
#include "core/text_format.h"
#include "core/unreadable_files.h"

namespace tickmere::user_alerts {

namespace {

using json = nlohmann::ordered_json;

struct condition_names {
    condition c;
    std::string_view key;
    std::string_view label;
    std::string_view crossed;  // the log entry's words after the symbol
};

// The keys are what the file stores: load skips an alert whose key is not found here, so renaming
// one drops the alerts already saved under it. The labels and log words can change freely.
constexpr condition_names names[] = {
    {condition::price_above, "price_above", "rises above", "crossed above"},
    {condition::price_below, "price_below", "falls below", "crossed below"},
    {condition::change_beyond, "change_beyond", "moves beyond", "moved beyond"},
    {condition::value_above, "value_above", "value traded above", "value traded above"},
};

const condition_names& named(condition c) {
    for (const auto& n : names) {
        if (n.c == c) {
            return n;
        }
    }
    // A condition missing from the table would take the first entry's texts, so a new enum value
    // needs its own row here as well as cases in the switches below.
    return names[0];
}

std::string whole_rupees(double v) {
    return text_format::thousands(static_cast<std::int64_t>(std::llround(v)));
}

std::string percent(double v, bool show_sign) {
    return (show_sign ? text_format::signed_fixed2(v) : text_format::fixed2(v)) + "%";
}

// The figure the condition is about, in the row.
double figure(condition c, const scan_row& row) {
    switch (c) {
        case condition::price_above:
        case condition::price_below:
            return row.current;
        case condition::change_beyond:
            return row.change_percent;
        case condition::value_above:
            return row.current * static_cast<double>(row.volume);
    }
    return 0.0;
}

// The comparisons are strict: a price exactly at the level satisfies neither the above nor the
// below condition. A change counts in either direction, so -6 is beyond a level of 5.
bool holds(condition c, double level, double value) {
    switch (c) {
        case condition::price_above:
        case condition::value_above:
            return value > level;
        case condition::price_below:
            return value < level;
        case condition::change_beyond:
            return std::abs(value) > level;
    }
    return false;
}

std::string figure_text(condition c, double value) {
    switch (c) {
        case condition::price_above:
        case condition::price_below:
            return text_format::thousands2(value);
        case condition::change_beyond:
            return percent(value, true);
        case condition::value_above:
            return whole_rupees(value);
    }
    return {};
}

}  // namespace

std::string_view condition_key(condition c) {
    return named(c).key;
}

// out is written only on a match and keeps its value otherwise.
bool condition_from_key(std::string_view key, condition& out) {
    for (const auto& n : names) {
        if (n.key == key) {
            out = n.c;
            return true;
        }
    }
    return false;
}

std::string_view condition_label(condition c) {
    return named(c).label;
}

std::string level_text(condition c, double level) {
    switch (c) {
        case condition::price_above:
        case condition::price_below:
            return text_format::thousands2(level);
        case condition::change_beyond:
            // The level is a distance in both directions, hence ± here, while the figure that set
            // it off is shown with its own sign.
            return "±" + percent(level, false);
        case condition::value_above:
            return whole_rupees(level);
    }
    return {};
}

std::vector<fired_alert> check(std::vector<alert>& alerts, const row_map& rows, bool& changed) {
    changed = false;
    std::vector<fired_alert> out;
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        alert& a = alerts[i];
        const scan_row* row = rows.find(a.symbol);
        // A symbol without a row or a positive price is passed over with its armed flag untouched.
        // Otherwise a price of 0 would count as a fall below any level.
        if (row == nullptr || !(row->current > 0)) {
            continue;
        }
        const double value = figure(a.when, *row);
        const bool now = holds(a.when, a.level, value);
        // With price_above at 100, prices 99, 101, 102, 100, 101 fire at the first 101, stay
        // silent at 102, arm again at 100 and fire at the last 101.
        if (a.armed && now) {
            a.armed = false;
            changed = true;
            // The alert is named by its index, which holds only while the caller leaves the list's
            // order and length alone.
            out.push_back({i, "🔔 " + row->symbol + " " + std::string(named(a.when).crossed) + " " +
                                  level_text(a.when, a.level) + " (" + figure_text(a.when, value) +
                                  ")"});
        } else if (!a.armed && !now) {
            a.armed = true;
            changed = true;
        }
    }
    return out;
}

std::vector<alert> load(const std::filesystem::path& file) {
    std::vector<alert> out;
    std::error_code ec;
    // A missing file is the normal first start: it gives an empty list and is not marked as
    // unreadable.
    if (!std::filesystem::exists(file, ec)) {
        return out;
    }
    std::string bytes;
    try {
        bytes = atomic_file::read(file);
    } catch (const std::exception&) {
        unreadable_files::mark(file);
        return out;
    }
    // With exceptions turned off, broken JSON comes back as a discarded value, which is not an
    // array and so takes the branch below.
    const auto parsed = json::parse(bytes, nullptr, false);
    if (!parsed.is_array()) {
        // An empty file counts as no alerts; only one with content that is not an array is marked.
        if (!bytes.empty()) {
            unreadable_files::mark(file);
        }
        return out;
    }
    for (const auto& element : parsed) {
        // The limit counts accepted alerts, so skipped elements do not use it up.
        if (out.size() == MAX_ALERTS) {
            break;
        }
        if (!element.is_object()) {
            continue;
        }
        const auto symbol = element.find("symbol");
        const auto when = element.find("when");
        const auto level = element.find("level");
        alert a;
        // The order matters: each find result is compared with end before it is read, and
        // condition_from_key fills a.when along the way. A bad element is skipped without losing
        // the others.
        if (symbol == element.end() || !symbol->is_string() || when == element.end() ||
            !when->is_string() || !condition_from_key(when->get<std::string>(), a.when) ||
            level == element.end() || !level->is_number()) {
            continue;
        }
        a.symbol = text_format::upper(text_format::strip(symbol->get<std::string>()));
        a.level = level->get<double>();
        // Levels must be above zero, also for change_beyond, whose level is compared with an
        // absolute value.
        if (a.symbol.empty() || !std::isfinite(a.level) || !(a.level > 0)) {
            continue;
        }
        // The flag is optional: if it is absent or not a boolean, the alert keeps its default.
        if (const auto armed = element.find("armed");
            armed != element.end() && armed->is_boolean()) {
            a.armed = armed->get<bool>();
        }
        out.push_back(std::move(a));
    }
    return out;
}

// The text is built by hand so that each alert sits on its own line; its keys must match those
// load looks up.
std::string file_text(const std::vector<alert>& alerts) {
    const std::string_view eol = text_format::line_end;
    if (alerts.empty()) {
        return "[]";
    }
    std::string out = "[";
    out += eol;
    for (std::size_t i = 0; i < alerts.size(); ++i) {
        const alert& a = alerts[i];
        out += "  {\"symbol\": ";
        // Writes non-ASCII characters as escapes and replaces invalid UTF-8, where the default
        // handler would throw and stop the save.
        out += json(a.symbol).dump(-1, ' ', true, json::error_handler_t::replace);
        out += ", \"when\": \"";
        out += condition_key(a.when);
        out += "\", \"level\": ";
        out += text_format::shortest(a.level);
        out += ", \"armed\": ";
        out += a.armed ? "true" : "false";
        out += '}';
        // JSON allows no comma after the last element.
        if (i + 1 < alerts.size()) {
            out += ',';
        }
        out += eol;
    }
    out += ']';
    return out;
}

bool save(const std::filesystem::path& file, const std::vector<alert>& alerts) {
    try {
        // A bare file name has an empty parent path, and then there is no folder to create.
        if (!file.parent_path().empty()) {
            app_paths::ensure_folder(file.parent_path());
        }
        atomic_file::write(file, file_text(alerts));
        // Reached only if nothing above threw; a failure of the folder, the text or the write is
        // logged and returned as false.
        return true;
    } catch (const std::exception& e) {
        console_log::write(console_log::topic::alerts_save_error,
                           std::string("Alerts save error: ") + e.what());
        return false;
    }
}

}  // namespace tickmere::user_alerts

/*
 * Converts between stored JSON members and week52_record. Both readers go through low_and_high, so
 * the high that week52_map keeps beside a member agrees with the record read from it.
 */
#include "scanner/breakout_52week_types.h"

namespace tickmere::breakout_52week {

namespace {
std::string string_or_empty(const json& object, const char* key) {
    auto it = object.find(key);
    return (it != object.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// The low and high of a well-formed member: an object whose week_low and week_high are numbers.
std::optional<std::pair<double, double>> low_and_high(const json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    const auto low = value.find("week_low");
    const auto high = value.find("week_high");
    // Integers pass too, 120 becoming 120.0, but null does not, so a member whose high was saved
    // as null reads as no data.
    if (low == value.end() || high == value.end() || !low->is_number() || !high->is_number()) {
        return std::nullopt;
    }
    return std::pair(low->get<double>(), high->get<double>());
}
}  // namespace

std::optional<week52_record> record_from_json(const json& value) {
    const auto range = low_and_high(value);
    if (!range) {
        return std::nullopt;
    }
    week52_record r;
    r.symbol = string_or_empty(value, "symbol");
    r.week_low = range->first;
    r.week_high = range->second;
    r.updated_at = string_or_empty(value, "updated_at");
    r.status = string_or_empty(value, "status");
    return r;
}

double week_high_of(const json& value) {
    const auto range = low_and_high(value);
    // A 0 can also be a well-formed member's own high.
    return range ? range->second : 0.0;
}

json record_to_json(const week52_record& r) {
    // The json type keeps insertion order, so these assignments fix the key order in the file.
    json out = json::object();
    out["symbol"] = r.symbol;
    out["week_low"] = r.week_low;
    out["week_high"] = r.week_high;
    out["updated_at"] = r.updated_at;
    out["status"] = r.status;
    return out;
}

}  // namespace tickmere::breakout_52week

#pragma once
// The 52-week record and the in-memory store map shared by the scan, the store and the tools.
#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tickmere::breakout_52week {

using json = nlohmann::ordered_json;

// The record statuses the rules act on; a failed lookup's status is its own free text
// ("NETWORK ERROR: ...", "TIMEOUT", ...), stored as it is.
inline constexpr std::string_view RECORD_OK = "OK";
inline constexpr std::string_view RECORD_OLD_CACHE = "OLD CACHE";
inline constexpr std::string_view RECORD_MANUAL = "MANUAL";

struct week52_record {
    std::string symbol;  // upper case, trimmed
    double week_low = 0.0;
    double week_high = 0.0;
    std::string updated_at;  // "2025-01-15T10:23:45.123456" or without the fraction
    std::string status;      // "OK", "OLD CACHE", "MANUAL"
};

// The record a stored member holds, when it is a well-formed record: an object whose
// week_low and week_high are numbers (symbol, updated_at and status read as "" when they are
// not strings). Anything else is no data for every reader.
std::optional<week52_record> record_from_json(const json& value);
json record_to_json(const week52_record& r);

// The week_high of a well-formed member (the test of record_from_json), else 0.
double week_high_of(const json& value);

// Members in file order with a look-up by name. A member that is set again keeps its place;
// a new one goes to the end. Values are kept exactly as loaded, well-formed or not.
class week52_map {
  public:
    using member = std::pair<std::string, json>;

    const json* find(const std::string& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? nullptr : &members_[it->second].second;
    }
    // The member's week_high when it is well formed, else 0: kept beside the member at set(),
    // since the scan looks every listed symbol up and the member's keys are found by a search.
    double week_high(const std::string& key) const {
        auto it = index_.find(key);
        return it == index_.end() ? 0.0 : highs_[it->second];
    }
    std::optional<week52_record> record(const std::string& key) const {
        const json* v = find(key);
        return v ? record_from_json(*v) : std::nullopt;
    }
    void set(const std::string& key, json value) {
        auto it = index_.find(key);
        if (it != index_.end()) {
            highs_[it->second] = week_high_of(value);
            members_[it->second].second = std::move(value);
            return;
        }
        index_.emplace(key, members_.size());
        highs_.push_back(week_high_of(value));
        members_.emplace_back(key, std::move(value));
    }
    void set(const week52_record& r) { set(r.symbol, record_to_json(r)); }
    bool contains(const std::string& key) const { return index_.count(key) != 0; }
    std::size_t size() const { return members_.size(); }
    bool empty() const { return members_.empty(); }
    const std::vector<member>& members() const { return members_; }
    auto begin() const { return members_.begin(); }
    auto end() const { return members_.end(); }

  private:
    std::vector<member> members_;
    std::vector<double> highs_;  // week_high_of each member, in the same order
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace tickmere::breakout_52week

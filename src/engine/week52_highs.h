#pragma once
// The stored 52-week highs the scans judge prices against. One object, owned by the window (or
// whoever runs scans) and shared: the engine reads it on every scan, the 52-week tools load,
// replace and add to it. Neither copies it, so a change is seen by the next scan.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "scanner/breakout_52week_types.h"

namespace tickmere {

class week52_highs {
  public:
    week52_highs() = default;
    explicit week52_highs(breakout_52week::week52_map map) : map_(std::move(map)) {}

    // Upper-case symbol to stored member.
    const breakout_52week::week52_map& map() const { return map_; }
    std::size_t size() const { return map_.size(); }
    bool empty() const { return map_.empty(); }
    bool contains(const std::string& symbol) const { return map_.contains(symbol); }
    std::optional<breakout_52week::week52_record> record(const std::string& symbol) const {
        return map_.record(symbol);
    }

    // The whole store at once: as loaded from its file, or empty when it could not be read.
    void replace(breakout_52week::week52_map map) {
        map_ = std::move(map);
        ++generation_;
    }
    // One symbol added or changed.
    void set(const breakout_52week::week52_record& r) {
        map_.set(r);
        ++generation_;
    }
    void set(const std::string& symbol, breakout_52week::json member) {
        map_.set(symbol, std::move(member));
        ++generation_;
    }
    // Counts the changes, so a scan can tell that the store changed since the one before, and a
    // reader that keeps a copy (the recording) that its copy is stale.
    std::uint64_t generation() const { return generation_; }

  private:
    breakout_52week::week52_map map_;
    std::uint64_t generation_ = 0;
};

}  // namespace tickmere

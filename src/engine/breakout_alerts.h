#pragma once
// Which of a scan's new breakouts are announced to the trader (pop-up, tray, sound), and the
// pop-up's list while it stays open. The log and the tickers still get every breakout; these
// rules only keep the announcements from crying wolf. No Qt here.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "engine/scan_row.h"

namespace tickmere::breakout_alerts {

struct rules {
    // A symbol's breakout is announced at most once in this time (0: every time) ...
    std::chrono::minutes cooldown{30};
    // ... unless its price is at least this many percent above the price last announced.
    double rearm_percent = 1.0;
    // Breakouts with less traded (current x volume, rupees) are not announced; 0 is off.
    double min_value_traded = 0.0;
    // The breakouts a changed 52-week store alone made, two or more, become one summary line.
    bool store_change_summary = true;
};

// What to announce for one scan.
struct announcement {
    std::vector<breakout_event> lines;    // one line each, in the scan's (rank) order
    std::string summary;                  // one line for the store-made ones, or ""
    std::vector<std::string> summarised;  // the symbols the summary stands for, in rank order
    bool empty() const { return lines.empty() && summary.empty(); }
    std::size_t count() const { return lines.size() + summarised.size(); }
};

// "{n} symbols are above their stored 52-week high after the update".
std::string store_change_summary_text(std::size_t n);
// The log's entry for a summary: the summary line, then ": " and the symbols joined by ", ".
std::string store_change_log_text(const announcement& a);

class announcer {
  public:
    // The announcement for one scan's new breakouts at the given time; remembers what it
    // announced for the cooldown.
    announcement take(const std::vector<breakout_event>& events, steady_point now, const rules& r);
    void clear() { last_.clear(); }

  private:
    struct announced {
        steady_point at;
        double price = 0.0;
    };
    bool due(const breakout_event& e, steady_point now, const rules& r) const;

    std::unordered_map<std::string, announced> last_;
};

// The open pop-up's list: one line per symbol with its latest figures, the newest first; the
// lines of one scan in rank order. A summary is a line of its own.
class popup_list {
  public:
    void add(const announcement& a);
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }
    // The pop-up's text: the heading, up to 8 lines, then "And {n} more breakout(s)." as for a
    // single scan (the same text breakout_popup_text gives for one scan's list).
    std::string text() const;

  private:
    struct entry {
        std::string key;  // the symbol; "" for a summary
        std::string line;
    };
    std::vector<entry> entries_;
};

}  // namespace tickmere::breakout_alerts

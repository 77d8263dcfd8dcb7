#pragma once
// What a scan raised, turned into what the user reads: the notification log, the two ticker
// texts with their shared scroll counter, and the combined breakout pop-up text. No Qt here;
// the dashboard's tickers and notification_log put these texts into widgets.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/clock.h"
#include "engine/scan_row.h"

namespace tickmere::notifications {

inline constexpr std::size_t MAX_NOTIFICATION_HISTORY = 100;
inline constexpr int TICKER_PERIOD_MS = 300;
inline constexpr std::size_t TICKER_SCROLL_THRESHOLD = 85;  // longer texts scroll
inline constexpr std::size_t TICKER_VISIBLE_WIDTH = 95;     // a ticker shows at most this many
inline constexpr std::size_t ALERTS_SHOWN = 10;
inline constexpr std::size_t WATCHLIST_SHOWN = 30;
inline constexpr std::size_t POPUP_LINES = 8;

inline constexpr std::string_view ALERT_SEPARATOR = "  🔔  ";
inline constexpr std::string_view WATCHLIST_SEPARATOR = "  ➜  ";
inline constexpr std::string_view ALERTS_WAITING = "Alerts: Waiting...";
inline constexpr std::string_view WATCHLIST_WAITING = "Watchlist: Waiting...";
inline constexpr std::string_view EMPTY_LOG_TEXT = "No important market events recorded yet.";
inline constexpr std::string_view POPUP_TITLE = "52-Week Breakout Alert";

struct notification_entry {
    std::string time;  // "%I:%M:%S %p" when it was added
    std::string message;
};

// The log of important events, newest first, at most MAX_NOTIFICATION_HISTORY entries.
class notification_history {
  public:
    // Trims the message; drops it when blank or equal to the newest entry's message.
    // Returns whether it was added.
    bool add(std::string_view message, time_point now);
    const std::deque<notification_entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    // The log box's whole text: per entry its time, its message and a divider line.
    std::string render() const;
    // One entry's part of render().
    static std::string render_entry(const notification_entry& e);

  private:
    std::deque<notification_entry> entries_;
};

// Appends the alert and notification texts one symbol's verdict raises, in their fixed order:
// new entry, rank jump, volume surge, recovery, then a new breakout or near the high.
void add_symbol_alerts(const std::string& symbol, const symbol_verdict& verdict,
                       std::vector<std::string>& alerts, std::vector<std::string>& notifications);

// What a ticker label shows at one step: a text of more than 85 code points is rotated by
// ticker_index modulo its length with a three-blank gap; then at most 95 code points are kept.
std::string ticker_display(std::string_view text, std::uint64_t ticker_index);

// "Alerts: " and the first 10 alerts joined by the bell separator, or "Alerts: No new alerts".
std::string compose_alerts_text(const std::vector<std::string>& alerts);

// Every symbol that was "Strong Watch" or "Watch" since start-up or the last clear.
// Symbols keep the order in which they first joined (each scan's symbols arrive in rank order),
// so the ticker text never reshuffles between scans and the longest-watched names lead; when
// more than 30 have joined, the first 30 are shown until the list is cleared.
class watchlist {
  public:
    void add(const std::vector<std::string>& symbols);
    void clear();
    const std::vector<std::string>& symbols() const { return symbols_; }
    bool contains(const std::string& symbol) const { return seen_.count(symbol) != 0; }
    // "Watchlist: " and at most 30 symbols joined by the arrow separator, or the waiting text.
    std::string text() const;

  private:
    std::vector<std::string> symbols_;
    std::unordered_set<std::string> seen_;
};

// Both tickers' texts and their one scroll counter.
class ticker_state {
  public:
    struct display {
        std::string watchlist;
        std::string alerts;
    };

    const std::string& alerts_text() const { return alerts_text_; }
    const std::string& watchlist_text() const { return watchlist_text_; }
    std::uint64_t ticker_index() const { return ticker_index_; }
    const notifications::watchlist& watch() const { return watchlist_; }

    // End of a successful scan: the watch symbols join first, then both texts are composed.
    void take_scan(const std::vector<std::string>& alerts,
                   const std::vector<std::string>& watch_symbols);
    void clear_watchlist();
    // One ticker step: the texts to show now; the counter then moves on by one.
    display step();

  private:
    std::string alerts_text_{ALERTS_WAITING};
    std::string watchlist_text_{WATCHLIST_WAITING};
    notifications::watchlist watchlist_;
    std::uint64_t ticker_index_ = 0;
};

// The combined pop-up message for one scan's breakouts: a heading, up to 8 lines and, beyond
// that, "And {n} more breakout(s).". Empty for an empty list.
std::string breakout_popup_text(const std::vector<breakout_event>& events);
// One breakout's line of the pop-up: "{symbol} | Price {current} | 52W High {high} | {distance}".
std::string breakout_line(const breakout_event& e);
// The pop-up's text for its lines: the heading, an empty line, the first 8 lines and, beyond
// those, an empty line and "And {n} more breakout(s).". Empty for no lines.
std::string popup_text(const std::vector<std::string>& lines);

}  // namespace tickmere::notifications

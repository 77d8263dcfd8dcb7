/*
 * Builds the texts that a scan's results lead to and holds the small state behind them. Verdicts
 * are turned into alert and notification strings; ticker_state composes its texts in take_scan,
 * and step only cuts a moving window out of them. The log, the watchlist and the scroll counter
 * live on between calls, while the free functions work from their arguments alone. Ticker lengths
 * are counted in code points, not bytes.
 */
#include "engine/notifications.h"

#include "core/text_format.h"
#include "scanner/breakout_52week.h"

namespace tickmere::notifications {

namespace {

constexpr std::string_view DIVIDER = "━━━━━━━━━━━━━━━━━━━━";  // U+2501 twenty times
constexpr std::string_view TICKER_GAP = "   ";

// Byte offsets at which each code point starts, plus the text's end: slicing by code point
// keeps emoji whole.
std::vector<std::size_t> code_point_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    starts.reserve(text.size() + 1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so another byte begins a code point; a
        // four-byte emoji adds one offset.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    // This last offset makes the list one longer than the number of code points, which is why
    // callers subtract 1.
    starts.push_back(text.size());
    return starts;
}

std::string first_code_points(std::string_view text, std::size_t count) {
    const auto starts = code_point_starts(text);
    if (starts.size() - 1 <= count) {
        return std::string(text);
    }
    return std::string(text.substr(0, starts[count]));
}

}  // namespace

bool notification_history::add(std::string_view message, time_point now) {
    std::string text = text_format::strip(message);
    if (text.empty()) {
        return false;
    }
    // Only the newest entry is compared, so A, B, A gives three entries while A, A gives one.
    if (!entries_.empty() && entries_.front().message == text) {
        return false;
    }
    entries_.push_front({text_format::time_12h(now), std::move(text)});
    while (entries_.size() > MAX_NOTIFICATION_HISTORY) {
        entries_.pop_back();
    }
    return true;
}

std::string notification_history::render() const {
    if (entries_.empty()) {
        return std::string(EMPTY_LOG_TEXT);
    }
    std::string out;
    for (const auto& e : entries_) {
        out.append(render_entry(e));
    }
    return out;
}

void add_symbol_alerts(const std::string& symbol, const symbol_verdict& v,
                       std::vector<std::string>& alerts, std::vector<std::string>& notifications) {
    // A new entry raises only an alert and a rank jump only a notification; a surge, a recovery
    // and a new breakout raise both.
    if (v.is_new) {
        alerts.push_back("🟡 New Entry: " + symbol);
    }
    if (v.move.direction == scan_rules::trail_direction::up &&
        v.move.rank_jump >= scan_rules::RANK_JUMP_NOTICE) {
        notifications.push_back("📈 " + symbol + " rank improved: " + v.rank_info);
    }
    if (v.volume_surge) {
        const std::string vol_change = text_format::thousands(v.volume_change, true);
        alerts.push_back("🔥 Volume Surge: " + symbol + " " + vol_change);
        notifications.push_back("🔥 " + symbol + " Volume Surge " + vol_change);
    }
    if (scan_rules::is_recovery_move(v.percent_move) && v.change_percent < 0) {
        const std::string move = text_format::signed_percent(v.percent_move);
        alerts.push_back("🟣 Recovery: " + symbol + " " + move);
        notifications.push_back("🟣 " + symbol + " Recovery " + move);
    }
    // Tested first, so a symbol that has just broken out does not also raise the near-high alert.
    if (v.new_breakout) {
        const std::string distance = breakout_52week::distance_text(v.display);
        alerts.push_back("🚀 52W Breakout: " + symbol + " " + distance);
        notifications.push_back("🚀 " + symbol + " crossed its 52-week high (" + distance + ")");
    } else if (breakout_52week::is_near_high(v.display.state)) {
        alerts.push_back("⚡ Near 52W High: " + symbol + " " +
                         breakout_52week::distance_text(v.display));
    }
}

std::string notification_history::render_entry(const notification_entry& e) {
    std::string out;
    out.reserve(e.time.size() + e.message.size() + DIVIDER.size() + 3);
    out.append(e.time).append("\n").append(e.message).append("\n");
    out.append(DIVIDER).append("\n");
    return out;
}

std::string ticker_display(std::string_view text, std::uint64_t ticker_index) {
    const auto starts = code_point_starts(text);
    const std::size_t length = starts.size() - 1;
    if (length <= TICKER_SCROLL_THRESHOLD) {
        return first_code_points(text, TICKER_VISIBLE_WIDTH);
    }
    // The length is at least 86 here, so the modulo cannot divide by zero. With 90 code points and
    // index 100, the text starts at code point 10. The gap is not a start position: after the last
    // code point the next step starts at the first.
    const std::size_t at = starts[ticker_index % length];
    std::string rotated;
    rotated.reserve(text.size() + TICKER_GAP.size());
    rotated.append(text.substr(at)).append(TICKER_GAP).append(text.substr(0, at));
    // A text of 90 code points makes 93 with the gap and shows whole; one of 200 shows 95 of its
    // 203.
    return first_code_points(rotated, TICKER_VISIBLE_WIDTH);
}

std::string compose_alerts_text(const std::vector<std::string>& alerts) {
    if (alerts.empty()) {
        return "Alerts: No new alerts";
    }
    std::string out = "Alerts: ";
    for (std::size_t i = 0; i < alerts.size() && i < ALERTS_SHOWN; ++i) {
        if (i > 0) {
            out.append(ALERT_SEPARATOR);
        }
        out.append(alerts[i]);
    }
    return out;
}

void watchlist::add(const std::vector<std::string>& symbols) {
    for (const auto& s : symbols) {
        // The set tells whether a symbol is known and the vector keeps the order, so both must
        // change together, here and in clear.
        if (seen_.insert(s).second) {
            symbols_.push_back(s);
        }
    }
}

void watchlist::clear() {
    symbols_.clear();
    seen_.clear();
}

std::string watchlist::text() const {
    if (symbols_.empty()) {
        return std::string(WATCHLIST_WAITING);
    }
    std::string out = "Watchlist: ";
    for (std::size_t i = 0; i < symbols_.size() && i < WATCHLIST_SHOWN; ++i) {
        if (i > 0) {
            out.append(WATCHLIST_SEPARATOR);
        }
        out.append(symbols_[i]);
    }
    return out;
}

void ticker_state::take_scan(const std::vector<std::string>& alerts,
                             const std::vector<std::string>& watch_symbols) {
    watchlist_.add(watch_symbols);
    // Alerts are replaced at each scan while the watchlist grows, so the watchlist text has to be
    // composed after the add.
    alerts_text_ = compose_alerts_text(alerts);
    watchlist_text_ = watchlist_.text();
}

void ticker_state::clear_watchlist() {
    watchlist_.clear();
    // Resets the text at once instead of at the next scan; the alerts and the counter stay as they
    // are.
    watchlist_text_ = std::string(WATCHLIST_WAITING);
}

ticker_state::display ticker_state::step() {
    // Both texts use the same counter value, and one long enough to scroll takes it modulo its own
    // length.
    display d{ticker_display(watchlist_text_, ticker_index_),
              ticker_display(alerts_text_, ticker_index_)};
    ++ticker_index_;
    return d;
}

std::string breakout_line(const breakout_event& e) {
    std::string out = e.symbol;
    out.append(" | Price ").append(text_format::shortest(e.current)).append(" | 52W High ");
    out.append(e.week_high).append(" | ").append(e.distance);
    return out;
}

std::string popup_text(const std::vector<std::string>& lines) {
    if (lines.empty()) {
        return {};
    }
    std::string out = "🔥 NEW 52-WEEK BREAKOUT DETECTED\n";
    for (std::size_t i = 0; i < lines.size() && i < POPUP_LINES; ++i) {
        out.append("\n").append(lines[i]);
    }
    // For 11 lines, 8 are listed and the ending reads "And 3 more breakout(s).".
    if (lines.size() > POPUP_LINES) {
        out.append("\n\nAnd ")
            .append(std::to_string(lines.size() - POPUP_LINES))
            .append(" more breakout(s).");
    }
    return out;
}

std::string breakout_popup_text(const std::vector<breakout_event>& events) {
    std::vector<std::string> lines;
    lines.reserve(events.size());
    for (const auto& e : events) {
        // One line per event, so popup_text can work out the number of unlisted events from the
        // lines alone.
        lines.push_back(breakout_line(e));
    }
    return popup_text(lines);
}

}  // namespace tickmere::notifications

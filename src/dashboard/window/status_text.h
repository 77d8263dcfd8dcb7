#pragma once
// The connection status line, worked out in one place from what the window knows: the scan
// under way, the last good scan, the last failure, whether auto refresh is paused and what a
// search or filter shows. Every text and colour of the line comes from status_text().
#include <QString>

#include <chrono>
#include <cstddef>
#include <exception>
#include <optional>
#include <string>

#include "core/clock.h"

namespace tickmere::dashboard {

// A failure in plain words, with the technical text kept for the tool tip.
struct portal_failure {
    QString plain;      // "Cannot reach the exchange portal (connection refused)"
    QString technical;  // the HTTP client's or reader's own text
};

// Says what went wrong as a trader would put it; the exception's text stays the technical one.
portal_failure describe_failure(const std::exception_ptr& failure);

struct status_facts {
    bool scanning = false;
    bool paused = false;
    // The last successful scan: when, its Top count and its full count.
    std::optional<time_point> last_good;
    std::size_t top = 0;
    std::size_t full = 0;
    // The failure of the latest scan; empty once a scan succeeds.
    std::optional<portal_failure> failure;
    // A search or filter narrows the table: rows shown and rows it was chosen from.
    std::optional<std::pair<std::size_t, std::size_t>> showing;
    time_point now{};
    std::chrono::milliseconds interval{30000};
};

struct status_view {
    QString text;
    QString colour;
    QString tool_tip;
    // The last good scan is older than two intervals: the table's rows are stale.
    bool stale = false;
};

status_view status_text(const status_facts& facts);

// "45 s", "3 min", "2 h 5 min": how old the data is.
QString age_text(std::chrono::seconds age);

}  // namespace tickmere::dashboard

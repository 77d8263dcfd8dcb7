#pragma once
// The full 52-week update: every symbol of the day's market watch gets its company page read
// again, one at a time with a short pause, and the results are merged into the store.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "core/clock.h"
#include "scanner/market_watch.h"

namespace tickmere::update_52week_database {

inline constexpr std::chrono::milliseconds REQUEST_DELAY{350};
inline constexpr int MARKET_WATCH_LIMIT = market_watch::FULL_MARKET_LIMIT;
inline constexpr const char* POSSIBLE_COLUMNS[] = {"Symbol", "SYMBOL", "symbol", "Scrip", "SCRIP"};

using sleeper = std::function<void(std::chrono::milliseconds)>;

struct update_options {
    const clock* time_source = nullptr;  // nullptr: the system clock
    sleeper sleep;                       // empty: a real sleep of this thread
    // Connecting and each wait for data of one company page.
    std::chrono::milliseconds request_timeout = http_client::REQUEST_TIMEOUT;
    // Checked before each symbol: once set, no further page is read, and the results so far are
    // merged, saved and reported (the window sets it when the application closes).
    const std::atomic<bool>* stop = nullptr;
    // Once set, the download in flight is given up too (the application is closing): that
    // symbol's stored member stays as it was, and the results so far are merged and saved.
    const std::atomic<bool>* abandon = nullptr;
    // Called on the run's thread with (0, n) once the symbols are known, then (i, n) after the
    // i-th symbol's page and its pause.
    std::function<void(std::size_t done, std::size_t total)> progress;
};

// The market watch's symbols, trimmed, upper case, without blanks, "NAN", "NONE" and repeats,
// in ascending character-code order. Market-watch failures pass to the caller.
std::vector<std::string> extract_symbols_from_market_watch(
    const std::atomic<bool>* abandon = nullptr);

// One full run with its console report. Fails only when the market-watch download fails;
// per-symbol problems are counted outcomes.
void update_complete_database(const update_options& options = {});

}  // namespace tickmere::update_52week_database

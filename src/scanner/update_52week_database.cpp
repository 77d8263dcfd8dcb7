#include "scanner/update_52week_database.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_set>

#include "core/console_log.h"
#include "core/settings.h"
#include "core/text_format.h"
#include "scanner/breakout_52week_company.h"
#include "scanner/breakout_52week_store.h"
#include "scanner/http_client.h"
#include "scanner/market_watch.h"

namespace tickmere::update_52week_database {
namespace {

using breakout_52week::json;
using breakout_52week::week52_map;
using breakout_52week::week52_record;

const std::string RULE(65, '=');

void line(const std::string& text) {
    console_log::write(console_log::topic::week52_update, text);
}

std::optional<std::string> column_value(const market_watch::market_quote& q,
                                        std::string_view column) {
    if (column == "Symbol") {
        return q.symbol;
    }
    return std::nullopt;
}

// One symbol's outcome for the final merge.
struct outcome {
    std::string symbol;
    // The lookup's record; none when the lookup failed outright (the stored member then stays).
    std::optional<week52_record> record;
    breakout_52week::lookup_writes writes;
};

// The run's results applied onto the store as it is at the final save, under the store lock,
// so what another writer saved during the run is not overwritten with older data. Who saved
// last is read from the order of the store's writes, never from the records' time stamps.
// Returns the number of members saved.
std::size_t merge_and_save(const week52_map& existing_cache, const std::vector<outcome>& results) {
    auto lock = breakout_52week::lock_store();
    // The run's reads have reported an unreadable file already.
    week52_map final_cache = breakout_52week::load_cache_quietly();
    // Records are never removed; one missing now was dropped by a write from an older copy.
    for (const auto& [symbol, value] : existing_cache) {
        if (!final_cache.contains(symbol)) {
            final_cache.set(symbol, value);
        }
    }
    std::vector<std::string> written;
    for (const outcome& o : results) {
        if (!o.record || o.record->week_high <= 0) {
            continue;
        }
        // Saved by someone else after this lookup began (or after its own save): newer, stays.
        const std::uint64_t ours = o.writes.saved != 0 ? o.writes.saved : o.writes.before;
        if (breakout_52week::member_written_at(o.symbol, lock) > ours) {
            continue;
        }
        // Under the listed symbol: a hand-edited member's own "symbol" field may differ or be
        // missing, and its fallback record still belongs to that member.
        const json* stored = final_cache.find(o.symbol);
        if (o.record->status == breakout_52week::RECORD_OLD_CACHE && stored != nullptr &&
            stored->is_object()) {
            // The stored member exactly as it is, only its status replaced.
            json kept = *stored;
            kept["status"] = std::string(breakout_52week::RECORD_OLD_CACHE);
            final_cache.set(o.symbol, std::move(kept));
        } else {
            final_cache.set(o.symbol, breakout_52week::record_to_json(*o.record));
        }
        written.push_back(o.symbol);
    }
    breakout_52week::save_cache_locked(final_cache, lock, written);
    return final_cache.size();
}

}  // namespace

std::vector<std::string> extract_symbols_from_market_watch(const std::atomic<bool>* abandon) {
    line("Downloading PSX Market Watch symbols...");
    market_watch::download_limits limits;
    limits.abandon = abandon;
    const market_watch::market_watch_table table =
        market_watch::get_market_watch_from(portal_base_url(), MARKET_WATCH_LIMIT, limits);
    if (table.empty()) {
        line("ERROR: Market Watch returned no data.");
        return {};
    }
    line("Market Watch rows received: " + std::to_string(table.rows.size()));

    const std::vector<std::string> columns = table.columns();
    std::string listed;
    for (const std::string& c : columns) {
        listed += (listed.empty() ? "'" : ", '") + c + "'";
    }
    line("Available columns: [" + listed + "]");

    std::string_view symbol_column;
    for (const char* candidate : POSSIBLE_COLUMNS) {
        if (std::find(columns.begin(), columns.end(), candidate) != columns.end()) {
            symbol_column = candidate;
            break;
        }
    }
    if (symbol_column.empty()) {
        line("ERROR: Symbol column was not found.");
        return {};
    }

    std::vector<std::string> symbols;
    std::unordered_set<std::string> seen;
    for (const market_watch::market_quote& q : table.rows) {
        const std::optional<std::string> value = column_value(q, symbol_column);
        if (!value) {
            continue;
        }
        std::string s = text_format::upper(text_format::strip(*value));
        if (s.empty() || s == "NAN" || s == "NONE" || !seen.insert(s).second) {
            continue;
        }
        symbols.push_back(std::move(s));
    }
    // Byte order of UTF-8 is code-point order: digits before letters, a prefix first.
    std::sort(symbols.begin(), symbols.end());
    return symbols;
}

void update_complete_database(const update_options& options) {
    const std::vector<std::string> symbols = extract_symbols_from_market_watch(options.abandon);
    if (symbols.empty()) {
        line("No symbols were available.");
        return;
    }
    static const clock system_clock;
    const clock& time = options.time_source != nullptr ? *options.time_source : system_clock;
    const auto pause = [&](std::chrono::milliseconds d) {
        if (options.sleep) {
            options.sleep(d);
        } else {
            std::this_thread::sleep_for(d);
        }
    };
    const auto set = [](const std::atomic<bool>* flag) {
        return flag != nullptr && flag->load(std::memory_order_relaxed);
    };
    const auto stop_requested = [&] { return set(options.stop) || set(options.abandon); };

    const std::size_t n = symbols.size();
    const auto report_progress = [&](std::size_t done) {
        if (options.progress) {
            options.progress(done, n);
        }
    };
    line("");
    line(RULE);
    line("PSX 52-WEEK DATABASE UPDATE");
    line(RULE);
    line("Total symbols: " + std::to_string(n));
    line("Force refresh: True");
    line("Started at: " + text_format::date_time(time.now()));
    line(RULE);
    report_progress(0);

    const week52_map existing_cache = breakout_52week::load_cache();
    std::size_t successful = 0;
    std::size_t old_cache_used = 0;
    std::size_t failed = 0;
    std::size_t processed = 0;
    std::vector<outcome> update_results;
    update_results.reserve(n);

    breakout_52week::fetch_options fetch;
    fetch.time_source = &time;
    fetch.timeout = options.request_timeout;
    fetch.abandon = options.abandon;
    // One session for the whole run, so the pages come over one kept-alive connection.
    std::optional<http_client::session> session;

    for (std::size_t i = 1; i <= n; ++i) {
        if (stop_requested()) {
            break;
        }
        const std::string& symbol = symbols[i - 1];
        line("");
        line("[" + std::to_string(i) + "/" + std::to_string(n) + "] Updating " + symbol + "...");
        ++processed;
        try {
            if (!session) {
                session.emplace();
            }
            breakout_52week::lookup_writes writes;
            week52_record result =
                breakout_52week::get_52_week_range(symbol, *session, fetch, writes);
            const std::string status = result.status.empty() ? "UNKNOWN" : result.status;
            const double low = result.week_low;
            const double high = result.week_high;
            update_results.push_back({symbol, result, writes});
            line(symbol + ": Low=" + text_format::shortest(low) +
                 " | High=" + text_format::shortest(high) + " | Status=" + status);
            if (high > 0) {
                ++(status == breakout_52week::RECORD_OLD_CACHE ? old_cache_used : successful);
            } else {
                ++failed;
            }
        } catch (const http_client::abandoned_error&) {
            // Not a result of the page: the member stored before the run stays untouched.
            --processed;
            break;
        } catch (const std::exception& e) {
            ++failed;
            line(symbol + ": ERROR - " + e.what());
            // The member stored before the run stays in the merge exactly as it was.
            update_results.push_back({symbol, std::nullopt, {}});
        }
        if (i < n && !stop_requested()) {
            pause(REQUEST_DELAY);
        }
        report_progress(i);
    }

    const std::size_t saved = merge_and_save(existing_cache, update_results);

    line("");
    line(RULE);
    line("52-WEEK DATABASE UPDATE COMPLETED");
    line(RULE);
    line("Symbols processed: " + std::to_string(processed));
    line("Successful: " + std::to_string(successful));
    line("Old cache used: " + std::to_string(old_cache_used));
    line("Failed: " + std::to_string(failed));
    line("Total records saved: " + std::to_string(saved));
    line("Completed at: " + text_format::date_time(time.now()));
    line(RULE);
}

}  // namespace tickmere::update_52week_database

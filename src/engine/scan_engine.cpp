/*
 * Turns one market table into rows, alerts, breakout events and a watch list, carrying per-symbol
 * memories from one scan to the next. For each table row, judge compares the quote with those
 * memories and updates them, the alerts and events read the verdict, and assemble_row then takes
 * it apart. The order matters: the rank map is replaced only after the loop, so the whole scan
 * compares with the previous one. The public runs differ only in whether the table's texts are
 * copied or moved.
 */
#include "engine/scan_engine.h"

#include <algorithm>
#include <charconv>
#include <system_error>
#include <unordered_set>
#include <utility>

#include "core/number_text.h"
#include "core/text_format.h"
#include "engine/notifications.h"
#include "scanner/breakout_52week.h"

namespace tickmere {
namespace {

std::string without(std::string_view value, char drop) {
    std::string out;
    out.reserve(value.size());
    for (char c : value) {
        if (c != drop) {
            out += c;
        }
    }
    return out;
}

// The whole text as one decimal number within the double range, or nothing.
bool read_decimal(const std::string& text, double& out) {
    const auto reading = number_text::read_decimal(text);
    if (!reading || reading->where != number_text::range::within) {
        return false;
    }
    out = reading->value;
    return true;
}

// True only if the whole text is one integer that fits: "12a" and an overflowing number both fail.
// On failure out may already hold the leading digits, so callers must go by the result. from_chars
// takes no leading plus, hence the stripping; a lone "+" is left in place and fails.
bool read_whole(const std::string& text, std::int64_t& out) {
    std::string_view s = text;
    if (s.size() > 1 && s.front() == '+') {
        s.remove_prefix(1);
    }
    if (s.empty()) {
        return false;
    }
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out, 10);
    return ec == std::errc() && ptr == s.data() + s.size();
}

template <typename Memory>
void forget_absent(Memory& memory, const std::unordered_map<std::string, int>& present) {
    std::erase_if(memory, [&](const auto& entry) { return !present.contains(entry.first); });
}

}  // namespace

// Commas go first, then every dash becomes a zero, so a bare "--" reads as "00" and gives 0.
std::int64_t clean_volume(std::string_view value) {
    std::string text = without(value, ',');
    for (char& c : text) {
        if (c == '-') {
            c = '0';
        }
    }
    std::int64_t out = 0;
    return read_whole(text_format::strip(text), out) ? out : 0;
}

std::int64_t clean_volume(std::int64_t value) {
    // The text "-1,250" reads as "01250". The reader keeps volumes far inside the 64-bit range.
    return value < 0 ? -value : value;
}

// The minus sign stays while the plus and percent signs go: "+2.35%" gives 2.35 and "-1.2%" gives
// -1.2.
double clean_change_percent(std::string_view value) {
    std::string text;
    text.reserve(value.size());
    for (char c : value) {
        if (c != '%' && c != '+') {
            text += c;
        }
    }
    double out = 0.0;
    return read_decimal(text_format::strip(text), out) ? out : 0.0;
}

double clean_change_percent(double value) {
    return value;
}

double clean_price(std::string_view value) {
    double out = 0.0;
    return read_decimal(text_format::strip(without(value, ',')), out) ? out : 0.0;
}

double clean_price(double value) {
    return value;
}

namespace {

// One shared store that lives until the program ends, so the pointer a default engine keeps to it
// stays valid.
const week52_highs& no_highs() {
    static const week52_highs none;
    return none;
}

// The row's own fields; its symbol and details are the caller's to copy or move in.
scan_row assemble_row(const market_watch::market_quote& quote, symbol_verdict&& v) {
    scan_row row;
    row.rank = v.rank;
    row.current = quote.current;
    row.change_percent = quote.change_percent;
    row.percent_move = v.percent_move;
    row.volume = quote.volume;
    row.vol_change = v.volume_change;
    row.reason = scan_rules::build_reason(v.move.direction, v.volume_surge, v.change_percent,
                                          v.move.rank_jump, v.percent_move, v.display.state);
    row.direction = v.move.direction;
    row.trail = std::move(v.move.points);
    row.high_52w = v.display.high;
    // Without a stored high the distance stays empty, which keeps "no high" apart from a real
    // distance of 0.
    if (v.display.high) {
        row.distance = v.display.distance;
    }
    row.breakout = v.display.state;
    row.volume_surge = v.volume_surge;
    row.score = v.score;
    row.signal = v.signal;
    row.rank_info = std::move(v.rank_info);
    return row;
}

}  // namespace

scan_engine::scan_engine() : highs_(&no_highs()) {}

// Taking the generation here means that only a store change made after construction counts as a
// change in the first run.
scan_engine::scan_engine(const week52_highs& highs)
    : highs_(&highs), highs_generation_(highs.generation()) {}

// The memories are looked up by the symbol as given, the stored highs by its upper-case form. Each
// old value has to be read before this scan's value overwrites it.
symbol_verdict scan_engine::judge(const market_watch::market_quote& quote,
                                  const std::string& upper_symbol, int rank, time_point now) {
    const std::string& symbol = quote.symbol;
    const std::int64_t volume = clean_volume(quote.volume);
    const double price = clean_price(quote.current);

    symbol_verdict v;
    v.rank = rank;
    v.change_percent = clean_change_percent(quote.change_percent);
    v.is_new = !previous_ranks_.contains(symbol);

    // try_emplace keeps the first volume ever seen, so a first sighting has a change of 0. From a
    // baseline of 1,000,000, a volume of 1,500,000 is no surge yet, but 1,500,001 is.
    const std::int64_t baseline_volume =
        baseline_volumes_.try_emplace(symbol, volume).first->second;
    v.volume_change = volume - baseline_volume;
    v.volume_surge = v.volume_change > VOLUME_SURGE_LIMIT;

    if (v.is_new) {
        // A symbol that was missing from the last scan starts a fresh trail, so its ranks from
        // before the gap do not count as movement.
        v.move = scan_rules::start_rank_trail(rank_trails_, symbol, rank);
    } else {
        v.move = scan_rules::update_rank_trail(rank_trails_, symbol, rank);
        scan_rules::apply_status_hold(last_status_memory_, symbol, v.move, now);
    }

    // A price of 0, as from unreadable text, neither sets a baseline nor moves the percentage off
    // 0. The stored base is therefore above 0 and can be divided by. From 200 to 205 the move is
    // 2.5.
    if (price > 0) {
        const double base = baseline_prices_.try_emplace(symbol, price).first->second;
        v.percent_move = (price - base) / base * 100;
    }

    v.display = breakout_52week::get_52week_standing(highs_->map(), upper_symbol, quote.current);
    v.score = scan_rules::calculate_score(v.move.direction, v.volume_surge, v.change_percent,
                                          v.move.rank_jump, v.percent_move, v.display.state);
    v.signal = scan_rules::get_signal(v.score);
    v.rank_info = scan_rules::rank_info(v.move, rank);

    // Only a symbol seen below its high in its last listing can cross it now.
    const auto [before, first_listing] =
        previous_breakout_states_.try_emplace(symbol, v.display.is_breakout);
    // A first listing only records its state and raises no event. Later, false then true is a new
    // breakout, while true then true is not. The first-scan flag matters for a symbol listed twice
    // in the very first table.
    if (!first_listing) {
        v.new_breakout = first_breakout_scan_complete_ && v.display.is_breakout && !before->second;
        before->second = v.display.is_breakout;
    }
    v.value_traded = price * static_cast<double>(volume);
    const auto last = last_prices_.find(symbol);
    // Uses the last price from before this scan, so it must run ahead of the update below. If the
    // high drops from 110 to 99 while the price goes from 100 to 101, the old 100 was already
    // above 99, so the store made the breakout.
    if (v.new_breakout && highs_changed_ && last != last_prices_.end()) {
        v.store_made =
            breakout_52week::get_52week_standing(highs_->map(), upper_symbol, last->second)
                .is_breakout;
    }
    // A price of 0 leaves the last real price standing.
    if (price > 0) {
        if (last != last_prices_.end()) {
            last->second = price;
        } else {
            last_prices_.emplace(symbol, price);
        }
    }
    return v;
}

scan_outcome scan_engine::run(const market_watch::market_watch_table& table, time_point now) {
    return scan(table, nullptr, now);
}

scan_outcome scan_engine::run(market_watch::market_watch_table&& table, time_point now) {
    // Both arguments name the same table: scan reads through the first and moves out through the
    // second.
    return scan(table, &table, now);
}

scan_outcome scan_engine::scan(const market_watch::market_watch_table& table,
                               market_watch::market_watch_table* given_up, time_point now) {
    scan_outcome outcome;
    const std::size_t count = table.rows.size();

    std::unordered_map<std::string, int> ranks;
    ranks.reserve(count);
    std::unordered_set<std::string> watched;
    outcome.latest_rows.reserve(std::min<std::size_t>(count, MONITOR_LIMIT));
    outcome.all_market_rows.reserve(count);

    // Set before the loop because judge reads the flag. Storing the generation at once makes a
    // store change count for a single run.
    highs_changed_ = highs_->generation() != highs_generation_;
    highs_generation_ = highs_->generation();

    for (std::size_t i = 0; i < count; ++i) {
        const int rank = static_cast<int>(i) + 1;
        const market_watch::market_quote& quote = table.rows[i];
        // A reference into the table. In the moving run the symbol is moved away below, so
        // whatever needs it must come before that.
        const std::string& symbol = quote.symbol;
        std::string upper_symbol = text_format::upper(symbol);
        // For a symbol listed twice the later rank wins, just as its later row does in the row
        // map.
        ranks.insert_or_assign(symbol, rank);

        symbol_verdict verdict = judge(quote, upper_symbol, rank, now);
        // The alerts and the breakout event read the verdict before assemble_row moves its trail
        // and rank info out.
        notifications::add_symbol_alerts(symbol, verdict, outcome.alerts, outcome.notifications);
        if (verdict.new_breakout) {
            outcome.new_breakouts.push_back({symbol, quote.current,
                                             breakout_52week::high_text(verdict.display),
                                             breakout_52week::distance_text(verdict.display),
                                             verdict.value_traded, verdict.store_made});
        }
        if (scan_rules::is_watch_signal(verdict.signal) && watched.insert(symbol).second) {
            outcome.watch_symbols.push_back(symbol);
        }

        scan_row row = assemble_row(quote, std::move(verdict));
        if (given_up != nullptr) {
            market_watch::market_quote& owned = given_up->rows[i];
            row.symbol = std::move(owned.symbol);
            row.details = std::move(owned.details);
        } else {
            row.symbol = quote.symbol;
            row.details = quote.details;
        }
        // Copied before the row is moved into the map. A symbol listed twice keeps both rows here
        // but only one in the map.
        if (rank <= MONITOR_LIMIT) {
            outcome.latest_rows.push_back(row);
        }
        outcome.all_market_rows.put(std::move(upper_symbol), std::move(row));
    }

    // Each judged symbol has a baseline volume, so this map is at least as large as the others and
    // its size stands for all of them. A forgotten symbol gets new baselines when it returns. This
    // needs ranks, so it runs before they are moved away.
    if (baseline_volumes_.size() > SYMBOL_MEMORY_LIMIT) {
        forget_absent(baseline_volumes_, ranks);
        forget_absent(baseline_prices_, ranks);
        forget_absent(rank_trails_, ranks);
        forget_absent(last_status_memory_, ranks);
        forget_absent(previous_breakout_states_, ranks);
        forget_absent(last_prices_, ranks);
    }
    previous_ranks_ = std::move(ranks);
    first_breakout_scan_complete_ = true;

    outcome.full = static_cast<int>(count);
    outcome.top = static_cast<int>(std::min<std::size_t>(count, MONITOR_LIMIT));
    if (given_up != nullptr) {
        outcome.sectors = std::move(given_up->sectors);
    } else {
        outcome.sectors = table.sectors;
    }
    return outcome;
}

// Goes on answering true until history_saved records both clocks, so a failed save is tried again.
// After a save, 4:59 minutes on the steady clock is not due and 5:00 is.
bool scan_engine::history_due(time_point now, steady_point steady_now) const {
    if (!last_history_save_time_ || !last_history_save_steady_) {
        return true;
    }
    // A wall clock that was ahead and is set right would otherwise stop the history until the
    // wrong time came round again.
    return now < *last_history_save_time_ ||
           steady_now - *last_history_save_steady_ >= std::chrono::minutes(HISTORY_SAVE_MINUTES);
}

}  // namespace tickmere

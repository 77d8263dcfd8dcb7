#pragma once
// One day's replayed scans as the scorecard keeps them: each symbol's prices, the Top 100's
// changes and the events, for the figures scored from them.

#include <array>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/clock.h"
#include "engine/scan_engine.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"
#include "scorecard/scorecard.h"

namespace tickmere::scorecard::day_books {

// What the scorecard reads of a row; the one place that knows the row's field types.
struct symbol_state {
    int rank = 0;
    double price = 0.0;
    bool strong_watch = false;
    bool watch = false;
    bool volume_surge = false;
    bool near_high = false;
};

inline symbol_state state_of(const scan_row& row) {
    symbol_state s;
    s.rank = row.rank;
    s.price = row.current;
    s.strong_watch = row.signal == scan_rules::signal_kind::strong_watch;
    s.watch = row.signal == scan_rules::signal_kind::watch;
    s.volume_surge = row.volume_surge;
    s.near_high = breakout_52week::is_near_high(row.breakout);
    return s;
}

// The Top 100's changes from one page, kept once for every kind with an event there: the kinds
// share most pages, and over many days these figures are most of the memory.
struct baseline_block {
    std::array<std::vector<double>, 5> changes;
    std::array<bool, 6> kinds{};
};

struct event {
    event_kind kind;
    std::size_t scan;
    int symbol;
};

// One day's scans: each symbol's prices over the day, the Top 100 and the events. Memory grows
// with the rows listed, not with the scans times the symbols ever seen.
class day_book {
  public:
    // One page's outcome, at the page's time; session_start marks the first page of a run.
    void add(time_point time, bool session_start, const scan_outcome& outcome) {
        const std::size_t scan = times_.size();
        if (session_start || scan == 0) {
            previous_.clear();
            have_previous_ = false;
            run_starts_.push_back(scan);
        }
        times_.push_back(time);
        top_.emplace_back();
        std::unordered_map<int, symbol_state> now;
        std::array<bool, event_names.size()> kinds_here{};
        const auto note = [&](event_kind kind, int id) {
            events_.push_back({kind, scan, id});
            kinds_here[static_cast<std::size_t>(kind)] = true;
        };
        for (const scan_row& row : outcome.all_market_rows) {
            const int id = intern(row.symbol);
            const symbol_state s = state_of(row);
            if (s.price > 0.0) {
                auto& line = prices_[static_cast<std::size_t>(id)];
                if (line.empty() || line.back().scan != scan) {
                    line.push_back({scan, s.price});
                }
            }
            if (row.rank <= MONITOR_LIMIT) {
                top_[scan].push_back(id);
            }
            now[id] = s;
            if (!have_previous_) {
                continue;
            }
            const auto it = previous_.find(id);
            const symbol_state before = it == previous_.end() ? symbol_state{} : it->second;
            const bool was_listed = it != previous_.end();
            if (s.strong_watch && !before.strong_watch) {
                note(event_kind::strong_watch, id);
            }
            if (s.watch && !before.watch) {
                note(event_kind::watch, id);
            }
            if (s.volume_surge && !before.volume_surge) {
                note(event_kind::volume_surge, id);
            }
            if (s.near_high && !before.near_high) {
                note(event_kind::near_high, id);
            }
            if (s.rank <= TOP_ENTRY_RANK && (!was_listed || before.rank > TOP_ENTRY_RANK)) {
                note(event_kind::top10, id);
            }
        }
        // The engine reports a breakout only on the scan in which it happens.
        for (const breakout_event& b : outcome.new_breakouts) {
            note(event_kind::new_breakout, intern(b.symbol));
        }
        if (std::find(kinds_here.begin(), kinds_here.end(), true) != kinds_here.end()) {
            baseline_pages_.emplace_back(scan, kinds_here);
        }
        previous_ = std::move(now);
        have_previous_ = true;
    }

    // Appends each event's changes per kind and horizon, and one baseline block per page with
    // an event.
    void collect(std::array<std::array<std::vector<double>, 5>, 6>& events,
                 std::vector<baseline_block>& baseline, std::array<int, 6>& counts) const {
        for (const event& e : events_) {
            const auto k = static_cast<std::size_t>(e.kind);
            ++counts[k];
            add_changes(e.scan, e.symbol, events[k]);
        }
        for (const auto& [scan, kinds] : baseline_pages_) {
            baseline_block& block = baseline.emplace_back();
            block.kinds = kinds;
            for (int id : top_[scan]) {
                add_changes(scan, id, block.changes);
            }
        }
    }

    int runs() const { return static_cast<int>(run_starts_.size()); }

  private:
    struct price_point {
        std::size_t scan;
        double price;
    };

    int intern(const std::string& symbol) {
        const auto [it, added] = ids_.try_emplace(symbol, static_cast<int>(ids_.size()));
        if (added) {
            prices_.emplace_back();
        }
        return it->second;
    }

    double price(std::size_t scan, int id) const {
        const auto& line = prices_[static_cast<std::size_t>(id)];
        const auto it =
            std::lower_bound(line.begin(), line.end(), scan,
                             [](const price_point& p, std::size_t s) { return p.scan < s; });
        return it != line.end() && it->scan == scan ? it->price : 0.0;
    }

    // One past the last scan of the run that scan belongs to.
    std::size_t run_end(std::size_t scan) const {
        const auto it = std::upper_bound(run_starts_.begin(), run_starts_.end(), scan);
        return it == run_starts_.end() ? times_.size() : *it;
    }

    // The symbol's first price on a page from from on, before until.
    std::optional<double> first_price(int id, std::size_t from, std::size_t until) const {
        const auto& line = prices_[static_cast<std::size_t>(id)];
        const auto it =
            std::lower_bound(line.begin(), line.end(), from,
                             [](const price_point& p, std::size_t s) { return p.scan < s; });
        if (it != line.end() && it->scan < until) {
            return it->price;
        }
        return std::nullopt;
    }

    // The first later page of the same run at or after the target time where the symbol has a
    // price: a horizon never reaches past a run's end into the next run or the next day.
    std::optional<double> price_after(std::size_t scan, int id, time_point target) const {
        const auto j = static_cast<std::size_t>(
            std::lower_bound(times_.begin() + static_cast<std::ptrdiff_t>(scan) + 1, times_.end(),
                             target) -
            times_.begin());
        return first_price(id, j, run_end(scan));
    }

    // The symbol's price on the day's last page where it is listed, when that is a later page.
    std::optional<double> last_price(std::size_t scan, int id) const {
        const auto& line = prices_[static_cast<std::size_t>(id)];
        if (!line.empty() && line.back().scan > scan) {
            return line.back().price;
        }
        return std::nullopt;
    }

    void add_changes(std::size_t scan, int id, std::array<std::vector<double>, 5>& out) const {
        const double start = price(scan, id);
        if (!(start > 0.0)) {
            return;
        }
        const auto change = [&](std::optional<double> later, std::vector<double>& into) {
            if (later) {
                into.push_back((*later - start) / start * 100.0);
            }
        };
        for (std::size_t h = 0; h < HORIZON_MINUTES.size(); ++h) {
            change(price_after(scan, id, times_[scan] + std::chrono::minutes(HORIZON_MINUTES[h])),
                   out[h]);
        }
        change(last_price(scan, id), out[HORIZON_MINUTES.size()]);
    }

    std::unordered_map<std::string, int> ids_;
    std::vector<time_point> times_;
    std::vector<std::size_t> run_starts_;
    std::vector<std::vector<price_point>> prices_;  // by symbol id, in scan order
    std::vector<std::vector<int>> top_;
    std::vector<event> events_;
    std::vector<std::pair<std::size_t, std::array<bool, 6>>> baseline_pages_;
    std::unordered_map<int, symbol_state> previous_;
    bool have_previous_ = false;
};

}  // namespace tickmere::scorecard::day_books

#include "scorecard/scorecard.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <sstream>
#include <unordered_map>

#include "core/app_paths.h"
#include "core/atomic_file.h"
#include "core/text_format.h"
#include "database/logger.h"
#include "engine/scan_engine.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"
#include "scanner/market_watch.h"

namespace tickmere::scorecard {

namespace {

namespace fs = std::filesystem;

// What the scorecard reads of a row; the one place that knows the row's field types.
struct symbol_state {
    int rank = 0;
    double price = 0.0;
    bool strong_watch = false;
    bool watch = false;
    bool volume_surge = false;
    bool near_high = false;
};

symbol_state state_of(const scan_row& row) {
    symbol_state s;
    s.rank = row.rank;
    s.price = row.current;
    s.strong_watch = row.signal == scan_rules::signal_kind::strong_watch;
    s.watch = row.signal == scan_rules::signal_kind::watch;
    s.volume_surge = row.volume_surge;
    s.near_high = breakout_52week::is_near_high(row.breakout);
    return s;
}

struct event {
    event_kind kind;
    std::size_t scan;
    int symbol;
};

// One day's scans: the prices by symbol number, the Top 100 and the events.
class day_book {
  public:
    void add(const recording::page& page, const scan_outcome& outcome) {
        if (page.session_start) {
            previous_.clear();
            have_previous_ = false;
        }
        const std::size_t scan = times_.size();
        times_.push_back(page.time);
        prices_.emplace_back();
        top_.emplace_back();
        std::unordered_map<int, symbol_state> now;
        std::vector<bool> kinds_here(event_names.size(), false);
        const auto note = [&](event_kind kind, int id) {
            events_.push_back({kind, scan, id});
            kinds_here[static_cast<std::size_t>(kind)] = true;
        };
        for (const scan_row& row : outcome.all_market_rows) {
            const int id = intern(row.symbol);
            const symbol_state s = state_of(row);
            set_price(scan, id, s.price);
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
        for (std::size_t k = 0; k < kinds_here.size(); ++k) {
            if (kinds_here[k]) {
                baseline_scans_[k].push_back(scan);
            }
        }
        previous_ = std::move(now);
        have_previous_ = true;
    }

    // Appends each event's and the baseline's changes per kind and horizon.
    void collect(std::array<std::array<std::vector<double>, 5>, 6>& events,
                 std::array<std::array<std::vector<double>, 5>, 6>& baseline,
                 std::array<int, 6>& counts) const {
        for (const event& e : events_) {
            const auto k = static_cast<std::size_t>(e.kind);
            ++counts[k];
            add_changes(e.scan, e.symbol, events[k]);
        }
        for (std::size_t k = 0; k < baseline_scans_.size(); ++k) {
            for (std::size_t scan : baseline_scans_[k]) {
                for (int id : top_[scan]) {
                    add_changes(scan, id, baseline[k]);
                }
            }
        }
    }

  private:
    int intern(const std::string& symbol) {
        const auto [it, added] = ids_.try_emplace(symbol, static_cast<int>(ids_.size()));
        (void)added;
        return it->second;
    }

    void set_price(std::size_t scan, int id, double price) {
        auto& row = prices_[scan];
        if (row.size() <= static_cast<std::size_t>(id)) {
            row.resize(static_cast<std::size_t>(id) + 1, 0.0);
        }
        row[static_cast<std::size_t>(id)] = price;
    }

    double price(std::size_t scan, int id) const {
        const auto& row = prices_[scan];
        return static_cast<std::size_t>(id) < row.size() ? row[static_cast<std::size_t>(id)] : 0.0;
    }

    // The first later page at or after the target time where the symbol has a price.
    std::optional<double> price_after(std::size_t scan, int id, time_point target) const {
        auto j = static_cast<std::size_t>(
            std::lower_bound(times_.begin() + static_cast<std::ptrdiff_t>(scan) + 1, times_.end(),
                             target) -
            times_.begin());
        for (; j < times_.size(); ++j) {
            if (price(j, id) > 0.0) {
                return price(j, id);
            }
        }
        return std::nullopt;
    }

    // The symbol's price on the day's last page where it is listed, when that is a later page.
    std::optional<double> last_price(std::size_t scan, int id) const {
        for (std::size_t j = times_.size(); j-- > scan + 1;) {
            if (price(j, id) > 0.0) {
                return price(j, id);
            }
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
    std::vector<std::vector<double>> prices_;
    std::vector<std::vector<int>> top_;
    std::vector<event> events_;
    std::array<std::vector<std::size_t>, 6> baseline_scans_;
    std::unordered_map<int, symbol_state> previous_;
    bool have_previous_ = false;
};

std::string percent(double v) {
    return text_format::signed_fixed2(v) + "%";
}

breakout_52week::week52_map read_store(const fs::path& file) {
    breakout_52week::week52_map map;
    const auto json = nlohmann::json::parse(atomic_file::read(file), nullptr, false);
    if (json.is_object()) {
        for (const auto& [key, value] : json.items()) {
            map.set(key, value);
        }
    }
    return map;
}

}  // namespace

figures summarise(std::vector<double> changes) {
    figures f;
    f.count = static_cast<int>(changes.size());
    if (changes.empty()) {
        return f;
    }
    std::sort(changes.begin(), changes.end());
    const std::size_t n = changes.size();
    const auto rises =
        std::count_if(changes.begin(), changes.end(), [](double c) { return c > 0; });
    f.rise_share = static_cast<double>(rises) / static_cast<double>(n) * 100.0;
    f.median = n % 2 == 1 ? changes[n / 2] : (changes[n / 2 - 1] + changes[n / 2]) / 2.0;
    f.mean = std::accumulate(changes.begin(), changes.end(), 0.0) / static_cast<double>(n);
    f.best = changes.back();
    f.worst = changes.front();
    return f;
}

std::uintmax_t replay(const fs::path& file, const breakout_52week::week52_map& store,
                      const scan_observer& observe, const progress_function& progress) {
    recording::reader in(file);
    std::error_code ec;
    const auto size = static_cast<double>(std::max<std::uintmax_t>(1, fs::file_size(file, ec)));
    // Every session starts a fresh engine; none of them changes the highs.
    const week52_highs highs(store);
    std::optional<scan_engine> engine;
    while (auto page = in.next()) {
        if (page->session_start || !engine) {
            engine.emplace(highs);
        }
        const auto table = market_watch::parse_market_watch(page->text, DOWNLOAD_LIMIT);
        const scan_outcome outcome = engine->run(table, page->time);
        observe(*page, outcome);
        if (progress && !progress(static_cast<double>(in.valid_end()) / size)) {
            throw cancelled();
        }
    }
    return in.ignored_bytes();
}

result score(const std::vector<fs::path>& files, const breakout_52week::week52_map& store,
             const progress_function& progress) {
    std::array<std::array<std::vector<double>, 5>, 6> events;
    std::array<std::array<std::vector<double>, 5>, 6> baseline;
    result r;
    std::vector<double> sizes;
    double total = 0.0;
    for (const auto& f : files) {
        std::error_code ec;
        sizes.push_back(static_cast<double>(fs::file_size(f, ec)));
        total += sizes.back();
    }
    double done = 0.0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        day_book day;
        const auto part = [&](double share) {
            return !progress || progress(total > 0 ? (done + share * sizes[i]) / total : 1.0);
        };
        r.ignored_bytes += replay(
            files[i], store,
            [&](const recording::page& page, const scan_outcome& outcome) {
                day.add(page, outcome);
                ++r.pages;
            },
            progress ? progress_function(part) : progress_function());
        day.collect(events, baseline, r.event_counts);
        done += sizes[i];
        ++r.days;
    }
    for (std::size_t k = 0; k < event_names.size(); ++k) {
        for (std::size_t h = 0; h < horizon_names.size(); ++h) {
            r.lines.push_back({static_cast<event_kind>(k), h, summarise(std::move(events[k][h])),
                               summarise(std::move(baseline[k][h]))});
        }
    }
    return r;
}

breakout_52week::week52_map load_store(const std::optional<fs::path>& given,
                                       const fs::path& first_recording, fs::path* used) {
    std::vector<fs::path> candidates;
    if (given) {
        candidates.push_back(*given);
    } else {
        candidates.push_back(first_recording.parent_path().parent_path() / "data" /
                             "52week_highs.json");
        try {
            candidates.push_back(app_paths::week52_cache_file());
        } catch (const std::exception&) {
            // No home folder: only the folder beside the recording counts.
        }
    }
    for (const auto& c : candidates) {
        std::error_code ec;
        if (fs::is_regular_file(c, ec)) {
            if (used != nullptr) {
                *used = c;
            }
            return read_store(c);
        }
    }
    if (given) {
        throw std::runtime_error("Cannot read the 52-week store " + given->string());
    }
    if (used != nullptr) {
        used->clear();
    }
    return {};
}

std::vector<std::string> headings() {
    return {"Event",          "After",        "Count",        "Rises",         "Median",
            "Mean",           "Best",         "Worst",        "Top 100 Count", "Top 100 Rises",
            "Top 100 Median", "Top 100 Mean", "Top 100 Best", "Top 100 Worst"};
}

std::vector<std::vector<std::string>> cells(const result& r) {
    std::vector<std::vector<std::string>> out;
    const auto add = [](std::vector<std::string>& row, const figures& f) {
        row.push_back(std::to_string(f.count));
        if (f.count == 0) {
            row.insert(row.end(), 5, "--");
            return;
        }
        row.push_back(text_format::fixed2(f.rise_share) + "%");
        for (double v : {f.median, f.mean, f.best, f.worst}) {
            row.push_back(percent(v));
        }
    };
    for (const line& l : r.lines) {
        std::vector<std::string> row{std::string(event_names[static_cast<std::size_t>(l.kind)]),
                                     std::string(horizon_names[l.horizon])};
        add(row, l.events);
        add(row, l.baseline);
        out.push_back(std::move(row));
    }
    return out;
}

std::string console_table(const result& r) {
    const auto head = headings();
    const auto body = cells(r);
    std::vector<std::size_t> width(head.size());
    for (std::size_t c = 0; c < head.size(); ++c) {
        width[c] = text_format::code_points(head[c]);
        for (const auto& row : body) {
            width[c] = std::max(width[c], text_format::code_points(row[c]));
        }
    }
    std::ostringstream out;
    const auto print = [&](const std::vector<std::string>& row) {
        std::string text;
        for (std::size_t c = 0; c < row.size(); ++c) {
            const std::string pad(width[c] - text_format::code_points(row[c]), ' ');
            // Names read from the left, figures line up on the right.
            text += c < 2 ? row[c] + pad : pad + row[c];
            text += c + 1 < row.size() ? "  " : "";
        }
        out << text << "\n";
    };
    print(head);
    for (const auto& row : body) {
        print(row);
    }
    return out.str();
}

std::string csv_text(const result& r) {
    std::string out;
    const auto put = [&](const std::vector<std::string>& row) {
        for (std::size_t c = 0; c < row.size(); ++c) {
            out += (c ? "," : "") + logger::csv_field(row[c]);
        }
        out += text_format::line_end;
    };
    put(headings());
    for (const auto& row : cells(r)) {
        put(row);
    }
    return out;
}

}  // namespace tickmere::scorecard

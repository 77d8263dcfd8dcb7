#include "scorecard/scorecard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <fstream>
#include <iterator>
#include <limits>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numeric>
#include <set>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "core/app_paths.h"
#include "core/atomic_file.h"
#include "core/path_text.h"
#include "core/text_format.h"
#include "database/logger.h"
#include "engine/scan_engine.h"
#include "engine/scan_rules.h"
#include "scanner/breakout_52week.h"
#include "scanner/market_watch.h"
#include "scorecard/scorecard_pages.h"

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
    void add(const recording::page& page, const scan_outcome& outcome) {
        const std::size_t scan = times_.size();
        if (page.session_start || scan == 0) {
            previous_.clear();
            have_previous_ = false;
            run_starts_.push_back(scan);
        }
        times_.push_back(page.time);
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

breakout_52week::week52_map store_from_text(std::string_view text) {
    breakout_52week::week52_map map;
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_object()) {
        for (const auto& [key, value] : json.items()) {
            map.set(key, value);
        }
    }
    return map;
}

// The engine over one file's pages in order, as the application ran them: a fresh engine at
// each run's start, each page judged by the store recorded before it.
class file_replay {
  public:
    explicit file_replay(const breakout_52week::week52_map& fallback) : highs_(fallback) {}

    std::optional<scan_outcome> run(const decoded& d) {
        if (d.page.store && d.page.store.get() != store_) {
            store_ = d.page.store.get();
            highs_.replace(store_from_text(*d.page.store));
        }
        own_store_ = own_store_ && d.page.store != nullptr;
        if (d.page.session_start || !engine_) {
            engine_.emplace(highs_);
        }
        if (!d.refusal.empty()) {
            return std::nullopt;
        }
        return engine_->run(d.table, d.page.time);
    }

    bool own_store() const { return own_store_; }

  private:
    week52_highs highs_;
    const std::string* store_ = nullptr;
    bool own_store_ = true;
    std::optional<scan_engine> engine_;
};

std::string percent(double v) {
    return text_format::signed_fixed2(v) + "%";
}

breakout_52week::week52_map read_store(const fs::path& file) {
    return store_from_text(atomic_file::read(file));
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
    std::error_code ec;
    const auto size = static_cast<double>(std::max<std::uintmax_t>(1, fs::file_size(file, ec)));
    page_stream pages({file}, 1);
    file_replay engine(store);
    while (auto d = pages.next()) {
        if (d->what == decoded::kind::file_end) {
            return d->ignored_bytes;
        }
        if (auto outcome = engine.run(*d)) {
            observe(d->page, *outcome);
        }
        if (progress && !progress(static_cast<double>(d->offset) / size)) {
            throw cancelled();
        }
    }
    return 0;
}

namespace {

// One day's share of a result, kept apart so that days can be scored at once and still be
// added up in the order of the files, as one thread would.
struct day_part {
    std::array<std::array<std::vector<double>, 5>, 6> events;
    std::vector<baseline_block> baseline;
    day_summary summary;
    std::vector<std::string> notes;
    std::uintmax_t ignored_bytes = 0;
};

// Scores one file's pages from its stream. seen(offset) is called after every page with the
// file's offset read so far; it returning false stops the work (cancelled).
day_part score_day(const fs::path& file, const breakout_52week::week52_map& store,
                   page_stream& pages, const std::function<bool(std::uintmax_t)>& seen) {
    day_part part;
    day_book day;
    file_replay engine(store);
    day_summary& summary = part.summary;
    summary.day = path_text::utf8(file.stem());
    std::string first_refusal;
    while (auto d = pages.next()) {
        if (d->what == decoded::kind::file_end) {
            day.collect(part.events, part.baseline, summary.event_counts);
            summary.runs = day.runs();
            summary.skipped += d->skipped_frames;
            summary.own_store = summary.pages > 0 && engine.own_store();
            if (summary.pages > 0 && !summary.own_store) {
                part.notes.push_back(
                    summary.day + ": recorded without its 52-week store (recording format " +
                    std::to_string(d->format_version) + "); scored with the current store");
            }
            if (d->skipped_frames > 0) {
                part.notes.push_back(path_text::utf8(file) + ": " +
                                     std::to_string(d->skipped_frames) + " damaged frames skipped");
            }
            if (!first_refusal.empty()) {
                part.notes.push_back(first_refusal);
            }
            part.ignored_bytes = d->ignored_bytes;
            return part;
        }
        if (auto outcome = engine.run(*d)) {
            day.add(d->page, *outcome);
            ++summary.pages;
            summary.last_page = d->page.time;
            pages.dispose(std::move(*d));
        } else {
            ++summary.skipped;
            if (first_refusal.empty()) {
                first_refusal = path_text::utf8(file) + " page " + std::to_string(d->page.number) +
                                " skipped: " + d->refusal;
            }
        }
        if (seen && !seen(d->offset)) {
            throw cancelled();
        }
    }
    return part;
}

void add_day(result& r, day_part&& part, std::array<std::array<std::vector<double>, 5>, 6>& events,
             std::vector<baseline_block>& baseline) {
    for (std::size_t k = 0; k < events.size(); ++k) {
        for (std::size_t h = 0; h < events[k].size(); ++h) {
            events[k][h].insert(events[k][h].end(), part.events[k][h].begin(),
                                part.events[k][h].end());
        }
        r.event_counts[k] += part.summary.event_counts[k];
    }
    std::move(part.baseline.begin(), part.baseline.end(), std::back_inserter(baseline));
    std::move(part.notes.begin(), part.notes.end(), std::back_inserter(r.notes));
    r.pages += part.summary.pages;
    r.ignored_bytes += part.ignored_bytes;
    r.skipped += part.summary.skipped;
    r.per_day.push_back(std::move(part.summary));
    ++r.days;
}

// Days scored at once: each day's engine runs in page order on one thread, and on a day of
// 780 pages it is a second or two that more parsing threads cannot shorten.
constexpr int THREADS_PER_DAY = 4;

// The days, several at a time, each on a thread of its own with its own parsers; the calling
// thread reports progress and stops them all when it is told to.
std::vector<day_part> score_days_at_once(const std::vector<fs::path>& files,
                                         const breakout_52week::week52_map& store,
                                         const progress_function& progress, double total,
                                         const std::vector<double>& sizes, int threads) {
    const std::size_t at_once =
        std::min(files.size(), static_cast<std::size_t>(std::max(1, threads / THREADS_PER_DAY)));
    const int parsers = std::max(1, threads / static_cast<int>(at_once));
    std::vector<std::optional<day_part>> parts(files.size());
    std::vector<std::exception_ptr> failures(files.size());
    std::vector<std::atomic<std::uintmax_t>> read(files.size());
    std::atomic<std::size_t> next_file{0};
    std::atomic<bool> stop{false};
    std::mutex m;
    std::condition_variable finished;
    std::size_t running = at_once;
    std::vector<std::thread> workers;
    for (std::size_t w = 0; w < at_once; ++w) {
        workers.emplace_back([&] {
            for (std::size_t i = next_file++; i < files.size() && !stop; i = next_file++) {
                try {
                    page_stream pages({files[i]}, parsers);
                    parts[i] = score_day(files[i], store, pages, [&](std::uintmax_t offset) {
                        read[i] = offset;
                        return !stop;
                    });
                    read[i] = static_cast<std::uintmax_t>(sizes[i]);
                } catch (...) {
                    failures[i] = std::current_exception();
                }
            }
            std::lock_guard lock(m);
            --running;
            finished.notify_all();
        });
    }
    bool stopped = false;
    {
        std::unique_lock lock(m);
        while (running > 0) {
            finished.wait_for(lock, std::chrono::milliseconds(50));
            if (progress && !stopped) {
                double done = 0.0;
                for (const auto& r : read) {
                    done += static_cast<double>(r.load());
                }
                lock.unlock();
                const bool go_on = progress(total > 0 ? std::min(1.0, done / total) : 1.0);
                lock.lock();
                if (!go_on) {
                    stopped = true;
                    stop = true;
                }
            }
        }
    }
    for (auto& t : workers) {
        t.join();
    }
    if (stopped) {
        throw cancelled();
    }
    std::vector<day_part> out;
    for (std::size_t i = 0; i < files.size(); ++i) {
        // The first failure in the order of the files, as one thread would have met it.
        if (failures[i]) {
            std::rethrow_exception(failures[i]);
        }
        out.push_back(std::move(*parts[i]));
    }
    return out;
}

}  // namespace

result score(const std::vector<fs::path>& files, const breakout_52week::week52_map& store,
             const progress_function& progress, int threads) {
    std::array<std::array<std::vector<double>, 5>, 6> events;
    std::vector<baseline_block> baseline;
    result r;
    std::vector<double> sizes;
    double total = 0.0;
    for (const auto& f : files) {
        std::error_code ec;
        sizes.push_back(static_cast<double>(fs::file_size(f, ec)));
        total += sizes.back();
    }
    const int n = threads <= 0 ? default_threads() : threads;
    if (files.size() > 1 && n >= 2 * THREADS_PER_DAY) {
        for (day_part& part : score_days_at_once(files, store, progress, total, sizes, n)) {
            add_day(r, std::move(part), events, baseline);
        }
    } else {
        double done = 0.0;
        for (std::size_t i = 0; i < files.size(); ++i) {
            page_stream pages({files[i]}, n);
            add_day(r,
                    score_day(files[i], store, pages,
                              [&](std::uintmax_t offset) {
                                  return !progress ||
                                         progress(total > 0
                                                      ? (done + static_cast<double>(offset)) / total
                                                      : 1.0);
                              }),
                    events, baseline);
            done += sizes[i];
        }
    }
    for (std::size_t k = 0; k < event_names.size(); ++k) {
        for (std::size_t h = 0; h < horizon_names.size(); ++h) {
            std::vector<double> top;
            for (const baseline_block& b : baseline) {
                if (b.kinds[k]) {
                    top.insert(top.end(), b.changes[h].begin(), b.changes[h].end());
                }
            }
            r.lines.push_back({static_cast<event_kind>(k), h, summarise(std::move(events[k][h])),
                               summarise(std::move(top))});
        }
    }
    return r;
}

edge edge_of(const line& l) {
    edge e;
    if (l.events.count > 0 && l.baseline.count > 0) {
        e.rises = l.events.rise_share - l.baseline.rise_share;
        e.median = l.events.median - l.baseline.median;
    }
    return e;
}

std::string definitions() {
    return R"(Pages. Every market-watch page a scan recorded, in order. The scan engine runs over them as the application did, afresh at the start of each run (each start of the application).

Events come from every listed row of the full market, not only the Top 100, and are a change between two consecutive pages of one run: nothing counts on a run's first page.
- Strong Watch: the signal becomes Strong Watch.
- Watch: the signal becomes Watch, a fall from Strong Watch to Watch included.
- Volume Surge: the row's volume surge comes on.
- NEW BREAKOUT: every breakout a scan reports, those past the pop-up's 8 lines ("and N more") included: the cap limits what the pop-up shows, not what is counted.
- NEAR 52W HIGH: the symbol comes within 1% below its 52-week high.
- Top 10 entry: the symbol ranks 1 to 10 and was ranked lower, or not listed, on the page before.
A symbol that was not listed on the page before and returns (NEW) had no state there, so its return counts as becoming whatever it is.

After. 5, 15, 30 and 60 minutes: the first later page of the same run at or after that time on which the symbol is listed. A horizon never reaches into another run (a restart) or another day. Day close: the symbol's last listed page of the day, in whichever run of that day, so a symbol missing from the day's last page closed at its last listing. An event with no such page counts but has no figure there.

Figures. A change is (later price - event price) / event price, in percent. Rises: the share of changes above zero; an unchanged price is not a rise. Median: the middle change; of an even count, the mean of the two middle ones. Mean, Best and Worst: the average, the highest and the lowest change.

Top 100 baseline. Once for every page with at least one event of that kind, every symbol in that page's Top 100 is measured from that page at the same horizons.

Edge. Rises minus the baseline's Rises (percentage points, "pts"), and Median minus the baseline's Median.

52-week store. Each page is judged by the store recorded with it (recordings from this version on). A day recorded before that is judged by the current store, and a note says so.

Today. Today's recording is scored so far: the figures end at its last page, whose time is shown, and its Day close is that page.)";
}

std::string day_lines(const result& r) {
    std::string out;
    for (const day_summary& d : r.per_day) {
        out += d.day + ": " + std::to_string(d.pages) + " pages, " + std::to_string(d.runs) +
               (d.runs == 1 ? " run" : " runs");
        for (std::size_t k = 0; k < event_names.size(); ++k) {
            out += (k == 0 ? "; " : ", ") + std::string(event_names[k]) + " " +
                   std::to_string(d.event_counts[k]);
        }
        if (d.skipped > 0) {
            out += "; " + std::to_string(d.skipped) + " skipped";
        }
        out += "\n";
    }
    for (const std::string& n : r.notes) {
        out += n + "\n";
    }
    return out;
}

std::string refuse_output(const fs::path& out, const std::vector<fs::path>& inputs) {
    std::error_code ec;
    const fs::path out_path = fs::weakly_canonical(out, ec);
    for (const auto& in : inputs) {
        std::error_code same_ec;
        std::error_code in_ec;
        const fs::path in_path = fs::weakly_canonical(in, in_ec);
        if (fs::equivalent(out, in, same_ec) ||
            (!ec && !in_ec && !out_path.empty() && out_path == in_path)) {
            return path_text::utf8(out) +
                   " is one of the recordings being scored; the CSV is not written";
        }
    }
    if (out.extension() == recording::FILE_EXTENSION) {
        return path_text::utf8(out) + " is named as a recording; the CSV is not written";
    }
    std::ifstream probe(out, std::ios::binary);
    std::string start(recording::HEADER_START.size(), '\0');
    if (probe && probe.read(start.data(), static_cast<std::streamsize>(start.size())) &&
        start == recording::HEADER_START) {
        return path_text::utf8(out) + " is a recording; the CSV is not written over it";
    }
    return {};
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
    return {"Event",         "After",         "Count",          "Rises",
            "Median",        "Mean",          "Best",           "Worst",
            "Top 100 Count", "Top 100 Rises", "Top 100 Median", "Top 100 Mean",
            "Top 100 Best",  "Top 100 Worst", "Edge Rises",     "Edge Median"};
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
        const edge e = edge_of(l);
        row.push_back(e.rises ? text_format::signed_fixed2(*e.rises) + " pts" : "--");
        row.push_back(e.median ? percent(*e.median) : "--");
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

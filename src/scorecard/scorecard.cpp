/*
 * Replays recorded days page by page through the scan engine and sets the price changes after each
 * event against those of the Top 100 on the same pages. score sends each file through score_day,
 * where file_replay yields outcomes, book_feed puts them into a day_book and the book's changes
 * come back as a day_part; add_day joins the parts in file order and summarise_lines turns them
 * into figures. With enough threads several days are scored at once. replay runs the same engine
 * over one file but hands the outcomes to an observer.
 */
#include "scorecard/scorecard.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <iterator>
#include <mutex>
#include <nlohmann/json.hpp>
#include <numeric>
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
#include "scorecard/book_feed.h"
#include "scorecard/day_book.h"
#include "scorecard/scorecard_pages.h"

namespace tickmere::scorecard {

namespace {

namespace fs = std::filesystem;
using namespace day_books;

// Text that is not valid JSON gives an empty map, not a parse exception: parse is told not to
// throw and returns a discarded value, which is not an object.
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

    // The page's table is given up to the engine: its texts move into the outcome.
    std::optional<scan_outcome> run(decoded& d) {
        // The store's text is parsed only when the page's pointer differs from the last one taken;
        // a page without a store keeps the one in force, at first the fallback.
        if (d.page.store && d.page.store.get() != store_) {
            store_ = d.page.store.get();
            highs_.replace(store_from_text(*d.page.store));
        }
        // One page without a store makes this false for the rest of the file, and refused pages
        // count too.
        own_store_ = own_store_ && d.page.store != nullptr;
        // The engine is renewed before the refusal is looked at, so a run whose first page is
        // refused does not carry on with the earlier run's engine.
        if (d.page.session_start || !engine_) {
            engine_.emplace(highs_);
        }
        if (!d.refusal.empty()) {
            return std::nullopt;
        }
        return engine_->run(std::move(d.table), d.page.time);
    }

    bool own_store() const { return own_store_; }

  private:
    week52_highs highs_;
    const std::string* store_ = nullptr;
    bool own_store_ = true;
    std::optional<scan_engine> engine_;
};

breakout_52week::week52_map read_store(const fs::path& file) {
    return store_from_text(atomic_file::read(file));
}

}  // namespace

// An empty list returns early with count 0, before the divisions by n. For {5, -2, 1, 0}, sorted
// to -2, 0, 1, 5, two of four are above zero, so rise_share is 50 (an unchanged price is no rise),
// the median is (0 + 1) / 2 = 0.5, the mean 1, best 5 and worst -2.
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

// The observer is called on the caller's thread, before progress hears of the page, and only for
// pages the engine ran; a refused page still moves progress on. Returns the ignored bytes reported
// at the file's end.
std::uintmax_t replay(const fs::path& file, const breakout_52week::week52_map& store,
                      const scan_observer& observe, const progress_function& progress) {
    std::error_code ec;
    // At least 1, so that an empty file does not lead to a division by zero.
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
    // Percent changes by event kind, then by horizon: the minute horizons first, the day's last
    // price after them.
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
    // Declared after day and so destroyed before it: when an exception leaves this function, the
    // book's thread is joined while the day it writes to still exists.
    book_feed book(day, pages.threaded());
    file_replay engine(store);
    day_summary& summary = part.summary;
    summary.day = path_text::utf8(file.stem());
    std::string first_refusal;
    while (auto d = pages.next()) {
        if (d->what == decoded::kind::file_end) {
            // Everything queued must be in the book before collect reads it. A failure on the
            // book's thread also surfaces here at the latest.
            book.finish();
            day.collect(part.events, part.baseline, summary.event_counts);
            summary.runs = day.runs();
            summary.skipped += d->skipped_frames;
            // file_replay starts out at true, so a file without a single scored page has to be
            // ruled out here.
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
            book.add(d->page.time, d->page.session_start, std::move(*outcome));
            ++summary.pages;
            summary.last_page = d->page.time;
            pages.dispose(std::move(*d));
        } else {
            ++summary.skipped;
            // Only the file's first refusal becomes a note; later ones are just counted.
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

// Called once per file in file order, which fixes the order of the changes, the notes and per_day
// however the threads ran. The summary is moved away last, after its counts have been added.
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
    // files must not be empty, or at_once would be 0 and the division below would fail; score
    // comes here with two or more. With 5 files and 13 threads, 13 / 4 gives 3 days at once, and
    // each gets 13 / 3 = 4 parsers.
    const std::size_t at_once =
        std::min(files.size(), static_cast<std::size_t>(std::max(1, threads / THREADS_PER_DAY)));
    const int parsers = std::max(1, threads / static_cast<int>(at_once));
    // One slot per file, written only by the worker that claimed its index and read after the
    // joins, so parts and failures need no lock. The offsets are atomic because the calling thread
    // reads them meanwhile.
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
            // The atomic increment hands each index to one worker. A day that fails does not end
            // the others; only stop keeps further files from being begun.
            for (std::size_t i = next_file++; i < files.size() && !stop; i = next_file++) {
                try {
                    page_stream pages({files[i]}, parsers);
                    parts[i] = score_day(files[i], store, pages, [&](std::uintmax_t offset) {
                        read[i] = offset;
                        // False makes score_day throw cancelled, which is caught below and kept
                        // like a failure of that day.
                        return !stop;
                    });
                    // Counts the whole file as read, even if the last offset reported fell short
                    // of its size.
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
            // Wakes when a worker ends, or else after 50 ms, so that progress is reported while
            // days are still running. After a stop the loop only waits for the workers to leave,
            // which they do at their next page.
            finished.wait_for(lock, std::chrono::milliseconds(50));
            if (progress && !stopped) {
                double done = 0.0;
                for (const auto& r : read) {
                    done += static_cast<double>(r.load());
                }
                // The callback runs unlocked, since a slow one would hold up workers that are
                // finishing. The loop tests running again once the lock is back.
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
    // Must come before the slots are read: stopped days have left cancelled among the failures,
    // and days never begun have neither a failure nor a part.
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

// Every kind's line for every horizon, in that order. Each sorts its changes, and over many days
// the Top 100's are tens of thousands a line, so the lines are shared out among the threads.
std::vector<line> summarise_lines(std::array<std::array<std::vector<double>, 5>, 6>& events,
                                  const std::vector<baseline_block>& baseline, int threads) {
    const std::size_t horizons = horizon_names.size();
    std::vector<line> lines(event_names.size() * horizons);
    std::atomic<std::size_t> next{0};
    std::vector<std::exception_ptr> failures(lines.size());
    const auto work = [&] {
        for (std::size_t i = next++; i < lines.size(); i = next++) {
            // The index runs through one kind's horizons before the next kind: with five horizons,
            // 13 is kind 2, horizon 3.
            const std::size_t k = i / horizons;
            const std::size_t h = i % horizons;
            try {
                std::vector<double> top;
                // A kind's baseline takes only the pages where that kind has an event, so both
                // sides of a line come from the same pages. The blocks are copied from, not moved,
                // because other lines on other threads read them too.
                for (const baseline_block& b : baseline) {
                    if (b.kinds[k]) {
                        top.insert(top.end(), b.changes[h].begin(), b.changes[h].end());
                    }
                }
                // The event changes can be moved out, since no other index uses this kind and
                // horizon.
                lines[i] = {static_cast<event_kind>(k), h, summarise(std::move(events[k][h])),
                            summarise(std::move(top))};
            } catch (...) {
                // An exception leaving a helper thread would end the program, so it is kept and
                // rethrown after the joins.
                failures[i] = std::current_exception();
            }
        }
    };
    std::vector<std::thread> helpers;
    // The calling thread works as well, so 8 threads mean 7 helpers, and there are never more
    // threads than lines.
    const auto wanted = static_cast<std::size_t>(std::max(1, threads)) - 1;
    for (std::size_t t = 0; t < std::min(wanted, lines.size() - 1); ++t) {
        helpers.emplace_back(work);
    }
    work();
    for (auto& t : helpers) {
        t.join();
    }
    for (const auto& f : failures) {
        if (f) {
            std::rethrow_exception(f);
        }
    }
    return lines;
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
    // Several days at once need threads for at least two of them, 8 in all. With 7, or with a
    // single file, the days go one after another and each stream gets the full count.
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
                                  // Progress spans all the files: with sizes of 100 and 300 bytes,
                                  // offset 150 in the second gives (100 + 150) / 400 = 0.625.
                                  // Without a callback the work just goes on.
                                  return !progress ||
                                         progress(total > 0
                                                      ? (done + static_cast<double>(offset)) / total
                                                      : 1.0);
                              }),
                    events, baseline);
            done += sizes[i];
        }
    }
    r.lines = summarise_lines(events, baseline, n);
    return r;
}

// A store named by the caller is the only candidate, and it is an error if it is not there.
// Otherwise the first file found wins, and with none the map is empty and used is cleared, which
// tells the caller that no store was read. used may be null.
breakout_52week::week52_map load_store(const std::optional<fs::path>& given,
                                       const fs::path& first_recording, fs::path* used) {
    std::vector<fs::path> candidates;
    if (given) {
        candidates.push_back(*given);
    } else {
        // For a recording x/days/a.rec this is x/data/52week_highs.json.
        candidates.push_back(first_recording.parent_path().parent_path() / "data" /
                             "52week_highs.json");
        try {
            candidates.push_back(app_paths::week52_cache_file());
        } catch (const std::exception&) {
            // No home folder: only the folder beside the recording counts.
        }
    }
    for (const auto& c : candidates) {
        // With an error code, a path that cannot be examined counts as not found and the next
        // candidate is tried.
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

}  // namespace tickmere::scorecard

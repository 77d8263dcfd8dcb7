#include "scorecard/scorecard_pages.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "engine/scan_engine.h"

namespace tickmere::scorecard {

namespace {

namespace fs = std::filesystem;

// Pages read ahead per parsing thread: enough to keep them busy, few enough to bound memory.
constexpr std::size_t AHEAD_PER_THREAD = 3;

// The files' frames in order, decompressed but not parsed.
class file_frames {
  public:
    explicit file_frames(std::vector<fs::path> files) : files_(std::move(files)) {}

    std::optional<decoded> next() {
        while (index_ < files_.size()) {
            if (!reader_) {
                reader_.emplace(files_[index_]);
            }
            decoded d;
            d.file = index_;
            if (auto p = reader_->next()) {
                d.page = std::move(*p);
                d.offset = reader_->valid_end();
                return d;
            }
            d.what = decoded::kind::file_end;
            d.ignored_bytes = reader_->ignored_bytes();
            d.skipped_frames = reader_->skipped_frames();
            d.format_version = reader_->format_version();
            d.offset = reader_->valid_end();
            reader_.reset();
            ++index_;
            return d;
        }
        return std::nullopt;
    }

  private:
    std::vector<fs::path> files_;
    std::size_t index_ = 0;
    std::optional<recording::reader> reader_;
};

void parse(decoded& d) {
    if (d.what != decoded::kind::page) {
        return;
    }
    try {
        d.table = market_watch::parse_market_watch(d.page.text, DOWNLOAD_LIMIT);
    } catch (const std::exception& e) {
        d.refusal = e.what();
    }
    std::string().swap(d.page.text);
}

}  // namespace

int default_threads() {
    return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

struct page_stream::shared {
    file_frames frames;
    bool threaded = false;

    // The threaded path: the reader's thread fills slots in order, the parsers take them in
    // order of need, next() hands them out in order. Each side waits on a signal of its own:
    // waking every thread at every change cost the engine's thread most of its time on a
    // busy machine.
    struct slot {
        decoded item;
        bool ready = false;
        std::exception_ptr error;
    };
    std::mutex m;
    std::condition_variable has_room;    // the reader's: a page was handed out
    std::condition_variable has_work;    // the parsers': a page to parse, or stopping
    std::condition_variable has_parsed;  // next()'s: a slot is ready, or the reading ended
    std::map<std::size_t, slot> slots;
    std::deque<std::size_t> to_parse;
    std::size_t produced = 0;
    std::size_t handed = 0;
    std::size_t ahead = 0;
    bool read_all = false;
    bool stopping = false;
    // Pages done with, freed by the next parser to finish a page; a lock of their own, so that
    // handing one back never waits behind the parsers.
    std::mutex free_m;
    std::vector<decoded> to_free;
    std::thread reading;
    std::vector<std::thread> parsers;

    explicit shared(std::vector<fs::path> files) : frames(std::move(files)) {}

    void read_loop() {
        for (;;) {
            slot s;
            bool end = false;
            try {
                auto d = frames.next();
                if (d) {
                    s.item = std::move(*d);
                } else {
                    end = true;
                }
            } catch (...) {
                s.error = std::current_exception();
                s.ready = true;
            }
            std::unique_lock lock(m);
            if (end) {
                read_all = true;
                has_parsed.notify_one();
                return;
            }
            has_room.wait(lock, [&] { return stopping || produced - handed < ahead; });
            if (stopping) {
                return;
            }
            const bool is_page = !s.error && s.item.what == decoded::kind::page;
            s.ready = s.ready || !is_page;
            const bool failed = static_cast<bool>(s.error);
            slots.emplace(produced, std::move(s));
            if (is_page) {
                to_parse.push_back(produced);
                has_work.notify_one();
            } else {
                has_parsed.notify_one();
            }
            ++produced;
            if (failed) {
                read_all = true;
                return;
            }
        }
    }

    void free_done() {
        std::vector<decoded> done;
        {
            std::lock_guard lock(free_m);
            done.swap(to_free);
        }
    }

    void parse_loop() {
        for (;;) {
            std::unique_lock lock(m);
            has_work.wait(lock, [&] { return stopping || !to_parse.empty(); });
            if (stopping) {
                return;
            }
            const std::size_t n = to_parse.front();
            to_parse.pop_front();
            // A map's elements stay where they are while others come and go.
            slot& s = slots.at(n);
            lock.unlock();
            parse(s.item);
            lock.lock();
            s.ready = true;
            const bool wanted = n == handed;
            lock.unlock();
            if (wanted) {
                has_parsed.notify_one();
            }
            free_done();
        }
    }
};

page_stream::page_stream(std::vector<fs::path> files, int threads)
    : shared_(std::make_unique<shared>(std::move(files))) {
    const int n = threads <= 0 ? default_threads() : threads;
    if (n <= 1) {
        return;
    }
    shared& s = *shared_;
    s.threaded = true;
    s.ahead = AHEAD_PER_THREAD * static_cast<std::size_t>(n);
    s.reading = std::thread([&s] { s.read_loop(); });
    for (int i = 0; i < n; ++i) {
        s.parsers.emplace_back([&s] { s.parse_loop(); });
    }
}

page_stream::~page_stream() {
    shared& s = *shared_;
    if (!s.threaded) {
        return;
    }
    {
        std::lock_guard lock(s.m);
        s.stopping = true;
    }
    s.has_room.notify_all();
    s.has_work.notify_all();
    s.reading.join();
    for (auto& t : s.parsers) {
        t.join();
    }
}

void page_stream::dispose(decoded&& d) {
    shared& s = *shared_;
    if (!s.threaded) {
        return;
    }
    std::lock_guard lock(s.free_m);
    s.to_free.push_back(std::move(d));
}

bool page_stream::threaded() const {
    return shared_->threaded;
}

std::optional<decoded> page_stream::next() {
    shared& s = *shared_;
    if (!s.threaded) {
        auto d = s.frames.next();
        if (d) {
            parse(*d);
        }
        return d;
    }
    std::unique_lock lock(s.m);
    s.has_parsed.wait(lock, [&] {
        const auto it = s.slots.find(s.handed);
        return (it != s.slots.end() && it->second.ready) || (s.read_all && s.handed == s.produced);
    });
    const auto it = s.slots.find(s.handed);
    if (it == s.slots.end()) {
        return std::nullopt;
    }
    shared::slot out = std::move(it->second);
    s.slots.erase(it);
    ++s.handed;
    lock.unlock();
    s.has_room.notify_one();
    if (out.error) {
        std::rethrow_exception(out.error);
    }
    return std::move(out.item);
}

}  // namespace tickmere::scorecard

#pragma once
// The recorded pages of several days, decompressed in file order and parsed by the market-watch
// reader on every core, handed out in order. Parsing is nearly all of a scorecard's time; the
// engine that follows must see the pages in order, so only the reading before it is spread.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "recording/recording_file.h"
#include "scanner/market_watch.h"

namespace tickmere::scorecard {

struct decoded {
    enum class kind { page, file_end };
    kind what = kind::page;
    std::size_t file = 0;  // index into the files given
    // A page: its time, run mark, store and number (the text is freed once parsed).
    recording::page page;
    market_watch::market_watch_table table;
    std::string refusal;  // why the market-watch reader refused the page; "" when it did not
    // The file's end: what its reader skipped and left.
    std::uintmax_t ignored_bytes = 0;
    int skipped_frames = 0;
    int format_version = 0;
    std::uintmax_t offset = 0;  // in the file, just past this page, for progress
};

class page_stream {
  public:
    // threads 0: one per core; 1: everything on the caller's thread as it asks. At most a few
    // pages per thread are read ahead, so memory does not grow with the day.
    page_stream(std::vector<std::filesystem::path> files, int threads);
    ~page_stream();
    page_stream(const page_stream&) = delete;
    page_stream& operator=(const page_stream&) = delete;

    // The next page or file end in order; nothing after the last file's end. Throws what reading
    // a file threw (recording_error), in its place in the order.
    std::optional<decoded> next();
    // Hands a page done with back, to be freed by a parsing thread: its parts were allocated
    // there, and freeing them in the engine's thread held the engine up.
    void dispose(decoded&& d);
    // Whether the pages are parsed on threads of their own.
    bool threaded() const;

  private:
    struct shared;
    std::unique_ptr<shared> shared_;
};

// Threads used for a request of 0 (every core).
int default_threads();

}  // namespace tickmere::scorecard

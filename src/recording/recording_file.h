#pragma once
// A day's recording: every market-watch page that a scan parsed, as received (after charset
// decoding), with the scan's time, in one append-only file "recordings/YYYY-MM-DD.tmrec".
//
// The file is one header line, "tickmere recording format {N} app {version}\n", then frames.
// Each frame is a fixed 25-byte head (marker, flags, time, sizes, a check over the head) and one
// zstd frame with its content checksum. Within a run every page is compressed with the previous
// page as its prefix, with long-distance matching, at level 1: consecutive pages share most of
// their text, and of the schemes measured (standalone, a trained dictionary, the previous page
// with and without long-distance matching, levels 1 to 9) this gave the smallest day for the time
// it costs a scan (docs/performance.md). The first page of a run (and the first after a failed
// write) stands alone, and from format 2 on so does every KEY_PAGES-th page, so that a damaged
// frame costs at most the pages up to the next one that stands alone.
//
// Format 2 adds store frames: the 52-week store the scans judged by, in its file form, written
// before the first page of each file in a run and again whenever the store changes. A page is
// judged by the last store frame before it.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"

namespace tickmere::recording {

inline constexpr int FORMAT_VERSION = 2;
// The oldest format still read: its pages carry no store.
inline constexpr int FIRST_FORMAT_VERSION = 1;
inline constexpr const char* FILE_EXTENSION = ".tmrec";
// Every recording's first line starts so.
inline constexpr std::string_view HEADER_START = "tickmere recording format ";
// A page larger than this is not recorded, and a frame that says it decodes to more is skipped
// unread, so a hostile file cannot make the scorecard decode and parse huge pages. The exchange's
// full market of 1,000 rows is under 1 MB.
inline constexpr std::size_t MAX_PAGE_BYTES = std::size_t{8} << 20;
// A store frame larger than this is skipped unread (500 symbols take about 100 KB).
inline constexpr std::size_t MAX_STORE_BYTES = std::size_t{64} << 20;
inline constexpr int COMPRESSION_LEVEL = 1;
inline constexpr int KEY_PAGES = 60;

// A file that is not a recording, or one of another format version. what() is the user's text.
class recording_error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

struct page {
    time_point time;
    // The first page of an application run: the engine started afresh here. A day's file that
    // a run goes on into after midnight starts without it.
    bool session_start = false;
    std::string text;
    // The 52-week store in force when the page was scanned, in its file form; null when the file
    // holds none (format 1). Pages under the same store share the one text.
    std::shared_ptr<const std::string> store;
    // 1 for the file's first page; damaged frames skipped count too, so the number is the page's
    // place in the file as recorded.
    std::size_t number = 0;
};

// The file of a day in folder: folder/YYYY-MM-DD.tmrec (the local date of t).
std::filesystem::path day_file(const std::filesystem::path& folder, time_point t);

// The header line for this application's version.
std::string header_line();

// Reads a recording page by page. A frame cut off at the end (a killed process, a full disk) or
// damaged at the end ends the reading quietly; ignored_bytes() tells how much was left. A damaged
// frame with whole frames after it is skipped: reading goes on at the next frame head and, as a
// page is compressed against the one before it, with the next page that stands alone.
class reader {
  public:
    // Throws recording_error when the file cannot be opened, is not a recording or has another
    // format version.
    explicit reader(const std::filesystem::path& file);
    ~reader();
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;

    std::optional<page> next();

    int format_version() const { return format_version_; }
    const std::string& app_version() const { return app_version_; }
    // Bytes after the last whole frame; set once next() has returned nothing.
    std::uintmax_t ignored_bytes() const { return ignored_bytes_; }
    // Offset just past the last whole frame read so far.
    std::uintmax_t valid_end() const { return valid_end_; }
    // Frames skipped so far: damaged, undecodable for want of the page before, or saying they
    // decode to more than the bounds. Those in a damaged end count once next() has returned
    // nothing.
    int skipped_frames() const { return skipped_frames_ + pending_skips_; }
    // Whether a whole frame was read after a skipped one: damage that is not a cut-off end.
    bool damaged_inside() const { return skipped_frames_ > 0; }
    const std::filesystem::path& file() const;

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
    int format_version_ = 0;
    std::string app_version_;
    std::uintmax_t ignored_bytes_ = 0;
    std::uintmax_t valid_end_ = 0;
    int skipped_frames_ = 0;
    int pending_skips_ = 0;
};

// The 52-week store the scans judge by, for the recorder to keep with the pages.
struct store_source {
    // Changes whenever the store does.
    std::uint64_t version = 0;
    // The store's file form; called only when the store is to be written.
    std::function<std::string()> text;
};

// Appends pages to the day files of one folder and keeps the newest keep_days of them.
class recorder {
  public:
    recorder(std::filesystem::path folder, int keep_days);
    ~recorder();
    recorder(const recorder&) = delete;
    recorder& operator=(const recorder&) = delete;

    // Appends one page to the file of now's local date, after the store when the file holds
    // no store of this run yet or the store changed. The first append to a file in this run
    // checks it: a cut-off last frame is cut away first; a file that cannot be read as a
    // recording is renamed aside ("{name}.unreadable", or with "-2" and on when taken) and
    // started afresh, and so is one damaged inside, which is said on the console and to the
    // unreadable-files listener; a new day's file also prunes the old ones. A format 1 file goes
    // on in format 1, without stores. Throws std::system_error or recording_error with the
    // user's text; the file is then left as it was before the append.
    //
    // Nothing outside the folder is written or deleted through a link: a folder that is itself a
    // link (or junction) leading elsewhere fails the first append with recording_error, and every
    // later one does nothing; a day file that is a link is renamed aside as an unreadable one
    // (the link, not what it names) with one console line, and the day starts in a file of its own.
    void append(std::string_view page_text, time_point now, const store_source* store = nullptr);

    void set_keep_days(int days) { keep_days_ = days; }
    const std::filesystem::path& folder() const { return folder_; }

  private:
    void open_day(const std::filesystem::path& file);
    // The checks of a new day's file that come before open_day.
    void guard_day(const std::filesystem::path& file);
    void prune_for(const std::string& today);

    struct compressor;
    std::filesystem::path folder_;
    int keep_days_;
    std::unique_ptr<compressor> compressor_;
    std::filesystem::path current_;
    std::string previous_;          // the last page written to current_ in this run; "" when none
    bool session_started_ = false;  // a page of this run has been written
    int file_version_ = FORMAT_VERSION;  // of current_
    int pages_since_key_ = 0;            // pages written since the last one that stands alone
    std::optional<std::uint64_t> store_written_;  // the store version current_ holds last
    bool folder_refused_ = false;  // the folder leads outside: said once, nothing recorded
    std::vector<std::string> future_named_;  // days after today already named on the console
};

// What retention did: the days it deleted, and the days dated after today, which it left.
struct prune_outcome {
    std::vector<std::string> deleted;
    std::vector<std::string> future;
};

// Keeps today (YYYY-MM-DD) and the newest keep - 1 recording days before it in folder, and
// deletes the older ones; never throws. Only regular files named YYYY-MM-DD.tmrec whose first
// line is a recording's header are deleted: links, other names and files of other content stay,
// and so does every day after today (a clock that ran ahead), so the day being recorded is never
// the one that goes.
prune_outcome prune(const std::filesystem::path& folder, int keep, const std::string& today);

// The recording days in folder, newest first (YYYY-MM-DD texts).
std::vector<std::string> recorded_days(const std::filesystem::path& folder);

}  // namespace tickmere::recording

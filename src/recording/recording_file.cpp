/*
 * Writes pages into one file per day, as a header line followed by compressed frames, and reads
 * them back past damage. A page is usually compressed against the page before it, so the
 * recorder's previous_ and the reader's previous must hold the same text at the same frame; where
 * that chain breaks, the next page has to stand alone. Store frames sit among the pages and apply
 * to those after them. append opens each day through open_day, which runs a reader over an
 * existing file to find where its whole frames end before anything is added.
 */
#include "recording/recording_file.h"

#include <zstd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <system_error>

#include "core/app_paths.h"
#include "core/append_file.h"
#include "core/path_text.h"
#include "core/text_format.h"
#include "core/unreadable_files.h"
#include "core/version.h"

namespace tickmere::recording {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t MAX_HEADER = 200;
constexpr std::array<char, 4> FRAME_MARKER = {'T', 'M', 'P', 'G'};
// Marker, flags, time in microseconds, unpacked size, packed size and check, 25 bytes in the order
// put_frame writes them. next reads them at the fixed offsets 4, 5, 13, 17 and 21, so the two must
// change together.
constexpr std::size_t FRAME_HEAD = 4 + 1 + 8 + 4 + 4 + 4;
constexpr unsigned char FLAG_PREFIX = 1;
constexpr unsigned char FLAG_SESSION_START = 2;
constexpr unsigned char FLAG_STORE = 4;
// Two pages at the size bound, the prefix and the page, fit in the window; so does a store frame.
constexpr int MAX_WINDOW_LOG = 27;

void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

void put_i64(std::string& out, std::int64_t value) {
    const auto v = static_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::uint64_t get_le(const char* p, int bytes) {
    std::uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) {
        // Starts at the last byte, the most significant: 04 03 02 01 reads as 0x01020304. The cast
        // keeps a byte of 0x80 or more from being sign-extended over the others.
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    }
    return v;
}

// A check over the head's other bytes, so a length read from garbage is never trusted.
std::uint32_t head_check(const char* head, std::size_t n) {
    std::uint32_t h = 2166136261u;
    for (std::size_t i = 0; i < n; ++i) {
        h = (h ^ static_cast<unsigned char>(head[i])) * 16777619u;
    }
    return h;
}

// The window must reach back over the whole prefix as well as the page itself.
int window_log_for(std::size_t prefix, std::size_t page) {
    // Finds the smallest power of two that holds both, from 2^10 up. A prefix and a page of
    // 300,000 bytes each need 600,000, so the result is 20 (1,048,576), as 2^19 is only 524,288.
    // It stops at the limit that next sets for the decompressor.
    int log = 10;
    while (log < MAX_WINDOW_LOG && (std::size_t{1} << log) < prefix + page) {
        ++log;
    }
    return log;
}

std::int64_t micros_since_epoch(time_point t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

}  // namespace

fs::path day_file(const fs::path& folder, time_point t) {
    return folder / (text_format::date(to_local(t)) + FILE_EXTENSION);
}

std::string header_line() {
    return std::string(HEADER_START) + std::to_string(FORMAT_VERSION) + " app " + APP_VERSION_FULL +
           "\n";
}

// ---------------------------------------------------------------------------------------------
// Reading

struct reader::impl {
    std::ifstream in;
    fs::path file;
    std::uintmax_t size = 0;
    std::uintmax_t offset = 0;
    std::string previous;
    std::shared_ptr<const std::string> store;
    std::size_t frames = 0;  // page frames met, whole or not
    ZSTD_DCtx* dctx = ZSTD_createDCtx();
    ~impl() { ZSTD_freeDCtx(dctx); }

    bool read_at(std::uintmax_t at, char* out, std::size_t n) {
        // A read that met the end of the file leaves the stream failed, and seekg would then not
        // move it.
        in.clear();
        in.seekg(static_cast<std::streamoff>(at));
        return static_cast<bool>(in.read(out, static_cast<std::streamsize>(n)));
    }

    // The next offset after from where a whole frame head sits, if any.
    std::optional<std::uintmax_t> find_head(std::uintmax_t from) {
        constexpr std::size_t CHUNK = std::size_t{1} << 20;
        std::string buffer;
        for (std::uintmax_t at = from; at + FRAME_HEAD <= size; at += CHUNK) {
            // Each chunk reads 24 bytes into the next one, so a head lying across the border is
            // seen whole, while each start position is still tested in one chunk only.
            const auto n = static_cast<std::size_t>(
                std::min<std::uintmax_t>(CHUNK + FRAME_HEAD - 1, size - at));
            buffer.resize(n);
            if (!read_at(at, buffer.data(), n)) {
                return std::nullopt;
            }
            for (std::size_t i = 0; i + FRAME_HEAD <= n; ++i) {
                // The marker can also turn up by chance inside compressed data, so a hit counts
                // only if the check over the head's first 21 bytes agrees; otherwise the search
                // goes on one byte later.
                i = buffer.find(FRAME_MARKER.data(), i, FRAME_MARKER.size());
                if (i == std::string::npos || i + FRAME_HEAD > n) {
                    break;
                }
                const char* head = buffer.data() + i;
                if (head_check(head, FRAME_HEAD - 4) == get_le(head + FRAME_HEAD - 4, 4)) {
                    return at + i;
                }
            }
        }
        return std::nullopt;
    }
};

reader::reader(const fs::path& file) : impl_(std::make_unique<impl>()) {
    impl_->file = file;
    std::error_code ec;
    impl_->size = fs::file_size(file, ec);
    impl_->in.open(file, std::ios::binary);
    if (ec || !impl_->in) {
        throw recording_error("Cannot read the recording " + path_text::utf8(file) + ": " +
                              (ec ? ec.message() : std::string("cannot open")));
    }
    std::string line;
    char c = 0;
    while (line.size() < MAX_HEADER && impl_->in.get(c) && c != '\n') {
        line += c;
    }
    const std::string not_recording = path_text::utf8(file) + " is not a Tickmere recording";
    if (c != '\n' || line.rfind(HEADER_START, 0) != 0) {
        throw recording_error(not_recording);
    }
    const std::string rest = line.substr(HEADER_START.size());
    const auto space = rest.find(' ');
    const std::string number = rest.substr(0, space);
    // At most six digits, so stoi cannot overflow.
    if (number.empty() || number.size() > 6 ||
        !std::all_of(number.begin(), number.end(), [](char d) { return d >= '0' && d <= '9'; })) {
        throw recording_error(not_recording);
    }
    format_version_ = std::stoi(number);
    if (space != std::string::npos && rest.compare(space, 5, " app ") == 0) {
        app_version_ = rest.substr(space + 5);
    }
    if (format_version_ < FIRST_FORMAT_VERSION || format_version_ > FORMAT_VERSION) {
        throw recording_error(path_text::utf8(file) + " is a recording of format version " +
                              std::to_string(format_version_) +
                              (app_version_.empty() ? "" : " (Tickmere " + app_version_ + ")") +
                              "; this Tickmere " + APP_VERSION_FULL + " reads format versions " +
                              std::to_string(FIRST_FORMAT_VERSION) + " to " +
                              std::to_string(FORMAT_VERSION));
    }
    impl_->offset = line.size() + 1;
    valid_end_ = impl_->offset;
}

reader::~reader() = default;

const fs::path& reader::file() const {
    return impl_->file;
}

// Gives the next page that can be unpacked, taking in store frames and stepping over damaged ones
// on the way. Skips wait in pending_skips_ until a later frame unpacks, so a broken tail is never
// added to skipped_frames_; it shows in ignored_bytes_, the stretch after valid_end_.
std::optional<page> reader::next() {
    impl& s = *impl_;
    const auto stop = [&]() -> std::optional<page> {
        ignored_bytes_ = s.size > valid_end_ ? s.size - valid_end_ : 0;
        return std::nullopt;
    };
    for (;;) {
        if (s.size - s.offset < FRAME_HEAD) {
            return stop();
        }
        char head[FRAME_HEAD];
        if (!s.read_at(s.offset, head, FRAME_HEAD) ||
            std::memcmp(head, FRAME_MARKER.data(), 4) != 0 ||
            head_check(head, FRAME_HEAD - 4) != get_le(head + FRAME_HEAD - 4, 4)) {
            // No frame starts here: go on at the next whole head, if there is one.
            const auto found = s.find_head(s.offset + 1);
            if (!found) {
                return stop();
            }
            // The whole stretch up to the next head counts as one skip and one page number,
            // however many frames it held. With previous empty, prefixed pages are skipped until
            // one stands alone.
            ++pending_skips_;
            ++s.frames;
            s.previous.clear();
            s.offset = *found;
            continue;
        }
        const auto flags = static_cast<unsigned char>(head[4]);
        const auto micros = static_cast<std::int64_t>(get_le(head + 5, 8));
        const std::size_t raw_size = get_le(head + 13, 4);
        const std::size_t packed_size = get_le(head + 17, 4);
        if (s.size - s.offset - FRAME_HEAD < packed_size) {
            return stop();  // cut off by the end of the file
        }
        const bool is_store = (flags & FLAG_STORE) != 0;
        if (!is_store) {
            ++s.frames;
        }
        const std::uintmax_t frame_end = s.offset + FRAME_HEAD + packed_size;
        const auto skip = [&] {
            ++pending_skips_;
            // Pages are compressed against the page before, never against a store, so a bad store
            // frame leaves their chain intact.
            if (!is_store) {
                s.previous.clear();
            }
            s.offset = frame_end;
        };
        const bool prefixed = (flags & FLAG_PREFIX) != 0;
        // Judged before the buffers are allocated, so an impossible size costs no memory. A
        // prefixed page whose predecessor was lost cannot be unpacked either.
        if (raw_size > (is_store ? MAX_STORE_BYTES : MAX_PAGE_BYTES) ||
            packed_size > ZSTD_compressBound(raw_size) || (prefixed && s.previous.empty())) {
            skip();
            continue;
        }
        std::string packed(packed_size, '\0');
        if (!s.read_at(s.offset + FRAME_HEAD, packed.data(), packed_size)) {
            return stop();
        }
        std::string text(raw_size, '\0');
        // Also drops the prefix of the frame before. refPrefix holds for one decompression and
        // only refers to the text, so previous must stay unchanged until that call returns.
        ZSTD_DCtx_reset(s.dctx, ZSTD_reset_session_and_parameters);
        ZSTD_DCtx_setParameter(s.dctx, ZSTD_d_windowLogMax, MAX_WINDOW_LOG);
        if (prefixed) {
            ZSTD_DCtx_refPrefix(s.dctx, s.previous.data(), s.previous.size());
        }
        const std::size_t got =
            ZSTD_decompressDCtx(s.dctx, text.data(), text.size(), packed.data(), packed.size());
        if (ZSTD_isError(got) || got != raw_size) {
            skip();
            continue;
        }
        s.offset = frame_end;
        valid_end_ = s.offset;
        skipped_frames_ += pending_skips_;
        pending_skips_ = 0;
        if (is_store) {
            s.store = std::make_shared<const std::string>(std::move(text));
            continue;
        }
        page p;
        p.time = time_point(
            std::chrono::duration_cast<time_point::duration>(std::chrono::microseconds(micros)));
        p.session_start = (flags & FLAG_SESSION_START) != 0;
        p.text = text;
        p.store = s.store;
        p.number = s.frames;
        s.previous = std::move(text);
        return p;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

struct recorder::compressor {
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    ~compressor() { ZSTD_freeCCtx(cctx); }

    // Packs text as one zstd frame, against prefix when there is one. The settings are made anew
    // at each call because the window depends on both sizes. The checksum makes the reader's
    // decompression fail on altered content instead of returning a wrong page, and long distance
    // matching finds repeats far back in the prefix.
    std::string pack(std::string_view text, std::string_view prefix) {
        ZSTD_CCtx_reset(cctx, ZSTD_reset_session_and_parameters);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_compressionLevel, COMPRESSION_LEVEL);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_checksumFlag, 1);
        ZSTD_CCtx_setParameter(cctx, ZSTD_c_windowLog, window_log_for(prefix.size(), text.size()));
        if (!prefix.empty()) {
            ZSTD_CCtx_setParameter(cctx, ZSTD_c_enableLongDistanceMatching, 1);
            ZSTD_CCtx_refPrefix(cctx, prefix.data(), prefix.size());
        }
        std::string out(ZSTD_compressBound(text.size()), '\0');
        const std::size_t n =
            ZSTD_compress2(cctx, out.data(), out.size(), text.data(), text.size());
        if (ZSTD_isError(n)) {
            throw recording_error(std::string("Cannot compress the page: ") + ZSTD_getErrorName(n));
        }
        out.resize(n);
        return out;
    }
};

recorder::recorder(fs::path folder, int keep_days)
    : folder_(std::move(folder)),
      keep_days_(keep_days),
      compressor_(std::make_unique<compressor>()) {}

recorder::~recorder() = default;

void recorder::open_day(const fs::path& file) {
    // Breaks the chain on purpose: the first page after opening stands alone and the store is due
    // again, even in a file that already holds frames.
    previous_.clear();
    store_written_.reset();
    file_version_ = FORMAT_VERSION;
    std::error_code ec;
    if (fs::exists(file, ec)) {
        std::optional<std::uintmax_t> valid_end;
        bool damaged = false;
        try {
            reader r(file);
            // valid_end is final only once next has run to the end of the file. The reader is
            // destroyed with the try block, so the file is closed before it is moved or cut.
            while (r.next()) {
            }
            valid_end = r.valid_end();
            damaged = r.damaged_inside();
            // An older file goes on in its own format, and below version 2 append leaves out the
            // store and the regular pages that stand alone.
            file_version_ = r.format_version();
        } catch (const recording_error&) {
        }
        if (!valid_end) {
            // Kept aside rather than overwritten: it may be a newer version's file.
            unreadable_files::move_aside(file);
            file_version_ = FORMAT_VERSION;
        } else if (damaged) {
            // Whole pages after the damage are still in it: keep all of it for the reader.
            const fs::path aside = unreadable_files::move_aside(file);
            file_version_ = FORMAT_VERSION;
            unreadable_files::announce(path_text::utf8(file) + " is damaged; it was kept as " +
                                       path_text::utf8(aside) +
                                       " and recording goes on in a new file");
        } else if (fs::file_size(file) != *valid_end) {
            // What follows the last whole frame is cut off, such as an append that stopped
            // halfway, so the next frame starts where a reader looks for it.
            fs::resize_file(file, *valid_end);
        }
    }
    // Set last: if a step above throws, append still sees a different path and opens the day again
    // at the next page.
    current_ = file;
}

namespace {

void put_frame(std::string& bytes, unsigned char flags, time_point now, std::size_t raw_size,
               const std::string& packed) {
    // bytes may already hold the header line and a store frame, so the check must start at this
    // frame's own head.
    const std::size_t head_at = bytes.size();
    bytes.append(FRAME_MARKER.data(), FRAME_MARKER.size());
    bytes += static_cast<char>(flags);
    put_i64(bytes, micros_since_epoch(now));
    put_u32(bytes, static_cast<std::uint32_t>(raw_size));
    put_u32(bytes, static_cast<std::uint32_t>(packed.size()));
    put_u32(bytes, head_check(bytes.data() + head_at, FRAME_HEAD - 4));
    bytes += packed;
}

}  // namespace

void recorder::append(std::string_view page_text, time_point now, const store_source* store) {
    if (page_text.size() > MAX_PAGE_BYTES) {
        throw recording_error("The page is too large to record (" +
                              std::to_string(page_text.size()) + " bytes)");
    }
    if (folder_refused_) {
        return;
    }
    // Comes before guard_day, which would refuse a folder that does not exist yet.
    app_paths::ensure_folder(folder_);
    const fs::path file = day_file(folder_, now);
    if (file != current_) {
        guard_day(file);
        open_day(file);
        prune_for(text_format::date(to_local(now)));
    }
    std::error_code ec;
    const bool creating = !fs::exists(file, ec);
    const std::uintmax_t old_size = creating ? 0 : fs::file_size(file, ec);

    std::string bytes = creating ? header_line() : std::string();
    const bool with_store =
        store != nullptr && file_version_ >= 2 && store_written_ != std::optional(store->version);
    // The store goes ahead of its page in the same write, and only when its version differs from
    // the last one written; the reader gives it to each following page until another store comes.
    if (with_store) {
        const std::string text = store->text();
        if (text.size() > MAX_STORE_BYTES) {
            throw recording_error("The 52-week store is too large to record (" +
                                  std::to_string(text.size()) + " bytes)");
        }
        put_frame(bytes, FLAG_STORE, now, text.size(), compressor_->pack(text, {}));
    }
    // From format 2 on a page stands alone now and then, so damage costs a bounded stretch.
    const bool key = file_version_ >= 2 && pages_since_key_ + 1 >= KEY_PAGES;
    // pages_since_key_ is 0 after a page that stands alone, so with a KEY_PAGES of 10 nine
    // prefixed pages would follow it and the tenth would stand alone again. With no page before,
    // the prefix is empty too, and the frame's flag follows from that.
    const std::string_view prefix = key ? std::string_view() : std::string_view(previous_);
    put_frame(bytes,
              static_cast<unsigned char>((prefix.empty() ? 0 : FLAG_PREFIX) |
                                         (session_started_ ? 0 : FLAG_SESSION_START)),
              now, page_text.size(), compressor_->pack(page_text, prefix));

    try {
        append_file::append(file, bytes, creating, ec ? std::nullopt : std::optional(old_size));
    } catch (const append_file::write_error&) {
        // The next page stands alone and the store goes again, as this may be lost.
        previous_.clear();
        store_written_.reset();
        throw;
    }
    // Reached only after the write succeeded. Changed any earlier, this state would have the next
    // page compressed against one that may not be in the file, and a failed first page would lose
    // the session start flag.
    if (with_store) {
        store_written_ = store->version;
    }
    pages_since_key_ = prefix.empty() ? 0 : pages_since_key_ + 1;
    previous_.assign(page_text);
    session_started_ = true;
}

}  // namespace tickmere::recording

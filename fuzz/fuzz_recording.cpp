// Bytes as a day's recording file: read page by page, then appended to as the next run would.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz_check.h"
#include "recording/recording_file.h"

namespace fs = std::filesystem;
namespace rec = tickmere::recording;
using tickmere::fuzz::require;

namespace {

struct read_result {
    bool readable = false;
    std::size_t pages = 0;
    std::string last;
    std::uintmax_t valid_end = 0;
    std::uintmax_t ignored = 0;
    bool damaged_inside = false;
};

// A file the reader refuses at opening leaves every field at its default. If next() threw a
// recording_error instead, readable would stay true with both byte counts at 0, and the caller's
// size check would abort on any non-empty input.
read_result read_all(const fs::path& file) {
    read_result r;
    try {
        rec::reader in(file);
        r.readable = true;
        while (auto p = in.next()) {
            require(p->text.size() <= rec::MAX_PAGE_BYTES, "pages stay within the bound");
            ++r.pages;
            r.last = std::move(p->text);
        }
        r.valid_end = in.valid_end();
        r.ignored = in.ignored_bytes();
        r.damaged_inside = in.damaged_inside();
    } catch (const rec::recording_error&) {
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The process id keeps fuzzers running side by side from deleting each other's files. The
    // folder is emptied for each input, so nothing left by the last one is read or appended to.
    static const fs::path folder =
        fs::temp_directory_path() / ("tickmere-fuzz-recording-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    // A fixed time makes the file written here and the later append fall on the same day.
    const auto when = tickmere::time_point(std::chrono::seconds(1741600000));
    const fs::path file = rec::day_file(folder, when);
    // The unnamed stream closes at the end of the statement, so the bytes are written out before
    // read_all opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const read_result before = read_all(file);
    if (before.readable) {
        require(before.valid_end + before.ignored == size, "every byte is read or ignored");
    }
    const bool kept_aside = !before.readable || before.damaged_inside;

    // The next run's append cuts away a damaged end, or keeps a foreign or damaged file aside.
    rec::recorder(folder, 1000).append("the next page", when);
    const read_result after = read_all(file);
    require(after.readable && after.ignored == 0, "the appended file reads whole");
    require(after.last == "the next page", "the appended page reads back");
    // Three good pages with a cut-off end give 4; after a file is put aside, the new one holds
    // just the appended page.
    require(after.pages == (kept_aside ? 1 : before.pages + 1), "no page lost or invented");
    if (kept_aside) {
        fs::path aside = file;
        aside += ".unreadable";
        require(fs::file_size(aside) == size, "an unreadable file is kept aside whole");
    }
    return 0;
}

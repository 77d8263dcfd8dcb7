// The Windows branches of the file layer, run on Windows or under Wine: wide environment values,
// CRLF line ends, replacing a file that another handle holds open, the file system's case rule
// and both file times of a migrated file.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/app_paths.h"
#include "core/atomic_file.h"
#include "core/my_stocks_file.h"
#include "database/logger.h"
#include "support/test_support.h"

namespace tickmere {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Source text is UTF-8; these give the same text as a path and as the UTF-8 bytes in std::string.
fs::path u8path(const char8_t* text) {
    return fs::path(std::u8string(text));
}
std::string utf8(const fs::path& p) {
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// A user name outside every ANSI code page: Latin with accents, Urdu and Chinese.
const char8_t* const USER_NAME = u8"Zoë Ñandú \u0639\u0644\u06cc 李";

TEST(WindowsPaths, NonAsciiLocalAppDataHoldsEveryStore) {
    test::temp_folder tmp;
    const fs::path local = tmp.path() / "Users" / u8path(USER_NAME) / "AppData" / "Local";
    test::scoped_env env("LOCALAPPDATA", utf8(local));

    EXPECT_EQ(app_paths::user_data_root().native(), (local / "Vantrell" / "Tickmere").native());
    app_paths::ensure_user_folders();
    ASSERT_TRUE(my_stocks::save_my_stocks(app_paths::my_stocks_file(), {"OGDC", "HBL"}));
    EXPECT_EQ(my_stocks::load_my_stocks(app_paths::my_stocks_file()),
              (std::vector<std::string>{"OGDC", "HBL"}));

    scan_row row;
    row.rank = 1;
    row.symbol = "OGDC";
    logger::save_market_snapshot({row}, from_local({2025, 3, 4, 10, 0, 0, 0}));
    // Looked up through the wide API, so the folder is the one with the real user name.
    const fs::path log = app_paths::log_folder() / "2025-03-04.csv";
    EXPECT_NE(::GetFileAttributesW(log.c_str()), INVALID_FILE_ATTRIBUTES) << utf8(log);
}

TEST(WindowsPaths, ErrorTextsCarryNonAsciiNamesAsUtf8) {
    test::temp_folder tmp;
    const fs::path blocker = tmp.path() / u8path(USER_NAME);
    write_file(blocker, "a file where a folder must be");
    try {
        app_paths::ensure_folder(blocker / "config");
        FAIL() << "no folder_error";
    } catch (const app_paths::folder_error& e) {
        const std::string text = e.what();
        EXPECT_NE(text.find(utf8(blocker)), std::string::npos) << text;
    }
}

// The temporary beside a target is named from the target's own name, as UTF-8 text and back.
TEST(WindowsPaths, AFileNamedOutsideAsciiIsReplacedThroughATemporaryOfItsName) {
    test::temp_folder tmp;
    fs::path target = tmp.path() / u8path(USER_NAME);
    target += ".json";
    const fs::path temporary = atomic_file::temporary_name(target);
    EXPECT_EQ(temporary.parent_path(), target.parent_path());
    EXPECT_EQ(utf8(temporary.filename()).rfind("." + utf8(target.filename()) + ".", 0), 0u)
        << utf8(temporary);
    atomic_file::write(target, "one");
    atomic_file::write(target, "two");
    EXPECT_EQ(read_file(target), "two");
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(tmp.path())) {
        left.push_back(entry.path().filename());
    }
    EXPECT_EQ(left, std::vector<fs::path>{target.filename()});
}

TEST(WindowsLineEnds, FilesAreWrittenWithCrlfByteForByte) {
    test::temp_folder tmp;
    const fs::path stocks = tmp / "config/my_stocks.json";
    ASSERT_TRUE(my_stocks::save_my_stocks(stocks, {"OGDC", "HBL"}));
    EXPECT_EQ(read_file(stocks), "[\r\n  \"OGDC\",\r\n  \"HBL\"\r\n]");

    scan_row row;
    row.rank = 7;
    row.symbol = "PSO";
    row.volume = 1250;
    row.reason = "line one\nline two";
    logger::save_market_snapshot({row}, from_local({2025, 3, 4, 9, 30, 5, 0}));
    logger::save_market_snapshot({row}, from_local({2025, 3, 4, 9, 30, 35, 0}));
    const std::string bytes = read_file(app_paths::log_folder() / "2025-03-04.csv");
    // A row with no movement shows "-" in Status, and no 52-week high "--", as every row the
    // engine makes.
    const std::string line_tail =
        ",7,PSO,0.0,0.0,+0.00%,0.0,\"1,250\",+0,-,--,--,0.0,,,False,0,,\"line one\nline two\",\r\n";
    EXPECT_EQ(bytes,
              "Time,Rank,Symbol,Current,Change %,% Move,Percent Move,Volume,Vol Change,Status,"
              "52W High,Distance %,Distance Value,Breakout,Breakout Full,Volume Surge,Score,"
              "Signal,Reason,Rank Info\r\n09:30:05" +
                  line_tail + "09:30:35" + line_tail);
}

// A reader's handle, opened the way another program would open the file.
class open_handle {
  public:
    open_handle(const fs::path& p, DWORD share)
        : h_(::CreateFileW(p.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr)) {}
    ~open_handle() {
        if (ok()) {
            ::CloseHandle(h_);
        }
    }
    open_handle(const open_handle&) = delete;
    open_handle& operator=(const open_handle&) = delete;
    bool ok() const { return h_ != INVALID_HANDLE_VALUE; }
    std::string read_all() const {
        std::string out(256, '\0');
        DWORD n = 0;
        ::SetFilePointer(h_, 0, nullptr, FILE_BEGIN);
        ::ReadFile(h_, out.data(), static_cast<DWORD>(out.size()), &n, nullptr);
        out.resize(n);
        return out;
    }

  private:
    HANDLE h_;
};

std::vector<fs::path> folder_entries(const fs::path& folder) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
        out.push_back(entry.path().filename());
    }
    return out;
}

bool has_temporary(const fs::path& folder) {
    for (const auto& name : folder_entries(folder)) {
        if (name.extension() == ".tmp") {
            return true;
        }
    }
    return false;
}

// Whatever the system allows, a replace is whole or nothing: either the new bytes are in place
// and the reader still has the old file, or the old file stands untouched; no temporary is left.
TEST(WindowsAtomicFile, AReplaceWhileAReaderHoldsTheFileIsWholeOrNothing) {
    struct case_t {
        const char* reader;
        DWORD share;
    };
    const case_t cases[] = {
        {"shares deletion", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE},
        {"denies deletion", FILE_SHARE_READ | FILE_SHARE_WRITE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reader);
        test::temp_folder tmp;
        const fs::path target = tmp / "my_stocks.json";
        atomic_file::write(target, "old");
        open_handle reader(target, c.share);
        ASSERT_TRUE(reader.ok());
        try {
            atomic_file::write(target, "new");
            EXPECT_EQ(atomic_file::read(target), "new");
        } catch (const std::system_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Cannot replace " + target.string(), 0), 0u)
                << e.what();
            EXPECT_EQ(atomic_file::read(target), "old");
        }
        EXPECT_EQ(reader.read_all(), "old");
        EXPECT_EQ(folder_entries(tmp.path()), std::vector<fs::path>{"my_stocks.json"});
    }
}

// Where the old file cannot be replaced while it is open (Wine; Windows before POSIX renames),
// the replace waits for a reader that lets go in a moment, as a virus scanner does.
TEST(WindowsAtomicFile, AReplaceGoesThroughOnceTheReaderLetsGo) {
    test::temp_folder tmp;
    const fs::path target = tmp / "52week_highs.json";
    atomic_file::write(target, "old");
    auto reader = std::make_unique<open_handle>(target, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_TRUE(reader->ok());
    // The reader closes as soon as the writer's temporary file is there, before or during the
    // writer's tries.
    std::atomic<bool> written{false};
    std::thread closer([&] {
        while (!written && !has_temporary(tmp.path())) {
            std::this_thread::yield();
        }
        reader.reset();
    });
    std::string error;
    try {
        atomic_file::write(target, "new");
    } catch (const std::exception& e) {
        error = e.what();
    }
    written = true;
    closer.join();
    EXPECT_EQ(error, "");
    EXPECT_EQ(atomic_file::read(target), "new");
    EXPECT_FALSE(has_temporary(tmp.path()));
}

// Our own reads share deletion, so a read on another thread never stands in a writer's way
// longer than the read itself.
TEST(WindowsAtomicFile, OwnReadsShareDeletion) {
    test::temp_folder tmp;
    const fs::path target = tmp / "52week_highs.json";
    atomic_file::write(target, "first");
    std::FILE* f = atomic_file::open_for_reading(target);
    ASSERT_NE(f, nullptr);
    // Renaming an open file away is refused unless every handle on it shares deletion.
    EXPECT_TRUE(::MoveFileExW(target.c_str(), (tmp / "moved.json").c_str(), 0)) << ::GetLastError();
    char buf[16] = {};
    const std::string seen(buf, std::fread(buf, 1, sizeof buf, f));
    std::fclose(f);
    EXPECT_EQ(seen, "first");

    errno = 0;
    EXPECT_EQ(atomic_file::open_for_reading(tmp / "missing.json"), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST(WindowsSamePath, LetterCaseIsIgnoredAsTheFileSystemIgnoresIt) {
    test::temp_folder tmp;
    const fs::path base = tmp.path() / u8path(u8"Zoë Ñandú");
    write_file(base / "config" / "my_stocks.json", "[]");
    struct case_t {
        fs::path other;
        bool same;
    };
    const case_t cases[] = {
        {base / "config" / "my_stocks.json", true},
        {base / "CONFIG" / "My_Stocks.JSON", true},
        {tmp.path() / u8path(u8"ZOË ÑANDÚ") / "config" / "my_stocks.json", true},
        {base / "config" / "." / ".." / "config" / "my_stocks.json", true},
        {fs::path(base.native() + L"/config/my_stocks.json"), true},
        {base / "config" / "my_stocks.json.bak", false},
        {tmp.path() / u8path(u8"Zoe Nandu") / "config" / "my_stocks.json", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app_paths::same_path(base / "config" / "my_stocks.json", c.other), c.same)
            << utf8(c.other);
    }
}

// Windows file times: 100-nanosecond ticks since 1601.
FILETIME file_time(std::uint64_t ticks) {
    return FILETIME{static_cast<DWORD>(ticks & 0xFFFFFFFFu), static_cast<DWORD>(ticks >> 32)};
}
std::uint64_t ticks(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

struct file_times {
    std::uint64_t access = 0;
    std::uint64_t write = 0;
};

file_times times_of(const fs::path& p) {
    HANDLE h = ::CreateFileW(p.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << utf8(p);
    FILETIME access{}, write{};
    EXPECT_TRUE(::GetFileTime(h, nullptr, &access, &write));
    ::CloseHandle(h);
    return {ticks(access), ticks(write)};
}

void set_times(const fs::path& p, const file_times& t) {
    HANDLE h = ::CreateFileW(p.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                             nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << utf8(p);
    const FILETIME access = file_time(t.access);
    const FILETIME write = file_time(t.write);
    EXPECT_TRUE(::SetFileTime(h, nullptr, &access, &write));
    ::CloseHandle(h);
}

TEST(WindowsMigration, CopiesKeepBothFileTimes) {
    test::temp_folder tmp;
    const fs::path working = tmp.path() / u8path(USER_NAME) / "old install";
    write_file(working / "config" / "my_stocks.json", "[\"OGDC\"]");
    write_file(working / "logs" / "2019-01-02.CSV", "Time\r\n");
    // Whole seconds, the access time later than the write time, both years back.
    const file_times old_times{132'276'672'000'000'000ULL, 131'910'048'000'000'000ULL};
    set_times(working / "config" / "my_stocks.json", old_times);
    set_times(working / "logs" / "2019-01-02.CSV", old_times);

    app_paths::migrate_legacy_files(working, tmp.path() / "app");

    for (const fs::path& copy :
         {app_paths::my_stocks_file(), app_paths::log_folder() / "2019-01-02.CSV"}) {
        const file_times t = times_of(copy);
        EXPECT_EQ(t.access, old_times.access) << utf8(copy);
        EXPECT_EQ(t.write, old_times.write) << utf8(copy);
    }
    EXPECT_EQ(read_file(app_paths::my_stocks_file()), "[\"OGDC\"]");
}

}  // namespace
}  // namespace tickmere

// A file that could not be read is kept beside itself before the first save over it, once.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "scanner/breakout_52week_store.h"
#include "support/test_support.h"

namespace tickmere {
namespace {

namespace fs = std::filesystem;

// Matches whole names in the folder of the given file: its own name, then .unreadable-, eight
// digits, a dash, six digits and perhaps a further -number. For store.json both
// store.json.unreadable-20250115-100000 and the same name ending in -2 count. The dots of the name
// are escaped first, since a bare dot in the pattern would match any character.
std::vector<fs::path> kept_copies(const fs::path& file) {
    std::vector<fs::path> out;
    const std::regex name(
        std::regex_replace(file.filename().string(), std::regex(R"(\.)"), R"(\.)") +
        R"(\.unreadable-\d{8}-\d{6}(-\d+)?)");
    for (const auto& e : fs::directory_iterator(file.parent_path())) {
        if (std::regex_match(e.path().filename().string(), name)) {
            out.push_back(e.path());
        }
    }
    return out;
}

// Paths and actions are functions, so the path is worked out when a test calls them, after its
// temp_folder exists, and not when the static table below is built.
struct stored_file {
    const char* name;
    std::function<fs::path()> path;
    std::function<std::size_t()> load;  // the real loader; how many entries it found
    std::function<void()> save;         // the real saver, writing one new entry
};

std::string full_store() {
    breakout_52week::week52_map m;
    for (const char* s : {"AAA", "BBB", "CCC"}) {
        m.set({s, 1.5, 2.5, "2025-01-15T10:00:00", "OK"});
    }
    return breakout_52week::serialize_cache(m);
}

// The order matters: the second test picks My Stocks as files[0] and the 52-week store as
// files[1].
const stored_file files[] = {
    {"My Stocks", [] { return app_paths::my_stocks_file(); },
     [] { return my_stocks::load_my_stocks(app_paths::my_stocks_file()).size(); },
     [] { my_stocks::save_my_stocks(app_paths::my_stocks_file(), {"SYM9"}); }},
    {"52-week store", [] { return app_paths::week52_cache_file(); },
     [] { return breakout_52week::load_cache().size(); },
     [] {
         breakout_52week::week52_map m;
         m.set({"SYM9", 1.0, 2.0, "2025-01-15T10:00:00", "MANUAL"});
         breakout_52week::save_cache(m);
     }},
};

struct content_case {
    const char* name;
    std::function<std::string()> bytes;
    bool kept;
};

const content_case contents[] = {
    {"trailing comma", [] { return std::string("[\n  \"SYM1\",\n  \"SYM2\",\n]"); }, true},
    {"cut short",
     [] {
         // Dropping the last 40 bytes leaves the three entries without their proper end. The store
         // must be longer than that: a shorter one would wrap the unsigned length, and substr
         // would return the whole text.
         auto s = full_store();
         return s.substr(0, s.size() - 40);
     },
     true},
    {"not JSON at all", [] { return std::string("\x01garbage"); }, true},
    {"empty file", [] { return std::string(); }, false},
};

TEST(UnreadableFiles, AFileThatCouldNotBeParsedIsKeptOnceBeforeTheFirstSave) {
    for (const stored_file& f : files) {
        for (const content_case& c : contents) {
            SCOPED_TRACE(std::string(f.name) + ", " + c.name);
            // A new folder for every pairing, so a copy kept in one round is not counted in the
            // next.
            test::temp_folder folder;
            app_paths::ensure_user_folders();
            const fs::path path = f.path();
            const std::string original = c.bytes();
            test::write_file(path, original);

            std::string console;
            {
                const test::console_capture capture;
                // All four contents load as zero entries, the empty file too, so the count cannot
                // tell them apart; the copies and the console text do.
                EXPECT_EQ(f.load(), 0u);
                f.save();
                f.save();  // the second save finds nothing more to keep
                console = capture.text();
            }

            const auto copies = kept_copies(path);
            if (!c.kept) {
                EXPECT_TRUE(copies.empty());
                EXPECT_EQ(console.find("could not be read"), std::string::npos) << console;
                continue;
            }
            // Two saves but one copy. A failure stops the test here, because copies[0] is read
            // next.
            ASSERT_EQ(copies.size(), 1u);
            EXPECT_EQ(test::read_file(copies[0]), original);
            EXPECT_NE(console.find(path.string() + " could not be read; it was kept as " +
                                   copies[0].string() + "\n"),
                      std::string::npos)
                << console;
            EXPECT_EQ(f.load(), 1u) << "the save after the copy still goes through";
        }
    }
}

TEST(UnreadableFiles, AReadableFileIsSavedOverWithoutACopy) {
    test::temp_folder folder;
    app_paths::ensure_user_folders();
    test::write_file(app_paths::my_stocks_file(), "[\"SYM1\"]");
    test::write_file(app_paths::week52_cache_file(), full_store());
    EXPECT_EQ(files[0].load(), 1u);
    EXPECT_EQ(files[1].load(), 3u);
    files[0].save();
    files[1].save();
    EXPECT_TRUE(kept_copies(app_paths::my_stocks_file()).empty());
    EXPECT_TRUE(kept_copies(app_paths::week52_cache_file()).empty());
}

}  // namespace
}  // namespace tickmere

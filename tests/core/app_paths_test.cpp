/*
 * Exercises app_paths on real files: where the data root lies, the folders made in it, path
 * comparison, the copy of a single file and the migration built on such copies. Tests that touch
 * the disk make a temp_folder before asking for user_data_root(), since the data root is expected
 * inside it. The console is captured because a failed copy is reported there as a warning, while a
 * folder that cannot be made is thrown as folder_error. Empty output therefore means that no
 * warning was given.
 */
#include "core/app_paths.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <iostream>
#include <optional>
#include <set>
#include <sstream>

#include "support/test_support.h"

namespace tickmere {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

using test::console_capture;
using test::scoped_env;

TEST(AppPaths, DataRootComesFromLocalAppDataOrTheHomeFolder) {
    struct case_t {
        const char* name;
        std::optional<std::string> local;
        fs::path expected;
    };
    // HOME is set in all three cases, so the first shows that LOCALAPPDATA wins over it, and the
    // second that an empty value is treated like an unset one.
    const case_t cases[] = {
        {"set", "/tmp/local-base", "/tmp/local-base/Vantrell/Tickmere"},
        {"empty", "", "/home/someone/AppData/Local/Vantrell/Tickmere"},
        {"unset", std::nullopt, "/home/someone/AppData/Local/Vantrell/Tickmere"},
    };
    scoped_env home("HOME", "/home/someone");
    for (const auto& c : cases) {
        scoped_env local("LOCALAPPDATA", c.local);
        EXPECT_EQ(app_paths::user_data_root(), c.expected) << c.name;
    }
}

TEST(AppPaths, NamedPathsAndResourceRoot) {
    // Only the paths are compared, so /base need not exist.
    scoped_env local("LOCALAPPDATA", "/base");
    const fs::path root = "/base/Vantrell/Tickmere";
    EXPECT_EQ(app_paths::config_folder(), root / "config");
    EXPECT_EQ(app_paths::data_folder(), root / "data");
    EXPECT_EQ(app_paths::database_folder(), root / "database");
    EXPECT_EQ(app_paths::log_folder(), root / "logs");
    EXPECT_EQ(app_paths::my_stocks_file(), root / "config" / "my_stocks.json");
    EXPECT_EQ(app_paths::week52_cache_file(), root / "data" / "52week_highs.json");
    EXPECT_EQ(app_paths::history_db_file(), root / "database" / "psx_history.db");

    {
        // The inner block ends this override before the next one takes the variable away.
        scoped_env resources("TICKMERE_RESOURCE_ROOT", "/opt/tickmere");
        EXPECT_EQ(app_paths::resource_root(), fs::path("/opt/tickmere"));
    }
    // nullopt removes the variable, so a value set in the shell that runs the tests cannot change
    // the outcome.
    scoped_env resources("TICKMERE_RESOURCE_ROOT", std::nullopt);
    // Without the override it is the folder of this test program.
    EXPECT_TRUE(fs::exists(app_paths::resource_root() / "test_core"));
}

// The five are the data root and the four folders in it. The file written first means that data
// exists before the first call, and the second call finds every folder in place.
TEST(AppPaths, EnsureUserFoldersCreatesAllFiveAndKeepsExistingOnes) {
    test::temp_folder tmp;
    const auto root = app_paths::user_data_root();
    write_file(root / "data" / "keep.txt", "x");
    app_paths::ensure_user_folders();
    app_paths::ensure_user_folders();
    for (const char* name : {"config", "data", "database", "logs"}) {
        EXPECT_TRUE(fs::is_directory(root / name)) << name;
    }
    EXPECT_EQ(read_file(root / "data" / "keep.txt"), "x");
}

TEST(AppPaths, AFileWhereAFolderMustBeIsAFolderError) {
    // The file stands in turn for the first folder under the base, for the data root itself and
    // for one of the folders inside it, so a failure at each depth must give the same error type.
    for (const char* blocked : {"Vantrell", "Vantrell/Tickmere", "Vantrell/Tickmere/logs"}) {
        // A new folder for each case, or the file from the case before would still be in the way.
        test::temp_folder tmp;
        write_file(tmp.path() / blocked, "not a folder");
        try {
            app_paths::ensure_user_folders();
            // Reached only when nothing was thrown. An exception of another type passes the catch
            // and fails the test as well.
            ADD_FAILURE() << blocked << ": no error";
        } catch (const app_paths::folder_error& e) {
            EXPECT_NE(std::string(e.what()).find("Cannot create the folder "), std::string::npos)
                << e.what();
        }
    }
}

TEST(AppPaths, SamePathResolvesLinksAndDotDot) {
    test::temp_folder tmp;
    write_file(tmp / "real/file.txt", "x");
    fs::create_directory_symlink(tmp / "real", tmp / "link");
    struct case_t {
        fs::path a, b;
        bool same;
    };
    // The fourth pair has no file at either end: the link in the folder part must still be
    // resolved when the last name does not exist.
    const case_t cases[] = {
        {tmp / "real/file.txt", tmp / "real/file.txt", true},
        {tmp / "link/file.txt", tmp / "real/file.txt", true},
        {tmp / "real/../real/file.txt", tmp / "real/file.txt", true},
        {tmp / "link/missing.txt", tmp / "real/missing.txt", true},
        {tmp / "real/File.txt", tmp / "real/file.txt", false},  // letter case counts here
        {tmp / "real/other.txt", tmp / "real/file.txt", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app_paths::same_path(c.a, c.b), c.same) << c.a << " vs " << c.b;
    }
}

// Sets a file's access and modification times to whole seconds far in the past.
void set_times(const fs::path& p, time_t access, time_t modified) {
    // utimensat() takes the access time first and the modification time second. The nanoseconds
    // are 0, so comparing whole seconds later loses nothing.
    const struct timespec times[2] = {{access, 0}, {modified, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

// EXPECT is used here because ASSERT can only return from a function without a result. If the call
// fails, the caller gets a zeroed structure.
struct stat stat_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
}

TEST(CopyIfMissing, CopiesContentPermissionsAndTimesWithNoLeftovers) {
    test::temp_folder tmp;
    const auto source = tmp / "legacy/my_stocks.json";
    // Neither new nor deeper exists yet, so the copy has to make both parent folders.
    const auto destination = tmp / "new/deeper/my_stocks.json";
    write_file(source, "[\"OGDC\"]");
    fs::permissions(source, fs::perms::owner_read | fs::perms::group_read);
    // The two times differ, so mixing them up would show. They are set after the content is
    // written, as writing would move the modification time.
    set_times(source, 1'000'000'000, 1'100'000'000);

    console_capture out;
    app_paths::copy_if_missing(source, destination);

    // Times first: reading the copy would move its access time.
    auto st = stat_of(destination);
    // The mask drops the file type and keeps the permission bits: owner read 0400 and group read
    // 0040 make 0440.
    EXPECT_EQ(st.st_mode & 07777, static_cast<mode_t>(0440));
    EXPECT_EQ(st.st_atime, 1'000'000'000);
    EXPECT_EQ(st.st_mtime, 1'100'000'000);
    EXPECT_EQ(out.text(), "");
    EXPECT_EQ(read_file(destination), "[\"OGDC\"]");
    EXPECT_EQ(read_file(source), "[\"OGDC\"]");
    // Counts the entries beside the copy: a temporary file left there would make it 2.
    EXPECT_EQ(
        std::distance(fs::directory_iterator(destination.parent_path()), fs::directory_iterator()),
        1);
}

// The destination is empty while the source has content, so what decides is that the destination
// exists, not its size. A missing source is no error and prints nothing.
TEST(CopyIfMissing, ExistingDestinationOrMissingSourceDoNothing) {
    test::temp_folder tmp;
    write_file(tmp / "src.json", "newer and longer");
    write_file(tmp / "dst.json", "");
    console_capture out;
    app_paths::copy_if_missing(tmp / "src.json", tmp / "dst.json");
    app_paths::copy_if_missing(tmp / "missing.json", tmp / "other.json");
    EXPECT_EQ(read_file(tmp / "dst.json"), "");
    EXPECT_FALSE(fs::exists(tmp / "other.json"));
    EXPECT_EQ(out.text(), "");
}

TEST(CopyIfMissing, AFailedCopyPrintsTheWarningAndLeavesNothingBehind) {
    test::temp_folder tmp;
    // A folder cannot be copied as a file; a file cannot be a parent folder.
    fs::create_directories(tmp / "folder.json");
    write_file(tmp / "plain.txt", "x");
    write_file(tmp / "blocker", "x");
    struct case_t {
        fs::path source, destination;
    };
    // The first pair fails at the source, the second while making the destination's parent folder.
    const case_t cases[] = {
        {tmp / "folder.json", tmp / "out/folder.json"},
        {tmp / "plain.txt", tmp / "blocker/plain.txt"},
    };
    for (const auto& c : cases) {
        console_capture out;
        app_paths::copy_if_missing(c.source, c.destination);
        const std::string prefix = "AppData migration warning: " + c.source.string() + " -> " +
                                   c.destination.string() + ": ";
        // rfind() from position 0 matches only at the start of the text, so nothing may be printed
        // before the warning.
        EXPECT_EQ(out.text().rfind(prefix, 0), 0u) << out.text();
        // The 1 is for the line end, so at least one character of error text must follow the
        // prefix.
        EXPECT_GT(out.text().size(), prefix.size() + 1) << "no error text";
        EXPECT_EQ(out.text().find('\n'), out.text().size() - 1) << "one line";
        EXPECT_FALSE(fs::exists(c.destination));
    }
    // is_empty() throws for a path that does not exist, so this also shows that the parent folder
    // was made before the first copy failed, and that no partial file stayed in it.
    EXPECT_TRUE(fs::is_empty(tmp / "out"));
}

// The members are initialised in the order written, so tmp must stay first: work and app are built
// from it, and root is asked for once it exists. run() makes both legacy folders, migrates and
// returns what was printed. work is not constant, so a test can point it elsewhere.
class Migration : public ::testing::Test {
  protected:
    test::temp_folder tmp;
    fs::path work = tmp / "work";
    fs::path app = tmp / "app";
    fs::path root = app_paths::user_data_root();

    std::string run() {
        fs::create_directories(work);
        fs::create_directories(app);
        console_capture out;
        app_paths::migrate_legacy_files(work, app);
        return out.text();
    }
};

// Each file's content names the folder it came from, which shows both which copy won and that
// neither source was moved or altered.
TEST_F(Migration, TheWorkingFolderCandidateWinsAndLegacyFilesStay) {
    for (const char* rel :
         {"config/my_stocks.json", "data/52week_highs.json", "database/psx_history.db"}) {
        write_file(work / rel, std::string("work ") + rel);
        write_file(app / rel, std::string("app ") + rel);
    }
    EXPECT_EQ(run(), "");
    for (const char* rel :
         {"config/my_stocks.json", "data/52week_highs.json", "database/psx_history.db"}) {
        EXPECT_EQ(read_file(root / rel), std::string("work ") + rel);
        EXPECT_EQ(read_file(app / rel), std::string("app ") + rel);
        EXPECT_EQ(read_file(work / rel), std::string("work ") + rel);
    }
}

// Each file is decided by itself: the empty list in the data root stays although a legacy one
// exists, while the other file, absent from the working folder, comes from the application's
// folder.
TEST_F(Migration, AnExistingDestinationIsNeverReplaced) {
    write_file(root / "config/my_stocks.json", "");
    write_file(work / "config/my_stocks.json", "legacy");
    write_file(app / "data/52week_highs.json", "{}");
    EXPECT_EQ(run(), "");
    EXPECT_EQ(read_file(root / "config/my_stocks.json"), "");
    EXPECT_EQ(read_file(root / "data/52week_highs.json"), "{}");
}

// The source is chosen by whether it exists, before the copy is tried. A folder with the file's
// name is therefore chosen and fails, and the good file in the application's folder is not used
// instead.
TEST_F(Migration, AFailedWorkingFolderCopyDoesNotFallBackToTheResourceRoot) {
    fs::create_directories(work / "data/52week_highs.json");  // exists, but cannot be copied
    write_file(app / "data/52week_highs.json", "{}");
    write_file(app / "database/psx_history.db", "db");
    auto out = run();
    EXPECT_EQ(out.rfind("AppData migration warning: " + (work / "data/52week_highs.json").string() +
                            " -> " + (root / "data/52week_highs.json").string() + ": ",
                        0),
              0u)
        << out;
    EXPECT_FALSE(fs::exists(root / "data/52week_highs.json"));
    EXPECT_EQ(read_file(root / "database/psx_history.db"), "db");  // the run went on
}

TEST_F(Migration, TheDataRootAsWorkingFolderCopiesOnlyFromTheResourceRoot) {
    // The working folder's files are now the destinations themselves, so they must neither be
    // copied onto themselves nor give a warning.
    work = root;
    write_file(root / "logs/2025-01-14.csv", "in place");
    write_file(app / "config/my_stocks.json", "from app");
    write_file(app / "logs/2025-01-13.csv", "app log");
    EXPECT_EQ(run(), "");
    EXPECT_EQ(read_file(root / "config/my_stocks.json"), "from app");
    EXPECT_EQ(read_file(root / "logs/2025-01-14.csv"), "in place");
    EXPECT_EQ(read_file(root / "logs/2025-01-13.csv"), "app log");
    // Neither legacy folder had this file, and none is made up for it.
    EXPECT_FALSE(fs::exists(root / "data/52week_highs.json"));
}

// The 14th is in both legacy folders and comes from the working one, the 15th is only in the
// application's folder, and the 16th is in the data root already and stays as it was.
TEST_F(Migration, LogFilesComeFromBothLegacyFoldersWorkingFolderFirst) {
    write_file(work / "logs/2025-01-14.csv", "work 14");
    write_file(app / "logs/2025-01-14.csv", "app 14");
    write_file(app / "logs/2025-01-15.csv", "app 15");
    write_file(root / "logs/2025-01-16.csv", "already here");
    write_file(work / "logs/2025-01-16.csv", "legacy 16");
    // Not "*.csv", or not directly inside the legacy folder:
    write_file(work / "logs/notes.txt", "x");
    // The extension is matched with its letter case, so .CSV is left behind.
    write_file(work / "logs/2025-01-17.CSV", "x");
    write_file(work / "logs/2025-01-18.csv.bak", "x");
    write_file(work / "logs/old/2025-01-01.csv", "x");
    set_times(work / "logs/2025-01-14.csv", 1'200'000'000, 1'300'000'000);

    EXPECT_EQ(run(), "");

    EXPECT_EQ(read_file(root / "logs/2025-01-14.csv"), "work 14");
    EXPECT_EQ(read_file(root / "logs/2025-01-15.csv"), "app 15");
    EXPECT_EQ(read_file(root / "logs/2025-01-16.csv"), "already here");
    // Logs keep their modification time too, as with a single copied file.
    EXPECT_EQ(stat_of(root / "logs/2025-01-14.csv").st_mtime, 1'300'000'000);
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(root / "logs")) {
        names.insert(e.path().filename().string());
    }
    // The whole set is compared, so a file wrongly taken, or a temporary one left over, fails the
    // test as surely as a missing log.
    EXPECT_EQ(names, (std::set<std::string>{"2025-01-14.csv", "2025-01-15.csv", "2025-01-16.csv"}));

    // A log added later is taken at the next start.
    write_file(app / "logs/2025-01-19.csv", "later");
    // Logs are looked at one by one on each run, so those copied before do not keep a new one from
    // being taken.
    EXPECT_EQ(run(), "");
    EXPECT_EQ(read_file(root / "logs/2025-01-19.csv"), "later");
}

// A failed copy only warns and the run goes on, but without its folders the migration cannot work,
// so this error reaches the caller.
TEST_F(Migration, FolderErrorsStopIt) {
    write_file(root / "database", "a file");
    EXPECT_THROW(run(), app_paths::folder_error);
}

}  // namespace
}  // namespace tickmere

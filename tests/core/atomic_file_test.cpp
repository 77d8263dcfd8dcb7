// The whole-file saver keeps what the user set on the file and leaves other writers' temporaries
// alone while they may still be in use.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "core/atomic_file.h"
#include "support/test_support.h"

namespace tickmere {
namespace {

namespace fs = std::filesystem;

// Runs atomic_file::write on real files in a temporary folder and then looks at what is on disk.
// The first test sets a mode on an existing file, saves over it and expects the new content under
// the same mode, even for 0444, which grants nobody write access. The second lays out leftover
// temporaries with chosen modification times and lets one save decide, by name and age, which of
// them go.
TEST(AtomicFile, ReplaceKeepsThePermissionBitsOfTheReplacedFile) {
    test::temp_folder folder;
    const fs::perms cases[] = {
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read,  // 0444
        fs::perms::owner_read | fs::perms::owner_write,                          // 0600
        fs::perms::owner_all | fs::perms::group_read,                            // 0740
    };
    for (const fs::perms p : cases) {
        const fs::path file = folder / "kept.json";
        fs::remove(file);
        test::write_file(file, "old");
        fs::permissions(file, p, fs::perm_options::replace);
        atomic_file::write(file, "new");
        EXPECT_EQ(test::read_file(file), "new");
        EXPECT_EQ(fs::status(file).permissions() & fs::perms::mask, p)
            << "mode " << std::oct << static_cast<int>(p);
        // Owner write comes back before the next round's remove, because Windows refuses to delete
        // a read-only file.
        fs::permissions(file, fs::perms::owner_all, fs::perm_options::replace);
    }
}

TEST(AtomicFile, RemovesOnlyTemporariesOldEnoughToBeNoOnesSave) {
    test::temp_folder folder;
    const fs::path file = folder / "store.json";
    const fs::path young = folder / ".store.json.young-1.tmp";
    const fs::path old = folder / ".store.json.old-2.tmp";
    const fs::path from_future = folder / ".store.json.future-3.tmp";
    const fs::path other_file = folder / ".other.json.old-4.tmp";
    for (const auto& p : {young, old, from_future, other_file}) {
        test::write_file(p, "part of a save");
    }
    const auto now = fs::file_time_type::clock::now();
    // A minute on each side of the limit absorbs the time the test itself takes: young is one
    // minute short of STALE_TEMPORARY_AGE and stays below it as long as the save runs within that
    // minute.
    const auto margin = std::chrono::minutes(1);
    fs::last_write_time(young, now - atomic_file::STALE_TEMPORARY_AGE + margin);
    fs::last_write_time(old, now - atomic_file::STALE_TEMPORARY_AGE - margin);
    // A stamp further ahead than the limit counts as stale too, or a file dated by a wrong clock
    // would linger until the clock caught up.
    fs::last_write_time(from_future, now + atomic_file::STALE_TEMPORARY_AGE + margin);
    fs::last_write_time(other_file, now - atomic_file::STALE_TEMPORARY_AGE - margin);

    atomic_file::write(file, "saved");

    EXPECT_EQ(test::read_file(file), "saved");
    EXPECT_TRUE(fs::exists(young)) << "another writer's save in progress was removed";
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(from_future));
    EXPECT_TRUE(fs::exists(other_file)) << "another file's temporary is not this save's";
}

}  // namespace
}  // namespace tickmere

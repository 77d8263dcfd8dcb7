#include "database/volume_profile_db.h"

#include <gtest/gtest.h>

#include "database/history_db.h"
#include "support/test_support.h"

namespace tickmere::volume_profile_db {
namespace {

using test::temp_folder;
using volume_profile::NO_READING;
using volume_profile::slot_volumes;

TEST(VolumeProfileDbTest, PackedSlotsReadBackExactly) {
    const slot_volumes volumes = {NO_READING, 0, 1, 255, 256, 1'000'000'000'000, NO_READING, 7};
    const std::string packed = pack(volumes);
    EXPECT_EQ(packed.size(), volumes.size() * 8);
    EXPECT_EQ(unpack(packed.data(), packed.size()), volumes);
    // A cut-off blob keeps its whole slots only.
    EXPECT_EQ(unpack(packed.data(), 8 * 2 + 3), (slot_volumes{NO_READING, 0}));
}

// The application stops mid-day and starts again: what it saved before is loaded, the day goes
// on in the same session, and the next save replaces the symbol's row with the longer one.
TEST(VolumeProfileDbTest, ASessionSavedLoadedAndContinuedAfterARestart) {
    temp_folder folder;
    const auto db = folder.path() / "history.db";
    EXPECT_EQ(load(db).symbol_count(), 0U);  // no file yet

    volume_profile::profile before;
    before.observe(20261216, 110, "AAA", 300);
    before.observe(20261216, 110, "BBB", 40);
    save_session(db, 20261216, before.session_rows(20261216));
    // The history's own table is untouched by the profile's.
    EXPECT_NO_THROW(history_db::get_connection(db));

    volume_profile::profile after = load(db);
    slot_volumes saved(111, NO_READING);
    saved[110] = 300;
    EXPECT_EQ(*after.session("AAA", 20261216), saved);
    after.observe(20261216, 126, "AAA", 1500);
    save_session(db, 20261216, after.session_rows(20261216));

    const volume_profile::profile again = load(db);
    const slot_volumes* aaa = again.session("AAA", 20261216);
    ASSERT_NE(aaa, nullptr);
    ASSERT_EQ(aaa->size(), 127U);
    EXPECT_EQ((*aaa)[110], 300);
    EXPECT_EQ((*aaa)[118], NO_READING);
    EXPECT_EQ((*aaa)[126], 1500);
    EXPECT_EQ((*again.session("BBB", 20261216))[110], 40);
}

TEST(VolumeProfileDbTest, KeepsTheNewestSessions) {
    temp_folder folder;
    const auto db = folder.path() / "history.db";
    for (int day = 1; day <= KEPT_SESSIONS + 3; ++day) {
        save_session(db, 20260000 + day, {{"AAA", slot_volumes{day}}});
    }
    const std::vector<int> kept = load(db).sessions();
    ASSERT_EQ(kept.size(), static_cast<std::size_t>(KEPT_SESSIONS));
    EXPECT_EQ(kept.front(), 20260004);
    EXPECT_EQ(kept.back(), 20260000 + KEPT_SESSIONS + 3);
}

// A rebuilt session replaces its day whole (a symbol it does not hold is gone from that day);
// days it does not name stay.
TEST(VolumeProfileDbTest, ReplacedSessionsAreWhole) {
    temp_folder folder;
    const auto db = folder.path() / "history.db";
    save_session(db, 20261214, {{"AAA", slot_volumes{1, 2}}, {"OLD", slot_volumes{9}}});
    save_session(db, 20261215, {{"AAA", slot_volumes{3}}});
    replace_sessions(db, {{20261214, {{"AAA", slot_volumes{NO_READING, 5}}}},
                          {20261216, {{"BBB", slot_volumes{7}}}}});
    const volume_profile::profile stored = load(db);
    EXPECT_EQ(stored.sessions(), (std::vector<int>{20261214, 20261215, 20261216}));
    EXPECT_EQ(*stored.session("AAA", 20261214), (slot_volumes{NO_READING, 5}));
    EXPECT_EQ(stored.session("OLD", 20261214), nullptr);
    EXPECT_EQ(*stored.session("AAA", 20261215), slot_volumes{3});
    EXPECT_EQ(*stored.session("BBB", 20261216), slot_volumes{7});
}

}  // namespace
}  // namespace tickmere::volume_profile_db

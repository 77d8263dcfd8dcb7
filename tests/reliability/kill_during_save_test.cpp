// A writer killed at any moment leaves each file that must survive holding either the content it
// had before the interrupted save or the content that save was writing, never a mix or a cut.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <functional>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "child_process.h"
#include "core/app_paths.h"
#include "core/atomic_file.h"
#include "core/my_stocks_file.h"
#include "database/logger.h"
#include "saved_files.h"
#include "scanner/breakout_52week_store.h"
#include "support/test_support.h"

namespace tickmere {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

struct saved_file {
    std::string name;
    std::string kind;  // the save loop's name for the file
    fs::path path;
    std::array<std::string, 2> bytes;   // the exact file text of each variant
    std::function<void(int)> save;      // the real saver, writing one variant
    std::function<bool(int)> loads_as;  // the real loader gives exactly that variant
};

struct kill_figures {
    int kills = 0;
    int old_content = 0;  // the interrupted save had not replaced the file yet
    int new_content = 0;  // it had, but the child was killed before reporting it
    long saves_completed = 0;
    int kills_leaving_temporary = 0;
    std::size_t temporaries_before_next_save = 0;
    std::size_t temporaries_after_next_save = 0;
};

std::set<fs::path> temporary_set(const fs::path& target) {
    const auto found = test::temporaries_beside(target);
    return {found.begin(), found.end()};
}

// How long one save usually takes here (the median: a single slow flush to the disk must not
// stretch every kill's wait), so the kills can be spread over a few saves.
microseconds save_duration(const saved_file& f, int& current) {
    std::vector<microseconds> took;
    for (int i = 0; i < 11; ++i) {
        current ^= 1;
        const auto start = steady_clock::now();
        f.save(current);
        took.push_back(duration_cast<microseconds>(steady_clock::now() - start));
    }
    std::nth_element(took.begin(), took.begin() + 5, took.end());
    return took[5];
}

// The save loop (a fresh process each time, as after a real crash) saves the two variants
// alternately, reporting each finished save with one byte, until it is killed; the kill comes a
// random time after it says it is ready.
kill_figures kill_while_saving(const saved_file& f, int kills, std::mt19937& rng) {
    kill_figures figures;
    int current = 0;
    f.save(current);
    const microseconds one_save = save_duration(f, current);
    std::uniform_int_distribution<long> delay(0, 3 * one_save.count() + 100);
    std::set<fs::path> temporaries = temporary_set(f.path);

    for (int k = 0; k < kills; ++k) {
        int progress[2];
        // Close-on-exec, so only the dup2 below reaches the child.
        if (::pipe2(progress, O_CLOEXEC) != 0) {
            ADD_FAILURE() << "pipe failed";
            return figures;
        }
        // Spawned rather than forked: copying a sanitizer build's address space for every kill
        // would cost more than the kill itself.
        std::string start = std::to_string(current);
        std::string kind = f.kind;
        std::string program = TICKMERE_SAVE_LOOP;
        char* args[] = {program.data(), kind.data(), start.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, progress[1], STDOUT_FILENO);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(progress[1]);
        char c = 0;
        if (spawned != 0 || ::read(progress[0], &c, 1) != 1) {
            ADD_FAILURE() << "child did not start";
            return figures;
        }
        std::this_thread::sleep_for(microseconds(delay(rng)));
        ::kill(pid, SIGKILL);
        long completed = 0;
        char buf[256];
        ssize_t n = 0;
        while ((n = ::read(progress[0], buf, sizeof buf)) > 0) {
            completed += n;
        }
        ::close(progress[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (!WIFSIGNALED(status) || WTERMSIG(status) != SIGKILL) {
            ADD_FAILURE() << "the child ended before the kill, status " << status;
            return figures;
        }
        ++figures.kills;
        figures.saves_completed += completed;

        const int last_done = (current + static_cast<int>(completed % 2)) % 2;
        const std::string text = test::read_file(f.path);
        if (text == f.bytes[last_done]) {
            ++figures.old_content;
            current = last_done;
        } else if (text == f.bytes[last_done ^ 1]) {
            ++figures.new_content;
            current = last_done ^ 1;
        } else {
            ADD_FAILURE() << f.name << ": after kill " << k + 1 << " the file holds " << text.size()
                          << " bytes matching neither content (" << f.bytes[0].size() << ", "
                          << f.bytes[1].size() << ")";
            return figures;
        }
        if (!f.loads_as(current)) {
            ADD_FAILURE() << f.name << ": after kill " << k + 1 << " the loader misreads the file";
            return figures;
        }
        // A new name means this kill came between creating the temporary and renaming it.
        std::set<fs::path> now_left = temporary_set(f.path);
        figures.kills_leaving_temporary +=
            std::any_of(now_left.begin(), now_left.end(),
                        [&](const fs::path& p) { return temporaries.count(p) == 0; })
                ? 1
                : 0;
        temporaries = std::move(now_left);
    }

    figures.temporaries_before_next_save = temporaries.size();
    // A leftover goes only once it is too old to be anyone's save in progress; these are
    // seconds old, so they are dated back as if the next save came the next day.
    for (const fs::path& p : temporaries) {
        std::error_code ec;
        fs::last_write_time(
            p, fs::file_time_type::clock::now() - atomic_file::STALE_TEMPORARY_AGE - minutes(1),
            ec);
    }
    f.save(current ^ 1);
    figures.temporaries_after_next_save = test::temporaries_beside(f.path).size();
    EXPECT_EQ(test::read_file(f.path), f.bytes[current ^ 1]);
    return figures;
}

void report(const saved_file& f, const kill_figures& k) {
    std::cout << f.name << ": " << k.kills << " kills, " << k.old_content << " old content, "
              << k.new_content << " new content, " << k.saves_completed
              << " saves completed in the children, " << k.kills_leaving_temporary
              << " kills left a temporary file; temporaries before the next save "
              << k.temporaries_before_next_save << ", after it " << k.temporaries_after_next_save
              << std::endl;
}

class KillDuringSave : public ::testing::Test {
  protected:
    void SetUp() override {
        const unsigned seed = std::random_device{}();
        rng_.seed(seed);
        std::cout << "seed " << seed << std::endl;
    }

    void check(const saved_file& f) {
        const kill_figures k = kill_while_saving(f, 300, rng_);
        report(f, k);
        EXPECT_EQ(k.kills, 300);
        // Without kills inside the write, the test would prove nothing.
        EXPECT_GT(k.kills_leaving_temporary, 0);
        // Files of killed writers must not pile up: the next save clears the old ones.
        EXPECT_EQ(k.temporaries_after_next_save, 0u);
    }

    test::temp_folder folder_;
    std::mt19937 rng_;
};

TEST_F(KillDuringSave, FiftyTwoWeekStoreIsAlwaysTheOldOrTheNewStore) {
    namespace store = breakout_52week;
    const std::array<store::week52_map, 2> maps{test::store_variant(0), test::store_variant(1)};
    saved_file f{"52-week store",
                 "store",
                 app_paths::week52_cache_file(),
                 {store::serialize_cache(maps[0]), store::serialize_cache(maps[1])},
                 [&](int i) { store::save_cache(maps[i]); },
                 [&](int i) { return store::serialize_cache(store::load_cache()) == f.bytes[i]; }};
    ASSERT_NE(f.bytes[0], f.bytes[1]);
    check(f);
}

TEST_F(KillDuringSave, MyStocksListIsAlwaysTheOldOrTheNewList) {
    const std::array<std::vector<std::string>, 2> lists{test::my_stocks_variant(0),
                                                        test::my_stocks_variant(1)};
    const fs::path path = app_paths::my_stocks_file();
    saved_file f{
        "My Stocks",
        "my_stocks",
        path,
        {my_stocks::my_stocks_file_text(lists[0]), my_stocks::my_stocks_file_text(lists[1])},
        [&](int i) {
            if (!my_stocks::save_my_stocks(path, lists[i])) {
                ADD_FAILURE() << "My Stocks save failed";
            }
        },
        [&](int i) { return my_stocks::load_my_stocks(path) == lists[i]; }};
    check(f);
}

// The daily log is appended to, not replaced: a writer killed inside an append may leave part of
// a record at the end, and the next append must cut it back instead of gluing its first record
// to it. Every whole line is then one of the scan's records, and the log ends with a whole scan.
TEST_F(KillDuringSave, DailyLogHoldsOnlyWholeRecordsAfterKillsMidAppend) {
    const auto batch = test::log_batch();
    const time_point at = from_local({2025, 1, 15, 10, 0, 0, 0});
    const fs::path log = app_paths::log_folder() / "2025-01-15.csv";
    logger::save_market_snapshot(batch, at);
    const std::string first = test::read_file(log);
    const std::string header = first.substr(0, first.find('\n') + 1);
    const std::string scan = first.substr(header.size());
    std::set<std::string> records;
    for (std::size_t p = 0; p < scan.size();) {
        const std::size_t e = scan.find('\n', p) + 1;
        records.insert(scan.substr(p, e - p));
        p = e;
    }
    std::vector<microseconds> took;
    for (int i = 0; i < 11; ++i) {
        const auto start = steady_clock::now();
        logger::save_market_snapshot(batch, at);
        took.push_back(duration_cast<microseconds>(steady_clock::now() - start));
    }
    std::nth_element(took.begin(), took.begin() + 5, took.end());
    std::uniform_int_distribution<long> delay(0, 3 * took[5].count() + 100);

    // Whole lines must all be records; a part of one may only be the file's end. Each look
    // starts where the last one's whole lines ended: appends only add after that.
    std::size_t checked = header.size();
    const auto check = [&](const std::string& text, const std::string& when) {
        if (text.rfind(header, 0) != 0 || text.size() < checked) {
            ADD_FAILURE() << when << ": the column line or earlier records are gone";
            return false;
        }
        for (std::size_t p = checked; p < text.size();) {
            const std::size_t e = text.find('\n', p);
            if (e == std::string::npos) {
                break;
            }
            if (records.count(text.substr(p, e + 1 - p)) == 0) {
                ADD_FAILURE() << when << ": a broken record at byte " << p << ": "
                              << text.substr(p, std::min<std::size_t>(e + 1 - p, 120));
                return false;
            }
            p = e + 1;
            checked = p;
        }
        return true;
    };

    const int kills = 150;
    int cut = 0;
    long appends = 0;
    for (int k = 0; k < kills; ++k) {
        int progress[2];
        ASSERT_EQ(::pipe2(progress, O_CLOEXEC), 0);
        std::string program = TICKMERE_SAVE_LOOP;
        std::string kind = "log";
        std::string zero = "0";
        char* args[] = {program.data(), kind.data(), zero.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, progress[1], STDOUT_FILENO);
        pid_t pid = -1;
        const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, args, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(progress[1]);
        char c = 0;
        ASSERT_TRUE(spawned == 0 && ::read(progress[0], &c, 1) == 1) << "child did not start";
        std::this_thread::sleep_for(microseconds(delay(rng_)));
        ::kill(pid, SIGKILL);
        char buf[256];
        for (ssize_t n = 0; (n = ::read(progress[0], buf, sizeof buf)) > 0;) {
            appends += n;
        }
        ::close(progress[0]);
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before the kill";
        const std::string text = test::read_file(log);
        cut += !text.empty() && text.back() != '\n' ? 1 : 0;
        if (!check(text, "after kill " + std::to_string(k + 1))) {
            return;
        }
    }
    logger::save_market_snapshot(batch, at);
    const std::string text = test::read_file(log);
    std::cout << "daily log: " << kills << " kills, " << appends << " appends completed in the "
              << "children, " << cut << " kills left part of a record; " << text.size()
              << " bytes after the next append" << std::endl;
    EXPECT_TRUE(check(text, "after the next append"));
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(text.substr(text.size() - scan.size()), scan) << "the last append is one whole scan";
}

// Two processes appending to one daily log at once (what two instances did) never interleave
// inside a record: each append reaches the file in one write. Records may still be lost: one
// writer's cut-back can take the other's append in progress for a cut line. Only the instance
// lock keeps a second writer away; this proves the single write, not that two writers are safe.
TEST(DailyLogAppends, TwoWritersAtOnceLeaveOnlyWholeRecords) {
    test::temp_folder folder;
    const int appends = 20;
    std::string program = TICKMERE_SAVE_LOOP;
    std::string kind = "log";
    std::string count = std::to_string(appends);
    char* args[] = {program.data(), kind.data(), count.data(), nullptr};
    posix_spawn_file_actions_t quiet;  // their progress bytes are not wanted here
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pids[2] = {-1, -1};
    for (pid_t& pid : pids) {
        ASSERT_EQ(::posix_spawn(&pid, program.c_str(), &quiet, nullptr, args, environ), 0);
    }
    posix_spawn_file_actions_destroy(&quiet);
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << test::describe_status(status);
    }
    const auto batch = test::log_batch();
    const fs::path log = app_paths::log_folder() / "2025-01-15.csv";
    const std::string text = test::read_file(log);
    // The record lines one append writes, from a scratch log of the same rows.
    std::string scan;
    {
        test::temp_folder scratch;
        logger::save_market_snapshot(batch, from_local({2025, 1, 15, 10, 0, 0, 0}));
        const std::string one = test::read_file(app_paths::log_folder() / "2025-01-15.csv");
        scan = one.substr(one.find('\n') + 1);
    }
    std::set<std::string> records;
    for (std::size_t p = 0; p < scan.size();) {
        const std::size_t e = scan.find('\n', p) + 1;
        records.insert(scan.substr(p, e - p));
        p = e;
    }
    const std::string header = text.substr(0, text.find('\n') + 1);
    std::size_t broken = 0;
    std::size_t whole = 0;
    for (std::size_t p = 0; p < text.size();) {
        const std::size_t e = text.find('\n', p);
        ASSERT_NE(e, std::string::npos) << "the log ends inside a record";
        const std::string line = text.substr(p, e + 1 - p);
        if (records.count(line) != 0) {
            ++whole;
        } else if (line != header) {
            ++broken;
        }
        p = e + 1;
    }
    std::cout << "two writers: " << whole << " whole records of " << 2 * appends * batch.size()
              << " appended, " << broken << " broken lines" << std::endl;
    EXPECT_EQ(broken, 0u);
    EXPECT_GT(whole, 0u);
}

}  // namespace
}  // namespace tickmere

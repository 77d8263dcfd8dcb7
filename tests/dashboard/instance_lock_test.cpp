// One application per data folder, proved with real second processes on one temp folder.
#include <QProcess>
#include <cerrno>
#include <cstring>

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "dashboard/window/application.h"
#include "dashboard/window/instance_lock.h"
#include "dashboard_fixture.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

// A lock holder on the data folder; its first line says whether it got the lock.
class holder {
  public:
    // Returns without waiting for the child, so a test can launch two holders back to back. The
    // data folder's path is the child's only argument.
    void start() {
        process_.setProgram(QStringLiteral(TICKMERE_LOCK_HOLDER));
        process_.setArguments({QString::fromStdString(app_paths::user_data_root().string())});
        process_.start();
    }
    std::string answer() {
        // canReadLine turns true only with a full line, so output that arrives in pieces goes
        // round again. The loop also ends when 10 seconds pass without new data or the process is
        // gone. The result is then whatever was read, perhaps an empty string, which equals
        // neither "locked" nor "busy" and fails the check.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        return process_.readLine().trimmed().toStdString();
    }
    void release() {
        // End of input on the child's stdin is the only signal it is given to finish. A child
        // still running after the 10-second wait is killed by the destructor.
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    void crash() {
        // A kill lets the child run no cleanup, so its lock file stays on disk. The wait makes
        // sure the process is really gone before the test looks at what it left.
        process_.kill();
        process_.waitForFinished(10000);
    }
    // A failed ASSERT leaves a test early and skips its release(), so a child still alive is
    // stopped here and cannot hold the folder during later tests.
    ~holder() {
        if (process_.state() != QProcess::NotRunning) {
            crash();
        }
    }

  private:
    QProcess process_;
};

class instance_lock_test : public ::testing::Test, public dashboard_test {
  protected:
    // The tests put lock files straight into the data root, which has to exist first.
    void SetUp() override { app_paths::ensure_user_folders(); }
};

// Makes a folder unwritable for as long as it lives, also for root (the tests may run as root,
// whom permission bits do not stop): Linux's immutable flag.
class unwritable_folder {
  public:
    explicit unwritable_folder(const std::filesystem::path& folder) : folder_(folder) {
        ok_ = set(true);
    }
    // Clears the flag only if this object managed to set it. A folder left immutable could not be
    // emptied or deleted afterwards, not even by root.
    ~unwritable_folder() {
        if (ok_) {
            set(false);
        }
    }
    // A copy's destructor would make the folder writable again while the original still counts on
    // it being blocked.
    unwritable_folder(const unwritable_folder&) = delete;
    unwritable_folder& operator=(const unwritable_folder&) = delete;
    bool ok() const { return ok_; }

  private:
    bool set(bool on) {
#ifdef __linux__
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) {
            return false;
        }
        // The flags are read, changed in one bit and written back, so the folder's other
        // attributes survive both calls.
        int flags = 0;
        bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        // The write is skipped when the read failed, because flags would then lack the folder's
        // real attributes.
        done = done && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        ::close(fd);
        return done;
#else
        (void)on;
        // Elsewhere ok() stays false, and the test that needs the folder blocked skips itself.
        return false;
#endif
    }
    std::filesystem::path folder_;
    bool ok_ = false;
};

// What is found where the lock belongs, and what the start makes of it: a lock that names no
// process is taken over; anything else says what failed and where, never "already running".
struct lock_case {
    const char* name;
    void (*make)(const std::filesystem::path& lock);
    bool acquired;
    const char* reason;  // after "Cannot create the lock file {path}: "; "" when acquired
};

const lock_case lock_cases[] = {
    {"empty", [](const std::filesystem::path& lock) { tickmere::test::write_file(lock, ""); }, true,
     ""},
    {"random bytes",
     [](const std::filesystem::path& lock) {
         // The length is passed because the bytes contain a zero. Without it the string would stop
         // after six bytes instead of ten.
         tickmere::test::write_file(lock, std::string("\x9c\x01Zq\xff\n\x00\x7f#!", 10));
     },
     true, ""},
    {"cut after its number",
     [](const std::filesystem::path& lock) { tickmere::test::write_file(lock, "4"); }, true, ""},
    {"a folder", [](const std::filesystem::path& lock) { std::filesystem::create_directory(lock); },
     false, "a folder of that name is in the way"},
};

TEST_F(instance_lock_test, a_lock_that_names_no_process_is_taken_over_and_other_failures_say_so) {
    const auto root = app_paths::user_data_root();
    const auto lock_path = root / INSTANCE_LOCK_NAME;
    for (const lock_case& c : lock_cases) {
        // remove_all rather than remove, since one case leaves a folder at this path.
        std::filesystem::remove_all(lock_path);
        c.make(lock_path);
        {
            // The inner scope ends this lock before the path is cleared below, so each case starts
            // with no lock held.
            const instance_lock lock(root);
            EXPECT_EQ(lock.acquired(), c.acquired) << c.name;
            EXPECT_EQ(lock.failure(), c.acquired ? std::string()
                                                 : "Cannot create the lock file " +
                                                       lock_path.string() + ": " + c.reason)
                << c.name;
            if (c.acquired) {
                // Only another process can show that the takeover left a working lock. It starts
                // while the lock above is still alive, so it has to be refused.
                holder other;
                other.start();
                EXPECT_EQ(other.answer(), "busy") << c.name << ": the lock taken over must hold";
                other.release();
            }
        }
        std::filesystem::remove_all(lock_path);
    }
}

TEST_F(instance_lock_test, a_data_root_that_cannot_be_written_says_so_and_ends_with_status_1) {
    const auto root = app_paths::user_data_root();
    // Declared before the start is tried and alive until the test ends, so the folder is writable
    // again when the test's cleanup comes.
    const unwritable_folder blocked(root);
    if (!blocked.ok()) {
        GTEST_SKIP() << "this file system has no immutable flag";
    }
    // Empties the record of boxes shown earlier, so the count of one below belongs to this start
    // alone.
    message_boxes::take_shown();
    startup_options options;
    options.time_source = &clk;
    options.on_welcome = [](main_window&) { ADD_FAILURE() << "the start went on"; };

    EXPECT_EQ(run_application(options), 1);

    const auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, message_boxes::box_kind::error);
    // Creating a file in an immutable folder fails with EPERM. Missing permission bits would give
    // EACCES and a different text.
    EXPECT_EQ(shown[0].text.toStdString(), "Cannot create the lock file " +
                                               (root / INSTANCE_LOCK_NAME).string() + ": " +
                                               std::strerror(EPERM));
}

TEST_F(instance_lock_test, a_second_start_says_so_in_a_box_and_ends_with_status_0) {
    holder first;
    first.start();
    // Waiting for this answer guarantees that the lock is held before the second start is tried.
    ASSERT_EQ(first.answer(), "locked");
    message_boxes::take_shown();
    bool window_made = false;
    startup_options options;
    options.time_source = &clk;
    options.on_welcome = [&](main_window&) { window_made = true; };

    EXPECT_EQ(run_application(options), 0);

    EXPECT_FALSE(window_made);
    const auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, message_boxes::box_kind::information);
    EXPECT_EQ(shown[0].text.toStdString(), "Tickmere is already running.");
    first.release();
}

TEST_F(instance_lock_test, of_two_processes_started_together_exactly_one_gets_the_folder) {
    // Which process wins depends on timing, so one round could pass by luck.
    for (int round = 0; round < 10; ++round) {
        holder a;
        holder b;
        a.start();
        b.start();
        // Both children are already running here, so the order of reading does not decide the
        // winner.
        const std::string first = a.answer();
        const std::string second = b.answer();
        // Two winners, two losers or a missing answer all fail.
        EXPECT_TRUE((first == "locked" && second == "busy") ||
                    (first == "busy" && second == "locked"))
            << "round " << round << ": " << first << ", " << second;
        // Both children must be finished before the next round, which needs a free folder.
        a.release();
        b.release();
    }
}

TEST_F(instance_lock_test, the_lock_of_a_process_that_died_is_taken_over) {
    holder crashed;
    crashed.start();
    ASSERT_EQ(crashed.answer(), "locked");
    crashed.crash();
    // Without a leftover file the lock below would be an ordinary first one, and no takeover would
    // be tested.
    ASSERT_TRUE(std::filesystem::exists(app_paths::user_data_root() / INSTANCE_LOCK_NAME))
        << "the kill should leave the lock file behind";

    // Stays alive to the end of the test, so the process started next meets a held lock.
    const instance_lock after_crash(app_paths::user_data_root());
    EXPECT_TRUE(after_crash.acquired());

    holder second;
    second.start();
    EXPECT_EQ(second.answer(), "busy") << "the taken-over lock must hold against others";
    second.release();
}

}  // namespace
}  // namespace tickmere::dashboard

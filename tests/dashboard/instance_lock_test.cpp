// One application per data folder, proved with real second processes on one temp folder.
#include <QProcess>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "dashboard/application.h"
#include "dashboard/instance_lock.h"
#include "dashboard_fixture.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

// A lock holder on the data folder; its first line says whether it got the lock.
class holder {
  public:
    void start() {
        process_.setProgram(QStringLiteral(TICKMERE_LOCK_HOLDER));
        process_.setArguments({QString::fromStdString(app_paths::user_data_root().string())});
        process_.start();
    }
    std::string answer() {
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        return process_.readLine().trimmed().toStdString();
    }
    void release() {
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    void crash() {
        process_.kill();
        process_.waitForFinished(10000);
    }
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
    void SetUp() override { app_paths::ensure_user_folders(); }
};

TEST_F(instance_lock_test, a_second_start_says_so_in_a_box_and_ends_with_status_0) {
    holder first;
    first.start();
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
    for (int round = 0; round < 10; ++round) {
        holder a;
        holder b;
        a.start();
        b.start();
        const std::string first = a.answer();
        const std::string second = b.answer();
        EXPECT_TRUE((first == "locked" && second == "busy") ||
                    (first == "busy" && second == "locked"))
            << "round " << round << ": " << first << ", " << second;
        a.release();
        b.release();
    }
}

TEST_F(instance_lock_test, the_lock_of_a_process_that_died_is_taken_over) {
    holder crashed;
    crashed.start();
    ASSERT_EQ(crashed.answer(), "locked");
    crashed.crash();
    ASSERT_TRUE(std::filesystem::exists(app_paths::user_data_root() / INSTANCE_LOCK_NAME))
        << "the kill should leave the lock file behind";

    const instance_lock after_crash(app_paths::user_data_root());
    EXPECT_TRUE(after_crash.acquired());

    holder second;
    second.start();
    EXPECT_EQ(second.answer(), "busy") << "the taken-over lock must hold against others";
    second.release();
}

}  // namespace
}  // namespace tickmere::dashboard

// The session recording as the application makes it: every scan's page recorded while the
// daily log is written, and a replay of that recording through the engine gives exactly the
// rows the log holds.
#include <QApplication>
#include <QLabel>

#ifdef __unix__
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/text_format.h"
#include "dashboard/dashboard_fixture.h"
#include "dashboard/main_window.h"
#include "dashboard/message_boxes.h"
#include "dashboard/scan_cycle.h"
#include "database/logger.h"
#include "recording/recording_file.h"
#include "scanner/breakout_52week_store.h"
#include "scorecard/scorecard.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

constexpr int SYMBOLS = 300;
constexpr int SCANS = 120;

class recording_test : public ::testing::Test, public dashboard_test {
  protected:
    recording_test() : dashboard_test(SYMBOLS) {}

    // Highs just above the first prices, so breakouts and near-high rows take part.
    void prepare_store() {
        app_paths::ensure_user_folders();
        portal_sim::market_model first(portal_options(SYMBOLS).seed, SYMBOLS,
                                       portal_options(SYMBOLS).shape);
        first.advance();
        breakout_52week::week52_map map;
        for (const auto& quote : first.quotes()) {
            const double price = static_cast<double>(quote.current) / 100.0;
            map.set({quote.symbol, price * 0.5, price * 1.004, "2025-03-09T18:00:00", "OK"});
        }
        breakout_52week::save_cache(map);
    }

    // Runs the window through its scans, 30 seconds apart, answering the breakout pop-ups.
    std::vector<std::string> run_session(int scans) {
        auto root = std::make_unique<main_window>();
        root->build(clk);
        root->cycle().toggle_refresh();
        console_capture console;
        root->start();
        EXPECT_TRUE(test_fixture::wait_for_scans(*root));
        for (int scan = 2; scan <= scans; ++scan) {
            message_boxes::take_shown();
            QApplication::processEvents();
            clk.advance(30s);
            root->cycle().refresh_table();
            EXPECT_TRUE(test_fixture::wait_for_scans(*root));
        }
        message_boxes::take_shown();
        // Auto refresh is off: the scans run only when asked, and the line says so.
        EXPECT_EQ(root->status_label()->text().toStdString().rfind(
                      "Connection: Paused - Last Refresh: ", 0),
                  0u);
        return console.lines();
    }
};

std::vector<std::string> lines_of(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::string csv_line(const std::vector<std::string>& fields) {
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        out += (i ? "," : "") + logger::csv_field(fields[i]);
    }
    return out;
}

TEST_F(recording_test, the_engine_over_the_recorded_day_gives_exactly_the_logged_rows) {
    prepare_store();
    run_session(SCANS);

    const std::string day = text_format::date(to_local(clk.now()));
    const auto logged = lines_of(app_paths::log_folder() / (day + ".csv"));
    ASSERT_GT(logged.size(), 1u);

    std::vector<std::string> replayed = {logged.front()};
    int pages = 0;
    int breakouts = 0;
    const auto store = scorecard::load_store(app_paths::week52_cache_file(), {});
    const auto ignored =
        scorecard::replay(app_paths::recordings_folder() / (day + ".tmrec"), store,
                          [&](const recording::page& page, const scan_outcome& outcome) {
                              ++pages;
                              breakouts += static_cast<int>(outcome.new_breakouts.size());
                              const std::string time = text_format::time_24h(to_local(page.time));
                              for (const auto& row : outcome.latest_rows) {
                                  replayed.push_back(csv_line(logger::row_fields(time, row)));
                              }
                          });
    EXPECT_EQ(ignored, 0u);
    EXPECT_EQ(pages, SCANS);
    EXPECT_GT(breakouts, 0) << "no breakout took part in the day";
    ASSERT_EQ(replayed.size(), logged.size());
    for (std::size_t i = 0; i < logged.size(); ++i) {
        ASSERT_EQ(replayed[i], logged[i]) << "line " << i + 1;
    }
}

TEST_F(recording_test, a_recording_that_cannot_be_written_costs_one_line_per_scan_and_no_scan) {
    app_paths::ensure_user_folders();
    test::write_file(app_paths::recordings_folder(), "a file where the folder belongs");
    const auto lines = run_session(3);
    int failures = 0;
    for (const auto& line : lines) {
        if (line.rfind("Recording save error: Cannot create the folder ", 0) == 0) {
            ++failures;
        }
    }
    EXPECT_EQ(failures, 3);
    const std::string day = text_format::date(to_local(clk.now()));
    // The daily log has its header and three scans of the Top 100.
    EXPECT_EQ(lines_of(app_paths::log_folder() / (day + ".csv")).size(), 1u + 3u * 100u);
}

#ifdef __unix__
// Today's file is checked through at the first append of the day, which for a file of hundreds
// of megabytes takes seconds. The fixture makes that check last as long as the test likes: the
// day file is a FIFO, whose reading waits for a writer. The window's scan must end meanwhile.
TEST_F(recording_test, checking_a_slow_day_file_holds_the_recorder_and_never_the_window) {
    app_paths::ensure_user_folders();
    const auto folder = app_paths::recordings_folder();
    std::filesystem::create_directories(folder);
    const auto file = folder / (text_format::date(to_local(clk.now())) + ".tmrec");
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // A write to a pipe its reader has closed must fail here, not end the test.
    std::signal(SIGPIPE, SIG_IGN);
    std::atomic<bool> released{false};
    std::atomic<bool> released_by_time_out{false};
    const auto release = [&] {
        if (!released.exchange(true)) {
            // Waits for the recorder to be reading, then ends its read with bytes that are no
            // recording.
            // The check may also give up on the FIFO before these bytes arrive (it cannot tell
            // its size), which leaves the write with a closed pipe: either way it has ended.
            const int fd = ::open(file.c_str(), O_WRONLY);
            if (fd >= 0) {
                const auto written = ::write(fd, "not a recording\n", 16);
                EXPECT_TRUE(written == 16 || (written < 0 && errno == EPIPE)) << written;
                ::close(fd);
            }
        }
    };
    // Should the window's thread be the one reading, only this lets the test go on. It waits
    // long enough that a scan slowed by a loaded machine is not taken for a held window.
    std::thread safety([&] {
        for (int i = 0; i < 400 && !released; ++i) {
            std::this_thread::sleep_for(100ms);
        }
        if (!released) {
            released_by_time_out = true;
            release();
        }
    });

    auto root = std::make_unique<main_window>();
    root->build(clk);
    root->cycle().toggle_refresh();
    root->start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !root->cycle().scanning(); }, 60000));
    EXPECT_FALSE(released_by_time_out) << "the window waited for the day file's check";
    EXPECT_TRUE(root->cycle().recording());
    // Auto refresh was turned off: the scan went through and the line says paused.
    EXPECT_EQ(
        root->status_label()->text().toStdString().rfind("Connection: Paused - Last Refresh", 0),
        0u);

    release();
    safety.join();
    EXPECT_TRUE(wait_for_scans(*root));
    root.reset();
    // The FIFO, which no recording reads as, is kept aside, and the day goes on in a file.
    auto aside = file;
    aside += ".unreadable";
    EXPECT_TRUE(std::filesystem::is_fifo(aside));
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
    recording::reader r(file);
    EXPECT_TRUE(r.next().has_value());
    EXPECT_FALSE(r.next().has_value());
}
#endif

}  // namespace
}  // namespace tickmere::dashboard

// The console sink: lines reach standard output whole and unchanged, or a capture as messages
// with their topic.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/console_log.h"

namespace tickmere::console_log {
namespace {

// Sends messages through write and checks where they end up. With no capture alive they go to
// standard output, one newline after each text, so an empty text still gives an empty line. While
// capture objects are alive the newest one takes every message, and when it is destroyed the one
// before it takes over again. The last test has four threads write into a single capture.
TEST(console_log, prints_each_text_as_one_flushed_line) {
    ::testing::internal::CaptureStdout();
    write(topic::history_saved, "History saved: 10:05:00");
    write(topic::week52_update, "");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "History saved: 10:05:00\n\n");
}

TEST(console_log, a_capture_takes_the_messages_and_the_innermost_one_wins) {
    ::testing::internal::CaptureStdout();
    {
        capture outer;
        write(topic::portal_status, "PSX Status: 200");
        {
            capture inner;
            write(topic::history_error, "History save error: disk full");
            EXPECT_EQ(
                inner.messages(),
                (std::vector<message>{{topic::history_error, "History save error: disk full"}}));
        }
        // inner is gone here, so outer receives again; its list shows both portal messages but not
        // the error that inner took.
        write(topic::portal_status, "PSX Status: 503");
        EXPECT_EQ(outer.texts(topic::portal_status),
                  (std::vector<std::string>{"PSX Status: 200", "PSX Status: 503"}));
        EXPECT_TRUE(outer.texts(topic::history_error).empty());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(console_log, lines_from_several_threads_arrive_whole) {
    capture c;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                write(topic::portal_status,
                      "thread " + std::to_string(t) + " line " + std::to_string(i));
            }
        });
    }
    for (auto& th : threads) {
        th.join();
    }
    const auto texts = c.texts(topic::portal_status);
    ASSERT_EQ(texts.size(), 800u);
    std::vector<int> next(4, 0);
    for (const std::string& line : texts) {
        // "thread " is seven characters, so index 7 holds the thread's digit, which works while
        // thread numbers stay below ten. Lines of different threads may interleave, but next[t]
        // demands that each thread's own lines come in the order 0, 1, 2 and so on.
        const int t = line[7] - '0';
        EXPECT_EQ(line, "thread " + std::to_string(t) + " line " + std::to_string(next[t]++));
    }
}

}  // namespace
}  // namespace tickmere::console_log

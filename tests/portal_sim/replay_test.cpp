/*
 * Checks the replay of a recorded session at three levels: the replay source with a clock the test
 * controls, the simulated portal serving over HTTP, and the binary's command line. The tests that
 * need a readable recording share one of four short pages, written afresh into a temporary folder.
 * Paced replay counts time from the first request, so a test takes that page before it moves the
 * clock.
 */
#include "portal_sim/replay.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "portal_sim/portal_sim.h"
#include "recording/recording_file.h"
#include "scanner/breakout_52week_company.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using tickmere::portal_sim::replay_source;
using steady = std::chrono::steady_clock;

// Four pages 30 seconds apart, the way a session records them.
fs::path four_pages(const fs::path& folder) {
    // The date set here has to match the file name returned below, as the recorder is given only
    // the folder.
    tickmere::local_fields f;
    f.year = 2025;
    f.month = 3;
    f.day = 10;
    f.hour = 10;
    const auto start = tickmere::from_local(f);
    tickmere::recording::recorder rec(folder, 20);
    for (int i = 0; i < 4; ++i) {
        // The pages are stamped 10:00:00, 10:00:30, 10:01:00 and 10:01:30.
        rec.append("page " + std::to_string(i), start + i * 30s);
    }
    return folder / "2025-03-10.tmrec";
}

#ifdef __unix__
#include <sys/wait.h>

// A speed that is no number, or no finite one, is a bad option (exit 2) like a negative one;
// before, NaN passed the "not below 0" check and inf paced every page at 0 s.
TEST(Replay, the_binary_refuses_a_speed_that_is_not_a_finite_number) {
    tickmere::test::temp_folder tmp;
    const fs::path file = four_pages(tmp.path());
    // 1e999 is written as an ordinary number but is too large for a double; -1 is the plain
    // negative case the others must be treated like.
    for (const char* speed : {"nan", "NaN", "-nan", "inf", "-inf", "infinity", "1e999", "-1"}) {
        // Port 0 would listen (timeout ends it with 124); each case must end at the command line.
        const std::string command = "timeout 10 " + std::string(TICKMERE_PORTAL_SIM) +
                                    " --port 0 --replay '" + file.string() + "' --speed " + speed +
                                    " 2>/dev/null";
        const int status = std::system(command.c_str());
        // The result of system is a wait status, and its exit code means something only if the
        // shell ended normally.
        ASSERT_TRUE(WIFEXITED(status)) << speed;
        EXPECT_EQ(WEXITSTATUS(status), 2) << speed;
    }
}
#endif

TEST(Replay, serves_the_pages_in_order_one_per_request_then_the_last_again) {
    tickmere::test::temp_folder tmp;
    // The clock stands still, so only speed 0, which does not pace, lets each request move on a
    // page.
    replay_source replay(four_pages(tmp.path()), 0, [] { return steady::time_point{}; });
    std::vector<std::string> served;
    for (int i = 0; i < 6; ++i) {
        served.push_back(replay.next_page());
    }
    EXPECT_EQ(served, (std::vector<std::string>{"page 0", "page 1", "page 2", "page 3", "page 3",
                                                "page 3"}));
    EXPECT_TRUE(replay.finished());
}

TEST(Replay, paces_the_pages_by_their_recorded_times_divided_by_the_speed) {
    struct pacing_case {
        double speed;
        steady::duration after_first_request;
        const char* page;
    };
    // At speed 2 the pages fall due 0, 15, 30 and 45 seconds after the first request.
    const pacing_case cases[] = {
        {2, 0s, "page 0"},  {2, 14999ms, "page 0"}, {2, 15s, "page 1"},   {2, 44s, "page 2"},
        {2, 45s, "page 3"}, {2, 1h, "page 3"},      {1, 29s, "page 0"},   {1, 60s, "page 2"},
        {30, 2s, "page 2"}, {0.5, 59s, "page 0"},   {0.5, 60s, "page 1"},
    };
    tickmere::test::temp_folder tmp;
    const fs::path file = four_pages(tmp.path());
    // Cases sit on both sides of a due time: at speed 2, page 1 is due at 15 s and 14,999 ms still
    // gives page 0. Speed 30 shrinks the gaps to 1 s, so 2 s gives page 2; speed 0.5 stretches
    // them to 60 s.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.speed) + " x, " +
                     std::to_string(std::chrono::duration<double>(c.after_first_request).count()) +
                     " s");
        steady::time_point now{};
        // The clock is captured by reference, so moving now below is seen by the source. Each case
        // gets a new source, because the first request fixes its starting time.
        replay_source replay(file, c.speed, [&] { return now; });
        EXPECT_EQ(replay.next_page(), "page 0");
        now += c.after_first_request;
        // The page follows from the time, not the number of requests: at speed 2 after 44 s this
        // second request gets page 2 and page 1 is skipped.
        EXPECT_EQ(replay.next_page(), c.page);
    }
}

TEST(Replay, the_simulated_portal_serves_a_recording_and_company_pages_from_its_store) {
    tickmere::test::temp_folder tmp;
    tickmere::test::write_file(tmp.path() / "52week_highs.json",
                               R"({"ZZQ": {"symbol": "ZZQ", "week_low": 101.25, )"
                               R"("week_high": 1234.5, "updated_at": "", "status": "OK"}})");
    tickmere::portal_sim::options o;
    o.symbols = 20;
    // Lets the requests below go without the handshake headers.
    o.require_token = false;
    o.replay_file = four_pages(tmp.path()).string();
    o.replay_store = (tmp.path() / "52week_highs.json").string();
    tickmere::portal_sim::server sim(o);
    sim.start();
    httplib::Client c(sim.base_url());
    for (int i = 0; i < 3; ++i) {
        const auto r = c.Get("/market-watch");
        ASSERT_TRUE(r);
        EXPECT_EQ(r->body, "page " + std::to_string(i));
    }
    const auto company = c.Get("/company/ZZQ");
    ASSERT_TRUE(company);
    ASSERT_EQ(company->status, 200);
    // The page is read with the scanner's own extraction, so it must have the form the scanner
    // understands and not merely contain the two prices.
    const auto range = tickmere::breakout_52week::extract_52_week_range(
        tickmere::breakout_52week::page_text(company->body));
    EXPECT_EQ(range, std::make_pair(101.25, 1234.5));
}

TEST(Replay, a_recording_it_cannot_read_stops_the_portal_from_starting) {
    tickmere::test::temp_folder tmp;
    tickmere::test::write_file(tmp.path() / "old.tmrec", "tickmere recording format 0 app 0.9\n");
    tickmere::portal_sim::options o;
    o.replay_file = (tmp.path() / "old.tmrec").string();
    // The constructor itself throws, so a portal with an unreadable recording never gets as far as
    // start().
    EXPECT_THROW(tickmere::portal_sim::server{o}, tickmere::recording::recording_error);
}

}  // namespace

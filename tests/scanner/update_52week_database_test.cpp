// The full 52-week update against the simulated portal over real HTTP, with the real store in a
// temp folder, a fixed clock and a sleeper that only records its pauses.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/text_format.h"
#include "portal_sim/portal_sim.h"
#include "scanner/breakout_52week_store.h"
#include "scanner/http_client.h"
#include "scanner/update_52week_database.h"
#include "support/test_support.h"

namespace tickmere::update_52week_database {
namespace {

using namespace std::chrono_literals;
using breakout_52week::json;
using breakout_52week::week52_map;
using breakout_52week::week52_record;
using portal_sim::server;

// Checks what a 52-week update prints, which company pages it asks for, how long it pauses and
// what it leaves in the store when pages succeed, fail, stall or show no range. A test publishes a
// market-watch listing, gives company paths a fixture or a fault, often seeds the store, runs the
// update, then compares console lines, requests and the reloaded store. The fixture shares one
// clock between the run and the pause callback, and only that callback moves it on, so the
// expected stamps are exact. Listings, faults and seeded records must be in place before the run
// starts.
struct listed {
    std::string symbol;
    long long volume;
};

// A market-watch page of the portal's shape: a heading row, then 11 cells per row with the
// symbol first and the volume last.
std::string market_watch_html(const std::vector<listed>& rows) {
    std::string p =
        "<html><body><table class=\"tbl\"><thead><tr><th>SYMBOL</th></tr></thead><tbody>";
    for (const listed& r : rows) {
        p += "<tr><td>" + r.symbol + "</td>";
        // Six filler cells after the symbol and four more below make up the 11 cells, which keeps
        // the volume in the last one.
        for (int i = 1; i <= 6; ++i) {
            p += "<td>0</td>";
        }
        p += "<td>10.00</td><td>0</td><td>1.00</td><td>" + std::to_string(r.volume) + "</td></tr>";
    }
    return p + "</tbody></table></body></html>";
}

// The text goes in as given, so a test can pass a range with either kind of dash, or words that
// hold no range at all.
std::string company_html(const std::string& range_text) {
    return "<html><body><div>52-WEEK RANGE ^</div><div>" + range_text + "</div></body></html>";
}

// The values are in the order of the record's fields; low comes before high, and the stamp before
// the status.
week52_record record(const std::string& symbol, double low, double high, const std::string& at,
                     const std::string& status) {
    return {symbol, low, high, at, status};
}

using test::console_capture;

// Each test gets its own portal, store folder, clock and list of pauses. A test changes the
// options before it runs the update, and sets the pause hook if something has to happen between
// two symbols.
class full_update : public ::testing::Test {
  protected:
    void SetUp() override {
        // The portal has to be running before its base URL is read for the environment variable on
        // the next line.
        sim.start();
        portal_env.emplace("TICKMERE_PORTAL_URL", sim.base_url());
        // Local time 14:05:09 with no fraction; the expected stamps and report times count from
        // here.
        time.set_local({2025, 1, 15, 14, 5, 9, 0});
        options.time_source = &time;
        options.request_timeout = 5s;
        // Never sleeps: records the pause and lets the fixed clock move on by it, with a hook
        // half way through for what another writer does meanwhile.
        options.sleep = [this](std::chrono::milliseconds d) {
            time.advance(d / 2);
            // The hook gets the number of pauses already recorded, because the push comes after
            // it: 0 for the pause after the first symbol, 1 for the next.
            if (on_pause) {
                on_pause(pauses.size());
            }
            // Taking the remainder rather than a second half makes the two steps add up to exactly
            // d, even when d is an odd number of milliseconds.
            time.advance(d - d / 2);
            pauses.push_back(d);
        };
    }
    void TearDown() override {
        portal_env.reset();
        sim.stop();
    }

    void list(const std::vector<listed>& rows) {
        sim.set_fixture("/market-watch", market_watch_html(rows));
    }

    // Returns the symbols in the order the portal recorded their requests, so a comparison checks
    // the update order as well as the set. The prefix is 9 characters long: "/company/PSO" gives
    // "PSO". Other paths, such as the market watch, are left out.
    std::vector<std::string> company_paths() const {
        std::vector<std::string> out;
        for (const auto& r : sim.requests()) {
            if (r.path.rfind("/company/", 0) == 0) {
                out.push_back(r.path.substr(9));
            }
        }
        return out;
    }

    test::temp_folder folder;
    server sim;
    // Optional because its value is known only once the portal has started, which is after the
    // fixture's members are constructed.
    std::optional<test::scoped_env> portal_env;
    // The options keep a pointer to this clock, so it has to live as long as any run that uses
    // them.
    clock time;
    update_options options;
    std::vector<std::chrono::milliseconds> pauses;
    // Left empty, a pause only moves the clock. When set, it runs with the clock half way through
    // the pause, so anything it stamps falls strictly between the symbols on either side.
    std::function<void(std::size_t)> on_pause;
};

// The exchange's page puts a status tag beside some symbols' links; the update asks for the
// symbol, never the symbol and its tag run together.
TEST_F(full_update, asks_for_the_link_text_of_tagged_symbols) {
    // The tag sits in the same cell as the link but outside it, so reading the whole cell's text
    // would join "NC" to "HASCOL".
    const auto row = [](const std::string& symbol, const std::string& beside, long long volume) {
        std::string r = "<tr><td>\n  <a class=\"tbl__symbol\" href=\"/company/" + symbol +
                        "\" data-title=\"" + symbol + " Limited\"><strong>" + symbol +
                        "</strong></a>\n" + beside + "</td>";
        for (int i = 1; i <= 6; ++i) {
            r += "<td>0</td>";
        }
        return r + "<td>10.00</td><td>0</td><td>1.00</td><td>" + std::to_string(volume) +
               "</td></tr>";
    };
    sim.set_fixture("/market-watch",
                    "<table class=\"tbl\"><thead><tr><th data-name=\"symbol\">SYMBOL</th></tr>"
                    "</thead><tbody>" +
                        row("HASCOL", "<div class=\"tag tag--skim tag--def\">NC</div>", 300) +
                        row("PSO", "<div class=\"tag tag--skim tag--def\">XD</div>", 200) +
                        row("MTL", "", 100) + "</tbody></table>");
    for (const char* symbol : {"HASCOL", "PSO", "MTL"}) {
        sim.set_fixture(std::string("/company/") + symbol, company_html("5.00 \u2014 9.00"));
    }
    {
        console_capture out;
        update_complete_database(options);
    }
    // The listing has PSO before MTL by volume, but the requests come in alphabetical order. A
    // symbol read together with its tag would show up here as a different path.
    EXPECT_EQ(company_paths(), (std::vector<std::string>{"HASCOL", "MTL", "PSO"}));
    const week52_map after = breakout_52week::load_cache();
    for (const char* symbol : {"HASCOL", "PSO", "MTL"}) {
        const auto stored = after.record(symbol);
        ASSERT_TRUE(stored) << symbol;
        EXPECT_EQ(stored->status, "OK") << symbol;
    }
    EXPECT_EQ(after.size(), 3u);
}

TEST_F(full_update, prints_the_report_and_merges_every_outcome) {
    // Volume order is not update order; "abc" and "ABC " are one symbol; blanks, NAN and None are
    // no symbols.
    list({{"ABD", 900},
          {"abc", 800},
          {"nan", 700},
          {"ABCD", 600},
          {"", 500},
          {"123", 400},
          {"ABC ", 300},
          {"None", 200},
          {"XYZ", 100}});
    // The thousands commas and the long dash have to be understood: the report below shows 1250.5
    // and 2100.0.
    sim.set_fixture("/company/123", company_html("1,250.50 \u2014 2,100.00"));
    // The first number is larger than the second on purpose. They are stored as low and high in
    // page order, without being swapped.
    sim.set_fixture("/company/ABC", company_html("64.60 - 32.01"));
    sim.set_fixture("/company/ABD", company_html("not shown"));
    server::fault gone;
    gone.what = server::fault::kind::status;
    gone.status = 503;
    // ABCD and XYZ fail in the same way but end differently: ABCD has a usable stored record to
    // fall back on, while XYZ's stored value is a plain string and gives an error.
    sim.set_fault("/company/ABCD", gone);
    sim.set_fault("/company/XYZ", gone);

    // The order of these four calls matters, since the test later checks that the merge keeps it.
    // 123 and ABD are left out, to show a new symbol being added and a failed one not being added.
    week52_map before;
    before.set(record("OLDSYM", 5, 6, "2024-06-01T08:00:00", "MANUAL"));
    before.set(record("ABCD", 10, 20, "2024-12-31T15:30:00.250000", "OK"));
    before.set("XYZ", json("hand-edited"));
    before.set(record("ABC", 1, 2, "2024-12-31T15:30:00", "MANUAL"));
    breakout_52week::save_cache(before);

    std::vector<std::string> lines;
    {
        console_capture out;
        update_complete_database(options);
        lines = out.lines();
    }
    const std::string rule(65, '=');
    const std::vector<std::string> expected = {
        "Downloading PSX Market Watch symbols...",
        "PSX Status: 200",
        "Market Watch rows received: 9",
        "Available columns: ['Symbol', 'Current', 'Change %', 'Volume', 'Rank']",
        "",
        rule,
        "PSX 52-WEEK DATABASE UPDATE",
        rule,
        "Total symbols: 5",
        "Force refresh: True",
        "Started at: 2025-01-15 14:05:09",
        rule,
        "",
        "[1/5] Updating 123...",
        "123: Low=1250.5 | High=2100.0 | Status=OK",
        "",
        "[2/5] Updating ABC...",
        "ABC: Low=64.6 | High=32.01 | Status=OK",
        "",
        "[3/5] Updating ABCD...",
        "ABCD: Low=10.0 | High=20.0 | Status=OLD CACHE",
        "",
        "[4/5] Updating ABD...",
        "ABD: Low=0.0 | High=0.0 | Status=RANGE NOT FOUND",
        "",
        "[5/5] Updating XYZ...",
        "XYZ: ERROR - the stored 52-week record of XYZ is not well-formed",
        "",
        rule,
        "52-WEEK DATABASE UPDATE COMPLETED",
        rule,
        "Symbols processed: 5",
        "Successful: 2",
        "Old cache used: 1",
        "Failed: 2",
        "Total records saved: 5",
        "Completed at: 2025-01-15 14:05:10",
        rule,
    };
    // The nine rows give five symbols. 123 and ABC succeed, ABCD falls back, and ABD and XYZ fail.
    // The store held four members and gains only 123, hence five records saved. Four pauses of 350
    // ms add 1.4 s to 14:05:09, which prints as 14:05:10.
    EXPECT_EQ(lines, expected);
    // Pauses come between symbols and not after the last, so five symbols make four.
    EXPECT_EQ(pauses, std::vector<std::chrono::milliseconds>(4, 350ms));
    // ABCD and XYZ appear once each, so a 503 answer is not asked for again.
    EXPECT_EQ(company_paths(), (std::vector<std::string>{"123", "ABC", "ABCD", "ABD", "XYZ"}));

    const week52_map after = breakout_52week::load_cache();
    std::vector<std::string> order;
    for (const auto& [symbol, value] : after) {
        order.push_back(symbol);
    }
    // Members already stored keep their places, even ABC, whose record was replaced; the new
    // symbol 123 goes to the end.
    EXPECT_EQ(order, (std::vector<std::string>{"OLDSYM", "ABCD", "XYZ", "ABC", "123"}));
    // A symbol that is no longer listed is left as it was; comparing the dumps covers its keys and
    // their order too.
    EXPECT_EQ(after.find("OLDSYM")->dump(), before.find("OLDSYM")->dump());
    EXPECT_EQ(*after.find("XYZ"), json("hand-edited"));
    const auto abcd = after.record("ABCD");
    EXPECT_EQ(abcd->status, "OLD CACHE");
    // The old stamp stays, so a record that fell back still tells when its numbers were obtained.
    EXPECT_EQ(abcd->updated_at, "2024-12-31T15:30:00.250000");
    EXPECT_EQ(abcd->week_high, 20.0);
    const auto abc = after.record("ABC");
    EXPECT_EQ(abc->status, "OK");
    EXPECT_EQ(abc->week_low, 64.6);
    // ABC is the second symbol, so its stamp is one 350 ms pause after the start. The first
    // symbol, 123, is stamped at the start itself, and a whole second is written without a
    // fraction.
    EXPECT_EQ(abc->updated_at, "2025-01-15T14:05:09.350000");
    EXPECT_EQ(after.record("123")->updated_at, "2025-01-15T14:05:09");
}

TEST_F(full_update, one_symbol_has_no_pause) {
    list({{"PAEL", 10}});
    sim.set_fixture("/company/PAEL", company_html("1 - 2"));
    console_capture out;
    update_complete_database(options);
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(breakout_52week::load_cache().record("PAEL")->week_high, 2.0);
}

TEST_F(full_update, every_download_failing_keeps_every_record_as_old_cache) {
    list({{"AAA", 3}, {"BBB", 2}, {"CCC", 1}});
    server::fault gone;
    gone.what = server::fault::kind::status;
    gone.status = 500;
    // Nearly all paths fail below, so the listing has to be obtainable without a token.
    sim.set_require_token(false);
    sim.set_fault("*", gone);
    sim.set_fault("/market-watch", {});  // the list itself still comes through
    week52_map before;
    for (const char* s : {"CCC", "AAA", "BBB"}) {
        before.set(record(s, 1, 2, "2024-01-01T00:00:00", "MANUAL"));
    }
    breakout_52week::save_cache(before);

    std::vector<std::string> lines;
    {
        console_capture out;
        update_complete_database(options);
        lines = out.lines();
    }
    // The report ends with four counts, the completion time and a rule; this range takes the four
    // counts and leaves out the last two lines.
    const std::vector<std::string> footer(lines.end() - 6, lines.end() - 2);
    EXPECT_EQ(footer, (std::vector<std::string>{"Successful: 0", "Old cache used: 3", "Failed: 0",
                                                "Total records saved: 3"}));
    const week52_map after = breakout_52week::load_cache();
    ASSERT_EQ(after.size(), 3u);
    for (const auto& [symbol, value] : before) {
        const auto r = after.record(symbol);
        EXPECT_EQ(r->status, "OLD CACHE") << symbol;
        EXPECT_EQ(r->updated_at, "2024-01-01T00:00:00") << symbol;
    }
}

TEST_F(full_update, merge_stores_each_result_under_its_listed_symbol) {
    // Hand-edited members whose own "symbol" field is missing or differs from the member name:
    // the fallback record still belongs to the member it came from.
    list({{"AAA", 2}, {"BBB", 1}});
    server::fault gone = server::fault::of_status(500);
    sim.set_fault("/company/AAA", gone);
    sim.set_fault("/company/BBB", gone);
    week52_map before;
    before.set("AAA", json::parse(R"({"week_low": 1.5, "week_high": 2.5,
                                       "updated_at": "2024-01-01T00:00:00", "status": "OK"})"));
    before.set("BBB", json::parse(R"({"symbol": "bbb", "week_low": 3.0, "week_high": 4.0,
                                       "updated_at": "2024-01-01T00:00:00", "status": "OK"})"));
    breakout_52week::save_cache(before);
    {
        console_capture out;
        update_complete_database(options);
    }
    const week52_map after = breakout_52week::load_cache();
    std::vector<std::string> order;
    for (const auto& [symbol, value] : after) {
        order.push_back(symbol);
    }
    // Had the merge gone by the record's own field, BBB's result would have been stored as a
    // separate "bbb" member.
    EXPECT_EQ(order, (std::vector<std::string>{"AAA", "BBB"}));
    for (const char* symbol : {"AAA", "BBB"}) {
        const auto r = after.record(symbol);
        ASSERT_TRUE(r) << symbol;
        EXPECT_EQ(r->status, "OLD CACHE") << symbol;
        EXPECT_EQ(r->updated_at, "2024-01-01T00:00:00") << symbol;
    }
    EXPECT_EQ(after.record("BBB")->week_high, 4.0);
}

TEST_F(full_update, unreadable_store_is_reported_by_each_read_of_the_run_only) {
    list({{"AAA", 1}});
    sim.set_fault("/company/AAA", server::fault::of_status(500));
    // An array cut off after its first element, so parsing fails rather than giving an empty
    // store.
    test::write_file(app_paths::week52_cache_file(), "[1,");
    std::vector<std::string> lines;
    {
        console_capture out;
        update_complete_database(options);
        lines = out.lines();
    }
    // The run's first read and the lookup's read each report it; the final merge adds no line
    // of its own, only that it kept the unreadable file before saving over it.
    const std::string file = app_paths::week52_cache_file().string();
    for (std::string& l : lines) {
        // The parser's message and the ending of the kept file's name are not fixed text, so both
        // kinds of line are reduced to a marker before the comparison.
        if (l.rfind("52-week cache loading error: ", 0) == 0) {
            l = "LOAD ERROR";
        } else if (l.rfind(file + " could not be read; it was kept as " + file + ".unreadable-",
                           0) == 0) {
            l = "KEPT";
        }
    }
    const std::string rule(65, '=');
    const auto started = std::find(lines.begin(), lines.end(), "Started at: 2025-01-15 14:05:09");
    // This must stop the test when the line is missing, because the next check steps one past the
    // iterator.
    ASSERT_NE(started, lines.end()) << ::testing::PrintToString(lines);
    // With nothing readable to fall back on, the failed download counts as failed and not as old
    // cache. A single symbol has no pause, so the completion time equals the start time.
    EXPECT_EQ(std::vector<std::string>(started + 1, lines.end()),
              (std::vector<std::string>{
                  rule, "LOAD ERROR", "", "[1/1] Updating AAA...", "LOAD ERROR",
                  "AAA: Low=0.0 | High=0.0 | Status=NETWORK ERROR: HTTP 500 Internal Server "
                  "Error for url: " +
                      sim.base_url() + "/company/AAA",
                  "KEPT", "", rule, "52-WEEK DATABASE UPDATE COMPLETED", rule,
                  "Symbols processed: 1", "Successful: 0", "Old cache used: 0", "Failed: 1",
                  "Total records saved: 0", "Completed at: 2025-01-15 14:05:09", rule}));
    // The run's save replaces the unreadable file; the failed lookup adds nothing.
    EXPECT_EQ(test::read_file(app_paths::week52_cache_file()), "{}");
}

TEST_F(full_update, no_symbols_or_no_market_watch_leaves_the_store_alone) {
    week52_map before;
    before.set(record("PAEL", 1, 2, "2024-01-01T00:00:00", "OK"));
    breakout_52week::save_cache(before);
    // The raw bytes are kept, so the last check would notice even a rewrite that changed only the
    // formatting.
    const std::string bytes = test::read_file(app_paths::week52_cache_file());

    {
        // The table has its heading but no rows: the run reports this and returns normally, unlike
        // the failed download below, which throws.
        list({});
        console_capture out;
        update_complete_database(options);
        const std::vector<std::string> lines = out.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), "Downloading PSX Market Watch symbols...");
        EXPECT_EQ(std::vector<std::string>(lines.end() - 2, lines.end()),
                  (std::vector<std::string>{"ERROR: Market Watch returned no data.",
                                            "No symbols were available."}));
    }
    {
        server::fault down;
        down.what = server::fault::kind::status;
        down.status = 503;
        // The fault covers the listing too, so the error leaves the update after its first line,
        // before any company page is asked for.
        sim.set_fault("*", down);
        console_capture out;
        EXPECT_THROW(update_complete_database(options), http_client::http_error);
        EXPECT_EQ(out.lines(),
                  (std::vector<std::string>{"Downloading PSX Market Watch symbols..."}));
    }
    EXPECT_TRUE(company_paths().empty());
    EXPECT_EQ(test::read_file(app_paths::week52_cache_file()), bytes);
}

TEST_F(full_update, takes_the_thousand_highest_volumes) {
    std::vector<listed> rows;
    for (int i = 0; i < 1200; ++i) {
        // Volumes fall by one per row, so the cut after 1,000 keeps i = 0 to 999, which is S10000
        // to S10999. Starting at 10000 gives all names five digits, so volume order and text order
        // agree and the ends are the same in either.
        rows.push_back({"S" + std::to_string(10000 + i), 100000 - i});
    }
    list(rows);
    console_capture out;
    // This call takes no options; it reaches the simulated portal through the environment variable
    // set in SetUp.
    const std::vector<std::string> symbols = extract_symbols_from_market_watch();
    ASSERT_EQ(symbols.size(), 1000u);
    EXPECT_EQ(symbols.front(), "S10000");
    EXPECT_EQ(symbols.back(), "S10999");
}

TEST_F(full_update, stop_request_ends_the_run_after_the_current_symbol) {
    list({{"AAA", 3}, {"BBB", 2}, {"CCC", 1}});
    sim.set_fixture("/company/AAA", company_html("1 - 2"));
    std::atomic<bool> stop{false};
    options.stop = &stop;
    // The flag goes up during the pause after AAA, so the run has to look at it again before it
    // asks for BBB.
    on_pause = [&](std::size_t) { stop = true; };
    std::vector<std::string> lines;
    {
        console_capture out;
        update_complete_database(options);
        lines = out.lines();
    }
    EXPECT_EQ(company_paths(), std::vector<std::string>{"AAA"});
    EXPECT_EQ(pauses.size(), 1u);
    // A stopped run still prints its closing report and saves what it has, counting only the
    // symbols it finished.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Symbols processed: 1"), lines.end());
    EXPECT_EQ(breakout_52week::load_cache().record("AAA")->status, "OK");
}

TEST_F(full_update, an_abandon_gives_up_the_page_in_flight_and_keeps_its_stored_record) {
    list({{"AAA", 3}, {"BBB", 2}, {"CCC", 1}});
    sim.set_fixture("/company/AAA", company_html("1 - 2"));
    // BBB's page never comes; the application closes while the run waits for it.
    sim.set_fault("/company/BBB", server::fault::stall_for(20s));
    breakout_52week::week52_map before;
    before.set(record("BBB", 7, 9, "2024-12-31T15:30:00", "OK"));
    breakout_52week::save_cache(before);
    std::atomic<bool> abandon{false};
    options.abandon = &abandon;
    // Longer than the 20 s stall, so the request's own timeout cannot be what ends the wait for
    // BBB.
    options.request_timeout = 30s;
    std::thread closer([&] {
        // The second company request is BBB's. Waiting until the portal has recorded it makes sure
        // the flag goes up while that page is in flight, and not during AAA or the pause.
        while (company_paths().size() < 2) {
            std::this_thread::sleep_for(5ms);
        }
        abandon = true;
    });
    std::vector<std::string> lines;
    {
        console_capture out;
        update_complete_database(options);
        lines = out.texts(console_log::topic::week52_update);
    }
    // The thread uses the portal and the local flag, and destroying a thread that is still
    // joinable would end the process.
    closer.join();
    EXPECT_EQ(company_paths(), (std::vector<std::string>{"AAA", "BBB"}));
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Symbols processed: 1"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "52-WEEK DATABASE UPDATE COMPLETED"),
              lines.end());
    // The page given up gets no result line and is not in the processed count, which stays at 1
    // for AAA.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("BBB:", 0) == 0; }),
              0);
    const auto saved = breakout_52week::load_cache();
    EXPECT_EQ(saved.record("AAA")->status, "OK");
    ASSERT_TRUE(saved.record("BBB"));
    // Giving up is not treated as a failed download, which would have turned this status into "OLD
    // CACHE".
    EXPECT_EQ(saved.record("BBB")->status, "OK");
    EXPECT_EQ(saved.record("BBB")->week_high, 9.0);
    sim.clear_faults();
}

TEST_F(full_update, entries_saved_during_the_run_survive_the_final_merge) {
    list({{"AAA", 3}, {"BBB", 2}, {"CCC", 1}});
    for (const char* s : {"AAA", "BBB", "CCC"}) {
        sim.set_fixture(std::string("/company/") + s, company_html("10 - 20"));
    }
    week52_map before;
    before.set(record("OLD", 1, 2, "2024-01-01T00:00:00", "OK"));
    before.set(record("AAA", 1, 2, "2024-01-01T00:00:00", "OK"));
    breakout_52week::save_cache(before);

    // The window keeps its own copy of the store from before the run and, as a manual entry does,
    // saves that whole copy with the new entry in it.
    week52_map window = before;
    // Each call overwrites the file with the window's copy, dropping whatever the run saved in the
    // meantime. The stamp is the clock's time half way through the pause.
    const auto manual_entry = [&](const std::string& symbol) {
        window.set(record(symbol, 50, 60, text_format::iso(time.now()), "MANUAL"));
        breakout_52week::save_cache(window);
    };
    // Pause 0 lies between AAA and BBB, and pause 1 between BBB and CCC.
    on_pause = [&](std::size_t pause) {
        if (pause == 0) {
            manual_entry("AAA");  // after AAA's download: the user's entry is the newer
            manual_entry("ZZZ");  // a symbol that is not listed today
        } else {
            manual_entry("CCC");  // before CCC's download: the download is the newer
        }
    };
    {
        console_capture out;
        update_complete_database(options);
    }

    const week52_map after = breakout_52week::load_cache();
    // AAA's entry was written after its download, so it wins; CCC's was written before its
    // download, so there the download wins.
    EXPECT_EQ(after.record("AAA")->status, "MANUAL");
    EXPECT_EQ(after.record("ZZZ")->status, "MANUAL");
    EXPECT_EQ(after.record("OLD")->status, "OK");
    // BBB's good download was wiped from the file by the window's copy; the merge restores it.
    ASSERT_TRUE(after.record("BBB"));
    EXPECT_EQ(after.record("BBB")->status, "OK");
    EXPECT_EQ(after.record("CCC")->status, "OK");
    EXPECT_EQ(after.record("CCC")->week_high, 20.0);
    // OLD, AAA, ZZZ, BBB and CCC: nothing is lost from either writer, and nothing is stored twice.
    EXPECT_EQ(after.size(), 5u);
}

// Who wrote last is decided by the order of writes, not by the stamps: a stored record stamped
// later than the run (a clock that was ahead, the hour repeated in autumn, a hand edit) is
// still replaced by the run's good download.
TEST_F(full_update, a_good_download_replaces_a_record_stamped_after_the_run) {
    // Half an hour after the run's start, one microsecond after it, and far in the future.
    const char* stamps[] = {"2025-01-15T14:35:09", "2025-01-15T14:05:09.000001",
                            "2999-12-31T23:59:59"};
    for (const char* stamp : stamps) {
        // A fresh folder for each stamp, so no round starts from the store that the round before
        // it left.
        test::temp_folder own_folder;
        list({{"AAA", 1}});
        sim.set_fixture("/company/AAA", company_html("10 - 20"));
        week52_map before;
        before.set(record("AAA", 1, 2, stamp, "OK"));
        breakout_52week::save_cache(before);
        std::vector<std::string> lines;
        {
            console_capture out;
            update_complete_database(options);
            lines = out.lines();
        }
        EXPECT_NE(std::find(lines.begin(), lines.end(), "AAA: Low=10.0 | High=20.0 | Status=OK"),
                  lines.end())
            << stamp;
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Successful: 1"), lines.end()) << stamp;
        const auto after = breakout_52week::load_cache().record("AAA");
        ASSERT_TRUE(after) << stamp;
        EXPECT_EQ(after->week_low, 10.0) << stamp;
        EXPECT_EQ(after->week_high, 20.0) << stamp;
        EXPECT_EQ(after->status, "OK") << stamp;
        // The stamp moves back to the run's own time, although the record it replaces carried a
        // later one.
        EXPECT_EQ(after->updated_at, "2025-01-15T14:05:09") << stamp;
    }
}

// A record kept because its download failed stays exactly as stored: its own member order and
// keys the system does not use; only its status becomes "OLD CACHE".
TEST_F(full_update, an_old_cache_member_keeps_its_keys_and_order_with_only_the_status_replaced) {
    list({{"AAA", 2}, {"BBB", 1}});
    sim.set_fault("/company/AAA", server::fault::of_status(500));
    sim.set_fault("/company/BBB", server::fault::of_status(500));
    // The stored member and the expected one come from the same text, so their dumps can differ
    // only in the status. The whole number 1 for the low also has to stay 1 and not become 1.0.
    const auto member = [](const char* status) {
        return breakout_52week::json::parse(std::string(R"({"updated_at": "2024-01-01T00:00:00",
            "week_high": 2.5, "note": "kept by hand", "week_low": 1, "status": ")") +
                                            status + R"(", "symbol": "AAA"})");
    };
    week52_map before;
    before.set("AAA", member("MANUAL"));
    // Without a status of its own, the member gains one at its end.
    before.set("BBB", breakout_52week::json::parse(R"({"week_low": 3, "week_high": 4})"));
    breakout_52week::save_cache(before);
    {
        console_capture out;
        update_complete_database(options);
    }
    const week52_map after = breakout_52week::load_cache();
    ASSERT_NE(after.find("AAA"), nullptr);
    EXPECT_EQ(after.find("AAA")->dump(), member("OLD CACHE").dump());
    ASSERT_NE(after.find("BBB"), nullptr);
    // The fallback adds no symbol or stamp that the member lacked, only the status.
    EXPECT_EQ(after.find("BBB")->dump(), R"({"week_low":3,"week_high":4,"status":"OLD CACHE"})");
}

}  // namespace
}  // namespace tickmere::update_52week_database

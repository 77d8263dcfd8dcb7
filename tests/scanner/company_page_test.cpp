// The company-page reader against the simulated portal over real HTTP, with the real store in a
// temp folder.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/text_format.h"
#include "portal_sim/portal_sim.h"
#include "scanner/breakout_52week_company.h"
#include "scanner/breakout_52week_store.h"
#include "support/test_support.h"

namespace tickmere::breakout_52week {
namespace {

using namespace std::chrono_literals;
using portal_sim::hostile_pages;
using portal_sim::server;

// ---- the range in a page's text -------------------------------------------------------------

struct extract_case {
    const char* name;
    std::string text;
    double low;
    double high;
};

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += s;
    }
    return out;
}

TEST(extract_52_week_range, finds_the_first_valid_range) {
    const std::string nbsp = "\u00A0";
    const std::vector<extract_case> cases = {
        {"em dash", "52-WEEK RANGE 32.01 \u2014 64.60", 32.01, 64.6},
        {"commas", "52 Week Range 1,250.50 - 2,100.00", 1250.5, 2100.0},
        {"en dash and lower case", "52-week range 5 \u2013 7.25", 5.0, 7.25},
        {"minus sign", "52 WEEK RANGE 3.5\u22124", 3.5, 4.0},
        {"zero range is no range", "52-Week Range 0.00 - 0.00", 0.0, 0.0},
        {"reversed range kept as read", "52 WEEK RANGE 64.60 - 32.01", 64.6, 32.01},
        {"no-break spaces are white space",
         "52" + nbsp + "WEEK" + nbsp + "RANGE" + nbsp + "7.5" + nbsp + "-" + nbsp + "8.5", 7.5,
         8.5},
        {"newlines inside the gap", "52 WEEK RANGE\n\n<low>\n10 -\n20", 10.0, 20.0},
        {"words alone, second pattern", "52-WEEK HIGH/LOW: 10.00 - 20.00", 10.0, 20.0},
        {"gap of exactly 150", "52 WEEK RANGE" + std::string(150, 'x') + "1 - 2", 1.0, 2.0},
        {"gap of 151 is out of reach", "52 WEEK RANGE" + std::string(151, 'x') + "1 - 2", 0.0, 0.0},
        // The gap counts characters, not bytes: 150 two-byte letters are still within reach.
        {"gap counted in code points", "52 WEEK RANGE" + repeat("\u00E9", 150) + "1 - 2", 1.0, 2.0},
        {"far occurrence then a near one",
         "52 WEEK RANGE" + std::string(200, ' ') + "1 - 2 ... 52 WEEK RANGE 3 - 4", 3.0, 4.0},
        // The first pattern's earliest match is a zero pair; the second finds an earlier range.
        {"second pattern after an invalid first", "52 WEEK: 3 - 4 then 52 WEEK RANGE 0 - 0", 3.0,
         4.0},
        {"invalid UTF-8 is repaired", "52 WEEK RANGE \xFF\xFE 3 - 4\xC3", 3.0, 4.0},
        {"no words", "RANGE 1 - 2", 0.0, 0.0},
        {"empty", "", 0.0, 0.0},
    };
    for (const extract_case& c : cases) {
        const auto [low, high] = extract_52_week_range(c.text);
        EXPECT_EQ(low, c.low) << c.name;
        EXPECT_EQ(high, c.high) << c.name;
    }
}

TEST(page_text, leaves_out_scripts_styles_templates_and_comments) {
    const std::string html =
        "<html><head><title> Quote </title><style>.a{width:52px} /* 52 WEEK RANGE 1 - 2 */</style>"
        "<script>var r = '52 WEEK RANGE 3 - 4';</script></head><body>"
        "<!-- 52 WEEK RANGE 5 - 6 --><template><p>52 WEEK RANGE 7 - 8</p></template>"
        "<div>&nbsp; Hello&nbsp;</div>\n  <p>A<b>B</b> C &amp; D</p><div>   </div>"
        "<p>52-WEEK RANGE <span>^</span></p><p>9.50 &mdash; 10.25</p></body></html>";
    const std::string text = page_text(html);
    EXPECT_EQ(text, "Quote Hello A B C & D 52-WEEK RANGE ^ 9.50 \u2014 10.25");
    const auto [low, high] = extract_52_week_range(text);
    EXPECT_EQ(low, 9.5);
    EXPECT_EQ(high, 10.25);
}

// gumbo decodes a reference past the last code point to a byte that is not UTF-8; the text must
// stay valid UTF-8.
TEST(page_text, a_reference_past_the_last_code_point_reads_as_the_replacement_character) {
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* html;
        std::string text;
    } cases[] = {
        {"&#2399999999", replacement},
        {"<p>52 WEEK RANGE &#2399999999; 1.5 - 2.5</p>",
         "52 WEEK RANGE " + replacement + " 1.5 - 2.5"},
        {"<p>&#1114112;x</p>", replacement + "x"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_text(c.html), c.text) << c.html;
    }
}

TEST(encode_path_segment, keeps_only_unreserved_bytes) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"PAEL", "PAEL"},
        {"A-B_C~9", "A-B_C~9"},
        {"../MARKET-WATCH", "%2E%2E%2FMARKET-WATCH"},
        {"A/B?X#Y", "A%2FB%3FX%23Y"},
        {"A B%", "A%20B%25"},
        {"\u00C9", "%C3%89"},
    };
    for (const auto& [symbol, encoded] : cases) {
        EXPECT_EQ(encode_path_segment(symbol), encoded) << symbol;
    }
}

// ---- downloads --------------------------------------------------------------------------------

std::string company_html(const std::string& range_text) {
    return "<html><body><div class=\"stats\"><div>CIRCUIT BREAKER</div><div>90.00 \u2014 110.00"
           "</div><div>DAY RANGE</div><div>99.00 \u2014 101.00</div><div>52-WEEK RANGE "
           "^</div><div>" +
           range_text + "</div></div></body></html>";
}

class company_page : public ::testing::Test {
  protected:
    void SetUp() override {
        portal_sim::options o;
        o.symbols = 20;
        sim = std::make_unique<server>(o);
        sim->start();
        options.base_url = sim->base_url();
        options.time_source = &time;
        options.timeout = 5s;
        time.set_local({2025, 1, 15, 10, 23, 45, 0});
    }
    void TearDown() override { sim->stop(); }

    std::vector<std::string> company_targets() const {
        std::vector<std::string> out;
        for (const auto& r : sim->requests()) {
            if (r.path.rfind("/company/", 0) == 0) {
                out.push_back(r.target);
            }
        }
        return out;
    }

    test::temp_folder folder;
    std::unique_ptr<server> sim;
    clock time;
    fetch_options options;
    http_client::session session;
};

TEST_F(company_page, reads_the_range_of_a_full_portal_page) {
    // The simulated page carries numbers in its styles and scripts and shows the circuit breaker
    // and the day range before the 52-week range.
    const std::string symbol = sim->model().symbols().front();
    const week52_record r =
        fetch_52_week_range(" " + text_format::upper(symbol) + " ", session, options);
    EXPECT_EQ(r.status, "OK");
    EXPECT_EQ(r.symbol, symbol);
    EXPECT_EQ(r.week_low, sim->model().week_low(symbol));
    EXPECT_EQ(r.week_high, sim->model().week_high(symbol));
    EXPECT_EQ(r.updated_at, "2025-01-15T10:23:45");

    const auto requests = sim->requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].target, "/company/" + symbol);
    const auto ua = requests[0].headers.find("User-Agent");
    ASSERT_NE(ua, requests[0].headers.end());
    EXPECT_EQ(ua->second, COMPANY_USER_AGENT);
}

// The page that once crashed the full update, on a stack as small as Windows' main thread.
TEST_F(company_page, a_page_nested_past_the_bound_is_a_parser_error_on_a_one_megabyte_stack) {
    for (const auto& page : hostile_pages()) {
        if (page.path.rfind("/company/", 0) == 0) {
            sim->set_fixture(page.path, page.body);
        }
    }
    week52_record r;
    test::run_with_stack(std::size_t{1} << 20,
                         [&] { r = fetch_52_week_range("OKSYM", session, options); });
    EXPECT_EQ(r.status, "PARSER ERROR: Page nested too deeply");
    EXPECT_EQ(r.week_high, 0.0);
}

TEST_F(company_page, every_failure_becomes_a_status_with_zero_values) {
    sim->set_fixture("/company/PAEL", company_html("32.01 \u2014 64.60"));
    sim->set_fixture("/company/NORANGE", company_html("N/A"));
    sim->set_fixture("/company/ZERO", company_html("0.00 - 0.00"));
    server::fault stall;
    stall.what = server::fault::kind::stall;
    stall.delay = 3s;
    sim->set_fault("/company/SLOW", stall);
    options.timeout = 200ms;

    struct status_case {
        std::string symbol;
        std::string status_prefix;
        bool exact;
    };
    const std::vector<status_case> cases = {
        {"  pael ", "OK", true},
        {"NORANGE", "RANGE NOT FOUND", true},
        {"ZERO", "RANGE NOT FOUND", true},
        {"SLOW", "TIMEOUT", true},
        // The portal answers an unknown company with 500; the text names the code.
        {"UNKNOWN1", "NETWORK ERROR: ", false},
    };
    for (const status_case& c : cases) {
        const week52_record r = fetch_52_week_range(c.symbol, session, options);
        if (c.exact) {
            EXPECT_EQ(r.status, c.status_prefix) << c.symbol;
        } else {
            EXPECT_EQ(r.status.rfind(c.status_prefix, 0), 0u) << r.status;
            EXPECT_NE(r.status.find("500"), std::string::npos) << r.status;
        }
        EXPECT_EQ(r.updated_at, "2025-01-15T10:23:45") << c.symbol;
        if (r.status != "OK") {
            EXPECT_EQ(r.week_low, 0.0) << c.symbol;
            EXPECT_EQ(r.week_high, 0.0) << c.symbol;
        } else {
            EXPECT_EQ(r.symbol, "PAEL");
            EXPECT_EQ(r.week_low, 32.01);
            EXPECT_EQ(r.week_high, 64.6);
        }
    }
    EXPECT_EQ(company_targets().size(), cases.size());
}

TEST_F(company_page, empty_symbol_sends_nothing) {
    const week52_record r = fetch_52_week_range(" \t\u00A0", session, options);
    EXPECT_EQ(r.status, "INVALID SYMBOL");
    EXPECT_EQ(r.symbol, "");
    EXPECT_EQ(r.week_high, 0.0);
    EXPECT_TRUE(sim->requests().empty());
}

TEST_F(company_page, unreachable_portal_is_a_network_error) {
    options.base_url = "http://127.0.0.1:1";  // nothing listens there
    const week52_record r = fetch_52_week_range("PAEL", session, options);
    EXPECT_EQ(r.status.rfind("NETWORK ERROR: ", 0), 0u) << r.status;
    EXPECT_GT(r.status.size(), std::string("NETWORK ERROR: ").size());
}

TEST_F(company_page, symbol_reaches_the_portal_as_one_segment) {
    for (const std::string symbol : {"../market-watch", "A/B?x", "x#frag", "..", "%2e"}) {
        const week52_record r = fetch_52_week_range(symbol, session, options);
        EXPECT_EQ(r.status.rfind("NETWORK ERROR: ", 0), 0u) << symbol << ": " << r.status;
    }
    const std::vector<std::string> expected = {"/company/%2E%2E%2FMARKET-WATCH",
                                               "/company/A%2FB%3FX", "/company/X%23FRAG",
                                               "/company/%2E%2E", "/company/%252E"};
    EXPECT_EQ(company_targets(), expected);
    EXPECT_EQ(sim->requests().size(), expected.size());  // nothing went anywhere else
}

TEST_F(company_page, client_sends_a_path_as_is_when_asked) {
    // The encoding above already leaves no dot segment; this keeps any libcurl from resolving one.
    http_client::request_options request;
    request.path_as_is = true;
    EXPECT_THROW(session.get(sim->base_url() + "/company/../market-watch", request),
                 http_client::http_error);
    ASSERT_EQ(sim->requests().size(), 1u);
    EXPECT_EQ(sim->requests()[0].target, "/company/../market-watch");
}

// ---- the store policy -------------------------------------------------------------------------

week52_record record(const std::string& symbol, double low, double high, const std::string& at,
                     const std::string& status) {
    return {symbol, low, high, at, status};
}

TEST_F(company_page, good_download_replaces_the_stored_record_in_place) {
    sim->set_fixture("/company/PAEL", company_html("32.01 \u2014 64.60"));
    week52_map before;
    before.set(record("PAEL", 1, 2, "2024-12-01T09:00:00", "MANUAL"));
    before.set(record("OGDC", 100, 200, "2024-12-01T09:00:00", "OK"));
    save_cache(before);

    const week52_record r = get_52_week_range("pael", session, options);
    EXPECT_EQ(r.status, "OK");

    const week52_map after = load_cache();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after.members()[0].first, "PAEL");
    const auto stored = after.record("PAEL");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->week_low, 32.01);
    EXPECT_EQ(stored->week_high, 64.6);
    EXPECT_EQ(stored->status, "OK");
    EXPECT_EQ(stored->updated_at, "2025-01-15T10:23:45");
    EXPECT_EQ(after.members()[1].second, before.members()[1].second);
}

TEST_F(company_page, failed_download_returns_the_stored_record_and_leaves_the_file) {
    sim->set_fixture("/company/NORANGE", company_html("--"));
    week52_map before;
    before.set(record("PAEL", 30, 60, "2024-12-01T09:00:00.5", "MANUAL"));
    before.set(record("ZERO", 0, 0, "2024-12-01T09:00:00", "OK"));
    save_cache(before);
    const std::string bytes = test::read_file(app_paths::week52_cache_file());

    // Unknown to the portal (500) with a stored record: the stored values, marked OLD CACHE.
    const week52_record old = get_52_week_range("PAEL", session, options);
    EXPECT_EQ(old.status, "OLD CACHE");
    EXPECT_EQ(old.week_low, 30.0);
    EXPECT_EQ(old.week_high, 60.0);
    EXPECT_EQ(old.updated_at, "2024-12-01T09:00:00.5");

    // A stored record without a usable high is no fallback; neither is a missing one.
    EXPECT_EQ(get_52_week_range("ZERO", session, options).status.rfind("NETWORK ERROR", 0), 0u);
    EXPECT_EQ(get_52_week_range("NORANGE", session, options).status, "RANGE NOT FOUND");

    EXPECT_EQ(company_targets().size(), 3u);  // every call downloads
    EXPECT_EQ(test::read_file(app_paths::week52_cache_file()), bytes);
}

TEST_F(company_page, unreadable_store_is_reported_once_per_lookup) {
    sim->set_fixture("/company/PAEL", company_html("32.01 - 64.60"));
    test::write_file(app_paths::week52_cache_file(), "{\"CUT\": {");
    std::string out;
    week52_record r;
    {
        const test::console_capture console;
        r = get_52_week_range("PAEL", session, options);
        out = console.text();
    }
    EXPECT_EQ(r.status, "OK");
    // The lookup reads the store once; the save keeps the unreadable file aside, then replaces it.
    const auto first_end = out.find('\n');
    EXPECT_EQ(out.rfind("52-week cache loading error: ", 0), 0u) << out;
    const std::string kept_line = out.substr(first_end + 1);
    const std::string file = app_paths::week52_cache_file().string();
    EXPECT_EQ(
        kept_line.rfind(file + " could not be read; it was kept as " + file + ".unreadable-", 0),
        0u)
        << out;
    EXPECT_EQ(kept_line.find('\n'), kept_line.size() - 1) << out;
    const week52_map after = load_cache();
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after.record("PAEL")->week_high, 64.6);
}

TEST_F(company_page, malformed_stored_member_fails_the_lookup_only_when_needed) {
    sim->set_fixture("/company/GOOD", company_html("1 - 2"));
    week52_map before;
    before.set("BAD", json("not a record"));
    before.set("GOOD", json::array());
    save_cache(before);
    EXPECT_THROW(get_52_week_range("BAD", session, options), std::runtime_error);
    // A good download simply replaces the malformed member.
    EXPECT_EQ(get_52_week_range("GOOD", session, options).status, "OK");
    EXPECT_EQ(load_cache().record("GOOD")->week_high, 2.0);
}

TEST_F(company_page, download_runs_outside_the_store_lock) {
    // The page the portal gives depends on whether the entry below could be saved while the
    // request was waiting: only then does it carry a range.
    sim->set_fixture("/company/PAEL", company_html("--"));
    server::fault stall;
    stall.what = server::fault::kind::stall;
    stall.delay = 1500ms;
    sim->set_fault("/company/PAEL", stall);

    std::thread window([&] {
        while (company_targets().empty()) {
            std::this_thread::sleep_for(5ms);
        }
        {
            // A manual entry typed after the download began.
            auto lock = lock_store();
            week52_map map = load_cache();
            map.set(record("PAEL", 50, 100, "2025-01-15T10:23:46", "MANUAL"));
            map.set(record("OGDC", 1, 2, "2025-01-15T10:23:46", "MANUAL"));
            save_cache_locked(map, lock);
        }
        sim->set_fixture("/company/PAEL", company_html("32.01 - 64.60"));
    });
    const week52_record r = get_52_week_range("PAEL", session, options);
    window.join();

    EXPECT_EQ(r.status, "OK");
    EXPECT_EQ(r.week_high, 64.6);
    // The entry, newer than the download, is neither overwritten nor dropped.
    const week52_map after = load_cache();
    EXPECT_EQ(after.record("PAEL")->status, "MANUAL");
    EXPECT_EQ(after.record("OGDC")->status, "MANUAL");
}

}  // namespace
}  // namespace tickmere::breakout_52week

#include "scanner/http_client.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/text_format.h"
#include "portal_sim/portal_sim.h"
#include "support/test_support.h"
#include "support/tls_portal.h"

namespace tickmere::http_client {
namespace {

using namespace std::chrono_literals;
using portal_sim::server;
using fault_kind = server::fault::kind;

// ---- charsets -----------------------------------------------------------------------------

TEST(charset_of, reads_the_parameter_whatever_its_case_quotes_or_position) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"text/html; charset=utf-8", "utf-8"},
        {"text/html;charset=\"ISO-8859-1\"", "ISO-8859-1"},
        {"text/html; foo=bar; CHARSET = windows-1252 ", ""},  // no blanks allowed around "="
        {"text/html; foo=bar; Charset=windows-1252 ", "windows-1252"},
        {"text/html", ""},
        {"", ""},
    };
    for (const auto& [type, expected] : cases) {
        EXPECT_EQ(charset_of(type), expected) << type;
    }
}

TEST(shown_url, drops_a_user_name_and_password_and_nothing_else) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://user:S3cretPass@host:8080/p?q=1", "http://host:8080/p?q=1"},
        {"https://trader@dps.example/market-watch", "https://dps.example/market-watch"},
        {"http://a:b@c@host/", "http://host/"},  // the host follows the last "@"
        {"http://host/mail@example?to=a@b#x@y", "http://host/mail@example?to=a@b#x@y"},
        {"http://user:pw@[::1]:80/", "http://[::1]:80/"},
        {"http://host", "http://host"},
        {"host/path@x", "host/path@x"},
        {"", ""},
    };
    for (const auto& [url, shown] : cases) {
        EXPECT_EQ(shown_url(url), shown) << url;
    }
}

TEST(decode_to_utf8, converts_declared_charsets_and_replaces_what_does_not_decode) {
    struct decode_case {
        std::string bytes;
        std::string charset;
        std::string expected;
    };
    const std::string fffd = "\xEF\xBF\xBD";
    const std::vector<decode_case> cases = {
        {"caf\xC3\xA9", "", "caf\xC3\xA9"},
        {"caf\xC3\xA9", "UTF8", "caf\xC3\xA9"},
        {"a\xFF"
         "b\xC3",
         "utf-8", "a" + fffd + "b" + fffd},
        {"\xA0"
         "ABC\xA0\xE9",
         "ISO-8859-1",
         "\xC2\xA0"
         "ABC\xC2\xA0\xC3\xA9"},
        {"\x80 \x81 \x9F", "windows-1252", "\xE2\x82\xAC " + fffd + " \xC5\xB8"},
        {"\x82\xA0", "Shift_JIS", "\xE3\x81\x82"},
        {"\x82", "Shift_JIS", fffd},  // a lead byte cut off at the end
        {"caf\xC3\xA9", "x-no-such-charset", "caf\xC3\xA9"},
        {std::string(10000, '\xE9'), "latin1",
         [] {
             std::string s;
             for (int i = 0; i < 10000; ++i) {
                 s += "\xC3\xA9";
             }
             return s;
         }()},
    };
    for (const decode_case& c : cases) {
        EXPECT_EQ(decode_to_utf8(c.bytes, c.charset), c.expected) << c.charset;
    }
}

// ---- over HTTP against the simulated portal -----------------------------------------------

class http_client_test : public ::testing::Test {
  protected:
    void SetUp() override {
        portal_sim::options o;
        o.require_token = false;
        o.token_rotation = 0s;
        portal_ = std::make_unique<server>(o);
        portal_->start();
    }
    void TearDown() override { portal_->stop(); }

    std::string url(const std::string& path) const { return portal_->base_url() + path; }

    void fault(const std::string& path, server::fault f) { portal_->set_fault(path, std::move(f)); }

    static request_options quick() {
        request_options o;
        o.connect_timeout = 2s;
        o.idle_timeout = 300ms;
        o.deadline = 5s;
        return o;
    }

    std::unique_ptr<server> portal_;
};

TEST_F(http_client_test, sends_user_agent_and_headers_and_reports_the_answer) {
    portal_->set_fixture("/page", "<p>ok</p>", 200, "text/html; charset=utf-8");
    request_options o = quick();
    o.user_agent = "Mozilla/5.0";
    o.headers = {{"X-Requested-With", "XMLHttpRequest"}, {"X-Req-Id", "t0k"}};
    const response r = get(url("/page"), o);
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.reason, "OK");
    EXPECT_EQ(r.body, "<p>ok</p>");
    EXPECT_EQ(r.content_type, "text/html; charset=utf-8");
    EXPECT_EQ(r.effective_url, url("/page"));

    const auto log = portal_->requests();
    ASSERT_EQ(log.size(), 1u);
    auto header = [&](const char* name) {
        for (const auto& [k, v] : log[0].headers) {
            if (strcasecmp(k.c_str(), name) == 0) {
                return v;
            }
        }
        return std::string("<absent>");
    };
    EXPECT_EQ(header("User-Agent"), "Mozilla/5.0");
    EXPECT_EQ(header("X-Requested-With"), "XMLHttpRequest");
    EXPECT_EQ(header("X-Req-Id"), "t0k");
    EXPECT_EQ(header("Cookie"), "<absent>");
}

TEST_F(http_client_test, error_statuses_name_code_and_reason) {
    for (const auto& [status, text] :
         std::vector<std::pair<int, std::string>>{{400, "HTTP 400 Bad Request"},
                                                  {403, "HTTP 403 Forbidden"},
                                                  {404, "HTTP 404 Not Found"},
                                                  {500, "HTTP 500 Internal Server Error"},
                                                  {503, "HTTP 503 Service Unavailable"}}) {
        server::fault f;
        f.what = fault_kind::status;
        f.status = status;
        fault("/x", f);
        try {
            get(url("/x"), quick());
            ADD_FAILURE() << "no failure for " << status;
        } catch (const http_error& e) {
            EXPECT_EQ(e.status(), status);
            EXPECT_EQ(std::string(e.what()), text + " for url: " + url("/x")) << status;
        }
    }
    // Fixture statuses below 400 are answers, not failures.
    portal_->clear_faults();
    portal_->set_fixture("/accepted", "queued", 202, "text/plain");
    EXPECT_EQ(get(url("/accepted"), quick()).status, 202);
}

TEST_F(http_client_test, idle_timer_bounds_each_wait_and_the_deadline_bounds_the_whole) {
    struct wait_case {
        const char* name;
        server::fault f;
        bool expect_timeout;
    };
    const std::string slow_body(2000, 'x');
    portal_->set_fixture("/slow", slow_body, 200, "text/plain");
    server::fault silent;  // connection accepted, not a byte back
    silent.what = fault_kind::stall;
    silent.delay = 10s;
    server::fault after_headers = silent;
    after_headers.send_headers = true;
    server::fault drip;  // 200 bytes every 100 ms: never idle for 300 ms, done in about 1 s
    drip.what = fault_kind::drip;
    drip.delay = 100ms;
    drip.bytes = 200;
    for (const wait_case& c :
         {wait_case{"silent", silent, true}, wait_case{"after headers", after_headers, true},
          wait_case{"drip", drip, false}}) {
        portal_->clear_faults();
        fault("/slow", c.f);
        try {
            const response r = get(url("/slow"), quick());
            EXPECT_FALSE(c.expect_timeout) << c.name;
            EXPECT_EQ(r.status, 200) << c.name;
            EXPECT_EQ(r.body, slow_body) << c.name;
        } catch (const timeout_error& e) {
            EXPECT_TRUE(c.expect_timeout) << c.name << ": " << e.what();
            EXPECT_EQ(std::string(e.what()),
                      "Read timed out: no data for 300 ms for url: " + url("/slow"));
        }
    }
    // The same drip outlasts a short overall deadline, which is a time-out too.
    request_options tight = quick();
    tight.deadline = 500ms;
    EXPECT_THROW(get(url("/slow"), tight), timeout_error);
}

TEST_F(http_client_test, an_abandoned_request_ends_with_its_own_error_whatever_it_waits_for) {
    portal_->set_fixture("/slow", std::string(2000, 'x'), 200, "text/plain");
    server::fault silent;  // held far beyond every bound below
    silent.what = fault_kind::stall;
    silent.delay = 30s;
    server::fault after_headers = silent;
    after_headers.send_headers = true;
    server::fault drip;  // never idle, never done within the test
    drip.what = fault_kind::drip;
    drip.delay = 50ms;
    drip.bytes = 1;
    for (const auto& [name, f] :
         {std::pair{"silent", silent}, std::pair{"after headers", after_headers},
          std::pair{"drip", drip}}) {
        portal_->clear_faults();
        fault("/slow", f);
        std::atomic<bool> abandon{false};
        request_options o;
        o.idle_timeout = 20s;
        o.deadline = 25s;
        o.abandon = &abandon;
        std::thread giver_up([&] {
            std::this_thread::sleep_for(200ms);
            abandon = true;
        });
        try {
            get(url("/slow"), o);
            ADD_FAILURE() << name << ": the request ended normally";
        } catch (const abandoned_error& e) {
            EXPECT_EQ(std::string(e.what()), "Download abandoned for url: " + url("/slow")) << name;
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
        }
        giver_up.join();
    }
    // A flag that stays false changes nothing.
    portal_->clear_faults();
    std::atomic<bool> never{false};
    request_options o = quick();
    o.abandon = &never;
    EXPECT_EQ(get(url("/slow"), o).status, 200);
}

TEST_F(http_client_test, a_session_keeps_working_after_a_failed_request) {
    server::fault f;
    f.what = fault_kind::stall;
    f.delay = 10s;
    f.count = 1;
    fault("/a", f);
    portal_->set_fixture("/a", "second answer");
    session s;
    EXPECT_THROW(s.get(url("/a"), quick()), timeout_error);
    EXPECT_EQ(s.get(url("/a"), quick()).body, "second answer");
    EXPECT_EQ(s.get(url("/a"), quick()).body, "second answer");
}

TEST_F(http_client_test, redirects_are_followed_and_loops_fail) {
    server::fault moved;
    moved.what = fault_kind::redirect;
    moved.location = "/new";
    fault("/old", moved);
    portal_->set_fixture("/new", "moved here");
    const response r = get(url("/old"), quick());
    EXPECT_EQ(r.body, "moved here");
    EXPECT_EQ(r.effective_url, url("/new"));

    server::fault loop;
    loop.what = fault_kind::redirect_loop;
    fault("/loop", loop);
    try {
        get(url("/loop"), quick());
        ADD_FAILURE() << "a redirect loop succeeded";
    } catch (const network_error& e) {
        EXPECT_NE(std::string(e.what()).find("too many redirects"), std::string::npos) << e.what();
    }
}

TEST_F(http_client_test, broken_answers_are_network_errors_never_crashes) {
    server::fault big;
    big.what = fault_kind::large_body;
    big.bytes = 200'000;
    fault("/big", big);
    request_options small = quick();
    small.max_body_bytes = 100'000;
    try {
        get(url("/big"), small);
        ADD_FAILURE() << "an over-size body was accepted";
    } catch (const network_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Network error: response body larger than 100000 bytes for url: " + url("/big"));
    }
    EXPECT_EQ(get(url("/big"), quick()).body.size(), 200'000u);

    server::fault reset;
    reset.what = fault_kind::reset;
    fault("/reset", reset);
    EXPECT_THROW(get(url("/reset"), quick()), network_error);

    server::fault garbage;  // not HTTP at all
    garbage.what = fault_kind::garbage;
    garbage.bytes = 3000;
    fault("/garbage", garbage);
    EXPECT_THROW(get(url("/garbage"), quick()), network_error);

    server::fault garbage_body = garbage;  // a 200 answer whose body is random bytes
    garbage_body.status = 200;
    fault("/garbage-body", garbage_body);
    const response r = get(url("/garbage-body"), quick());
    EXPECT_FALSE(r.body.empty());
    EXPECT_EQ(text_format::repair_utf8(r.body), r.body);  // already valid UTF-8

    std::string closed;
    {
        server gone;
        gone.start();
        closed = gone.base_url() + "/";
        gone.stop();
    }
    EXPECT_THROW(get(closed, quick()), network_error);
    EXPECT_THROW(get("ftp://127.0.0.1/", quick()), network_error);
}

TEST(http_client_tls, a_certificate_the_system_does_not_trust_is_refused) {
    portal_sim::options o;
    o.require_token = false;
    test::tls_portal tls(o);
    if (!tls.started()) {
        GTEST_SKIP() << "openssl is not available to make a test certificate";
    }
    server& portal = tls.server();
    ASSERT_EQ(portal.base_url().rfind("https://", 0), 0u);
    try {
        get(portal.base_url() + "/", {});
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const network_error& e) {
        EXPECT_NE(std::string(e.what()).find("certificate"), std::string::npos) << e.what();
    }
    EXPECT_TRUE(portal.requests().empty());
    portal.stop();
}

TEST_F(http_client_test, sessions_run_on_several_threads_at_once) {
    portal_->set_fixture("/t", "same");
    std::vector<int> good(6, 0);
    std::vector<std::thread> threads;
    for (int& slot : good) {
        threads.emplace_back([this, &slot] {
            session s;
            for (int k = 0; k < 20; ++k) {
                try {
                    slot += s.get(url("/t"), quick()).body == "same" ? 1 : 0;
                } catch (const http_failure&) {
                }
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    for (int n : good) {
        EXPECT_EQ(n, 20);
    }
}

}  // namespace
}  // namespace tickmere::http_client

/*
 * Runs the simulated portal as a real HTTP server on the local machine and checks its answers
 * through a client. The tests cover the token handshake for the market-watch page, the request
 * log, fixtures that replace pages, faults that spoil or delay answers, and TLS. Tests on the
 * shared fixture each get a server of their own, so faults, fixtures and logged requests do not
 * carry over. Tokens are read from a served page or from the server, as a rotation makes the
 * earlier one useless.
 */
#include <gtest/gtest.h>
#include <httplib.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <thread>

#include "page_reading.h"
#include "portal_sim/portal_sim.h"
#include "support/test_support.h"
#include "support/tls_portal.h"

namespace {

using tickmere::portal_sim::options;
using tickmere::portal_sim::server;
using fault = server::fault;
using kind = server::fault::kind;

// Matches the whole script block and returns the 43-character token, or an empty string for a page
// that has none, which callers compare or test for.
std::string token_in(const std::string& page) {
    static const std::regex ps(
        "window\\.__ps = \\{\"lc\":\"en\",\"tz\":\"Asia/Karachi\",\"_k\":\"([A-Za-z0-9_-]{43})\","
        "\"rv\":\"1\"\\};");
    std::smatch m;
    return std::regex_search(page, m, ps) ? std::string(m[1]) : "";
}

// GoogleTest builds a new object for each test, and the constructor starts the server, so a test
// body can send requests at once.
struct portal : ::testing::Test {
    explicit portal(options o = small()) : sim(std::move(o)) { sim.start(); }
    // Static because it supplies the constructor's default argument, before there is an object to
    // call it on.
    static options small() {
        options o;
        o.symbols = 60;
        o.shape = tickmere::portal_sim::markup::plain;
        return o;
    }
    // The read timeout turns an answer that never comes into a failed request after five seconds
    // instead of a hanging test.
    httplib::Client client() {
        httplib::Client c(sim.base_url());
        c.set_read_timeout(std::chrono::seconds(5));
        return c;
    }
    server sim;
};

TEST_F(portal, HandshakeDecidesTheMarketWatchAnswer) {
    auto c = client();
    const auto home = c.Get("/");
    ASSERT_TRUE(home);
    const auto token = token_in(home->body);
    ASSERT_EQ(token, sim.current_token());
    const auto company = c.Get("/company/" + sim.model().symbols()[0]);
    ASSERT_TRUE(company);
    EXPECT_EQ(company->status, 200);
    EXPECT_EQ(token_in(company->body), token);

    // X-Requested-With decides first: without the exact value XMLHttpRequest the answer is 404,
    // even with the right token. With it, a missing or wrong token gives 403, and only both
    // together give the page.
    struct row {
        httplib::Headers headers;
        int status;
    } const cases[] = {
        {{}, 404},
        {{{"X-Requested-With", "XMLHttpRequest"}}, 403},
        {{{"X-Requested-With", "XMLHttpRequest"}, {"X-Req-Id", token + "x"}}, 403},
        {{{"X-Req-Id", token}}, 404},
        {{{"X-Requested-With", "fetch"}, {"X-Req-Id", token}}, 404},
        {{{"X-Requested-With", "XMLHttpRequest"}, {"X-Req-Id", token}}, 200},
    };
    for (const auto& k : cases) {
        const auto res = c.Get("/market-watch", k.headers);
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, k.status) << k.headers.size();
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8");
        // The body must start with the table exactly when the status is 200, so a refusal cannot
        // carry the data along.
        EXPECT_EQ(res->body.rfind("<table class=\"tbl\"", 0) == 0, k.status == 200);
    }

    // Turning the token off drops the demand for X-Requested-With as well, as this request sends
    // neither header.
    sim.set_require_token(false);
    const auto plain = c.Get("/market-watch");
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->status, 200);
}

TEST(portal_tokens, RotateOnScheduleAndOnDemand) {
    // Declared before the server, which keeps a reference to it through the lambda and must be
    // destroyed first.
    auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    options o;
    o.symbols = 20;
    o.token_rotation = std::chrono::seconds(300);
    o.now = [&now] { return now; };
    server sim(o);
    sim.start();
    httplib::Client c(sim.base_url());
    const auto watch = [&](const std::string& token) {
        return c
            .Get("/market-watch", {{"X-Requested-With", "XMLHttpRequest"}, {"X-Req-Id", token}})
            ->status;
    };
    const auto first = token_in(c.Get("/")->body);
    // The limit is exact: at 299 s the first token still works, and one second later, at 300 s, it
    // is refused.
    now += std::chrono::seconds(299);
    EXPECT_EQ(watch(first), 200);
    now += std::chrono::seconds(1);
    EXPECT_EQ(watch(first), 403);
    const auto second = token_in(c.Get("/")->body);
    EXPECT_NE(second, first);
    EXPECT_EQ(watch(second), 200);
    // The clock has not moved since the second token was accepted, so the refusal comes from this
    // call alone, with no grace period for the old token.
    sim.rotate_token();
    EXPECT_EQ(watch(second), 403);
    EXPECT_EQ(watch(sim.current_token()), 200);
}

TEST_F(portal, UnknownCompanyAndRawTargetsAreRecorded) {
    auto c = client();
    c.set_default_headers({{"User-Agent", "Mozilla/5.0"}});
    // The encoded slash must not turn this into a request for the market-watch page; it is
    // answered like any unknown company.
    const auto res = c.Get("/company/..%2Fmarket-watch");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 500);
    EXPECT_EQ(res->reason, "Internal Server Error");
    // An unknown company gets status 500 although the body speaks of 404, so a client cannot go by
    // the text alone.
    EXPECT_NE(res->body.find("404 Not Found"), std::string::npos);
    EXPECT_EQ(c.Get("/company/NOPE9")->status, 500);
    EXPECT_EQ(c.Get("/nowhere")->status, 404);

    const auto log = sim.requests();
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[0].method, "GET");
    // The target is kept as sent, with %2F, while the path is the decoded form.
    EXPECT_EQ(log[0].target, "/company/..%2Fmarket-watch");
    EXPECT_EQ(log[0].path, "/company/../market-watch");
    // cpp-httplib can add this entry on the server side; the log should hold what the client sent.
    EXPECT_EQ(log[0].headers.count("REMOTE_ADDR"), 0u);
    const auto ua = log[0].headers.find("User-Agent");
    ASSERT_NE(ua, log[0].headers.end());
    EXPECT_EQ(ua->second, "Mozilla/5.0");
    sim.clear_requests();
    EXPECT_TRUE(sim.requests().empty());
}

TEST_F(portal, FixturesReplaceTheModelButNotTheHandshake) {
    auto c = client();
    sim.set_fixture("/market-watch", "<table class=\"tbl\"></table>");
    // The byte E9 alone is not valid UTF-8, so this shows that the body passes through unchanged
    // under its own charset.
    sim.set_fixture("/company/ZZZ", "latin-1 \xE9", 200, "text/html; charset=iso-8859-1");
    EXPECT_EQ(c.Get("/market-watch")->status, 404);
    const auto watch = c.Get("/market-watch", {{"X-Requested-With", "XMLHttpRequest"},
                                               {"X-Req-Id", sim.current_token()}});
    EXPECT_EQ(watch->body, "<table class=\"tbl\"></table>");
    const auto company = c.Get("/company/ZZZ");
    EXPECT_EQ(company->body, "latin-1 \xE9");
    EXPECT_EQ(company->get_header_value("Content-Type"), "text/html; charset=iso-8859-1");
    sim.clear_fixtures();
    // With the fixture gone the symbol is unknown to the model again.
    EXPECT_EQ(c.Get("/company/ZZZ")->status, 500);
}

TEST_F(portal, FaultsShapeTheAnswer) {
    // The length differs from that of every replacement body below, so the size tells which one
    // arrived.
    const std::string body(5000, 'b');
    sim.set_fixture("/page", body);
    struct row {
        fault f;
        int status;        // 0: the request fails
        std::size_t size;  // of the body, when it arrives
        std::string reason;
    } const cases[] = {
        {fault::of_status(404), 404, std::string::npos, "Not Found"},
        {fault::of_status(500), 500, std::string::npos, "Internal Server Error"},
        {fault::of_status(503), 503, std::string::npos, "Service Unavailable"},
        {fault::drip_every(std::chrono::milliseconds(1), 700), 200, body.size(), "OK"},
        {fault::stall_for(std::chrono::milliseconds(20)), 200, body.size(), "OK"},
        {fault::large_body_of(3u << 20), 200, 3u << 20, "OK"},
        {fault::garbage_of(999, 200), 200, 999, "OK"},
        {fault::garbage_of(), 0, 0, ""},
        {fault::reset_after(), 0, 0, ""},
        {fault::redirect_loop_forever(), 0, 0, ""},
        {fault::redirect_to("/company/ZZZ"), 302, std::string::npos, "Found"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(static_cast<int>(k.f.what));
        sim.set_fault("/page", k.f);
        // A new client for each case keeps a broken connection from spoiling the next one.
        auto c = client();
        // Only the endless loop is followed, until the client gives up. The single redirect is
        // left alone so that its 302 and Location can be seen.
        c.set_follow_location(k.f.what == kind::redirect_loop);
        const auto res = c.Get("/page");
        if (k.status == 0) {
            // A broken answer may surface as an error or as a damaged response, so the check only
            // rules out the normal page.
            EXPECT_FALSE(res && res->status == 200 && res->body.size() == body.size());
            continue;
        }
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, k.status);
        EXPECT_EQ(res->reason, k.reason);
        // A size of npos means the length is not checked. The large body is 3 times 1,048,576, or
        // 3,145,728 bytes.
        if (k.size != std::string::npos) {
            EXPECT_EQ(res->body.size(), k.size);
        }
        // These two faults only slow the answer down, so every byte must still arrive.
        if (k.f.what == kind::drip || k.f.what == kind::stall) {
            EXPECT_EQ(res->body, body);
        }
        if (k.f.what == kind::redirect) {
            EXPECT_EQ(res->get_header_value("Location"), "/company/ZZZ");
        }
    }
}

TEST_F(portal, FaultScopeAndCount) {
    auto c = client();
    sim.set_fault("*", fault::without_table());
    // The fault for the exact path goes before the one for "*". It is used up after one request,
    // and the next one falls through to "*".
    sim.set_fault("/", fault::of_status(503).times(1));
    EXPECT_EQ(c.Get("/")->status, 503);
    const auto after = c.Get("/");
    EXPECT_EQ(after->status, 200);
    EXPECT_EQ(after->body.find("<table class=\"tbl\""), std::string::npos);
    // Without a fault this unknown company would give 500, so the 200 shows that "*" covers it
    // too.
    EXPECT_EQ(c.Get("/company/ZZZ")->status, 200);
    sim.clear_faults();
    EXPECT_FALSE(token_in(c.Get("/")->body).empty());
}

TEST_F(portal, StallTimesOutTheClientAndEndsWhenTheServerStops) {
    // The stall is tried before and after the headers are sent; the client must report a read
    // error either way.
    for (const bool headers_first : {false, true}) {
        sim.set_fault("/", fault::stall_for(std::chrono::minutes(10), headers_first));
        auto c = client();
        c.set_read_timeout(std::chrono::milliseconds(200));
        const auto res = c.Get("/");
        EXPECT_EQ(res.error(), httplib::Error::Read);
    }
    // A client still waiting on a ten-minute stall must not keep stop() from returning.
    std::thread waiting([&] { client().Get("/"); });
    // Gives the request time to reach the stall, so that stop() really meets a waiting client.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sim.stop();
    waiting.join();
}

TEST(portal_tls, ServesHttpsWithASelfSignedCertificate) {
    options o;
    o.symbols = 10;
    tickmere::test::tls_portal tls(o);
    // Checked before the server is used, so a machine without openssl skips the test instead of
    // failing it.
    if (!tls.started())
        GTEST_SKIP() << "openssl not available";
    server& sim = tls.server();
    EXPECT_EQ(sim.base_url(), "https://127.0.0.1:" + std::to_string(sim.port()));

    httplib::SSLClient trusting("127.0.0.1", sim.port());
    // With verification off, the page proves that TLS itself works; the second client, with it on,
    // must then fail because nothing vouches for a self-signed certificate.
    trusting.enable_server_certificate_verification(false);
    const auto res = trusting.Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(token_in(res->body), sim.current_token());

    httplib::SSLClient verifying("127.0.0.1", sim.port());
    verifying.enable_server_certificate_verification(true);
    EXPECT_FALSE(verifying.Get("/"));
}

}  // namespace

#pragma once

// A simulated exchange data portal for tests, benchmarks and the demo. It serves, on 127.0.0.1
// only, pages shaped like the real portal's (a bare market-watch table, full company pages, a home
// page carrying the request token), demands the same token handshake, and can replace any answer
// with a fixed body or an injected fault.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tickmere::portal_sim {

// The market watch's markup. real: as the exchange serves it (headings named by data-name,
// symbol links with the company name and status tags beside some of them, data-order on every
// number, change icons, ETF and futures rows, the sector list). plain: the bare shape the older
// tests and recordings were built on, byte for byte, with the same symbols and numbers.
enum class markup { real, plain };

struct options {
    std::uint64_t seed = 1;
    int symbols = 500;
    bool require_token = true;
    std::chrono::seconds token_rotation{300};  // 0: only rotate_token() rotates
    int port = 0;                              // 0: an ephemeral port
    // Source of time for token rotation; tests replace it to rotate without waiting.
    std::function<std::chrono::steady_clock::time_point()> now = [] {
        return std::chrono::steady_clock::now();
    };
    // Empty: plain http. Both set: https with this PEM certificate and key.
    std::string tls_cert_file;
    std::string tls_key_file;
    // Each /market-watch answer is held this long before it is sent, like a slow portal.
    std::chrono::milliseconds market_watch_delay{0};
    // Set: the market watch serves this recording's pages instead of the model (replay.h), at
    // replay_speed (0: one page per request), and the company pages show the 52-week ranges of
    // the store file replay_store when one is given.
    std::string replay_file;
    double replay_speed = 0.0;
    std::string replay_store;
    markup shape = markup::real;
};

// One symbol's state in the simulated session. Prices are in paisa (hundredths) so that every
// figure the pages show is exact and identical on every platform.
struct quote {
    std::string symbol;
    std::string company;
    std::string sector;     // 4-digit code
    std::string listed_in;  // e.g. "ALLSHR,KSE100"
    std::int64_t ldcp = 0;  // last day's closing price
    std::int64_t open = 0;
    std::int64_t high = 0;
    std::int64_t low = 0;
    std::int64_t current = 0;
    std::int64_t volume = 0;
    std::int64_t week_low = 0;         // as the company page shows it (includes today's trading)
    std::int64_t week_high = 0;        // as the company page shows it (includes today's trading)
    std::int64_t prior_week_high = 0;  // the 52-week high before today's session
    bool listed = true;                // false while the symbol is off the market watch
    bool is_etf = false;               // an exchange-traded fund (real markup only)
    bool is_future = false;            // a futures contract, "MTL-JUN" (real markup only)
};

// Deterministic market: the same seed and symbol count give the same pages, step for step.
class market_model {
  public:
    // The real markup adds a few ETF and futures rows after the symbols; they draw on a random
    // stream of their own, so the symbols and their numbers are those of the plain markup.
    explicit market_model(std::uint64_t seed = 1, int symbols = 500, markup shape = markup::real);

    // Advances the session one step, then renders the market-watch table of the new state.
    std::string market_watch_page();
    // Renders the current state without advancing.
    std::string render_market_watch() const;
    void advance();
    int step() const { return step_; }

    // Empty string when the symbol is unknown.
    std::string company_page(const std::string& symbol) const;
    // The token goes into the page's window.__ps script.
    std::string company_page(const std::string& symbol, const std::string& token) const;
    std::string home_page(const std::string& token = {}) const;

    markup shape() const { return shape_; }
    // The status tags the market watch shows after the symbol at the current step (real
    // markup): a few symbols carry one on some steps.
    std::vector<std::string> tags(const quote& q) const;
    // The sector codes and names of the page's sector list.
    static std::vector<std::pair<std::string, std::string>> sector_names();

    std::vector<std::string> symbols() const;  // every symbol, listed today or not
    bool has_symbol(const std::string& symbol) const;
    const quote* find(const std::string& symbol) const;
    const std::vector<quote>& quotes() const { return quotes_; }

    // Gives the symbol's company page this 52-week range (in hundredths), adding an unlisted
    // symbol when the model has none of that name.
    void put_week_range(const std::string& symbol, std::int64_t week_low, std::int64_t week_high);

    // The 52-week range the company page shows, as a number (0 when the symbol is unknown).
    double week_low(const std::string& symbol) const;
    double week_high(const std::string& symbol) const;

  private:
    // A fixed token for pages rendered without a server.
    std::string make_token_for_page() const;
    std::string render_real_market_watch(const std::vector<const quote*>& rows) const;
    void add_real_only_rows();

    std::uint64_t seed_;
    markup shape_;
    int step_ = 0;
    std::vector<quote> quotes_;
    std::map<std::string, std::size_t> index_;
    std::vector<int> drift_;  // per-symbol bias of the random walk, in basis points per step
    std::vector<int> away_;   // steps left off the list
    std::uint64_t rng_state_;
    std::uint64_t extra_rng_state_;  // the ETF and futures rows' own stream
};

class server {
  public:
    struct fault {
        enum class kind {
            none,
            status,  // answer `status` (404, 500, 503, ...) with its reason phrase
            stall,   // wait `delay` before answering; `send_headers` first sends the headers
            drip,    // the normal answer, `bytes` bytes (default 16) every `delay`
            reset,   // headers and `bytes` of the body (default half), then the connection drops
            large_body,  // a 200 page of `bytes` bytes
            garbage,   // `bytes` random bytes instead of an HTTP answer; with `status`: as its body
            redirect,  // 302 (or `status` when 3xx) to `location`
            redirect_loop,  // 302 to the same path, for ever
            no_table,       // a 200 HTML page without the market table
        };
        kind what = kind::none;
        int status = 0;
        std::chrono::milliseconds delay{0};
        std::size_t bytes = 0;
        std::string location;
        bool send_headers = false;  // stall only
        int count = -1;             // requests it applies to; 0 or negative: until cleared

        // Shorthands, as brace-initialising a few fields trips -Wmissing-field-initializers.
        static fault of_status(int code);
        static fault stall_for(std::chrono::milliseconds d, bool headers_first = false);
        static fault drip_every(std::chrono::milliseconds d, std::size_t chunk = 16);
        static fault reset_after(std::size_t body_bytes = 0);
        static fault large_body_of(std::size_t body_bytes);
        static fault garbage_of(std::size_t n = 4096, int status_code = 0);
        static fault redirect_to(std::string where, int code = 302);
        static fault redirect_loop_forever();
        static fault without_table();
        fault& times(int n) {
            count = n;
            return *this;
        }
    };

    struct request_record {
        std::string method;
        std::string target;  // raw request target as sent, not decoded
        std::string path;    // target without the query, percent-decoded once
        std::multimap<std::string, std::string> headers;
        // When the request arrived and when its handler finished (the answer's bytes may still be
        // on their way for drips and stalls that send headers first).
        std::chrono::steady_clock::time_point received{};
        std::chrono::steady_clock::time_point answered{};
    };

    explicit server(options = {});
    ~server();
    server(const server&) = delete;
    server& operator=(const server&) = delete;

    // Binds 127.0.0.1 on an ephemeral port and serves on a background thread; returns once
    // listening. Throws std::runtime_error when it cannot listen.
    void start();
    // Ends stalls and drips in progress, closes the listener and joins the serving threads.
    void stop();
    int port() const;
    std::string base_url() const;  // "http://127.0.0.1:PORT" ("https://..." in TLS mode)

    // Serves `body` for this exact path instead of the model. The handshake still guards
    // /market-watch when tokens are required.
    void set_fixture(const std::string& path, std::string body, int status = 200,
                     std::string content_type = "text/html; charset=utf-8");
    void clear_fixtures();

    // "*" applies to every path. An exact path wins over "*". Faults come before fixtures,
    // the handshake and the model.
    void set_fault(const std::string& path_or_star, fault f);
    void clear_faults();

    void set_require_token(bool on);
    void set_market_watch_delay(std::chrono::milliseconds delay);
    void rotate_token();
    std::string current_token() const;

    std::vector<request_record> requests() const;
    void clear_requests();

    // Not synchronised with requests in flight: change the model only while no request runs,
    // or use with_model.
    market_model& model();
    void with_model(const std::function<void(market_model&)>& fn);

    struct impl;

  private:
    std::unique_ptr<impl> impl_;
};

// A page that once broke the application: its name, the path it answers and its bytes.
struct hostile_page {
    std::string name;
    std::string path;  // "/market-watch", "/" (the token page) or a company page
    std::string body;
};
std::vector<hostile_page> hostile_pages();

// A market watch whose symbols are all new at every scan number, each padded to symbol_length.
std::string churning_symbols_page(std::uint64_t scan, std::size_t symbols,
                                  std::size_t symbol_length);

// A JSON object whose one member nests arrays depth deep.
std::string deeply_nested_json(std::size_t depth);

// 43 characters of [A-Za-z0-9_-], like the real portal's request token.
std::string make_token(std::uint64_t& state);

}  // namespace tickmere::portal_sim

#include <httplib.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <thread>

#include "core/http_reason.h"
#include "portal_sim/portal_sim.h"
#include "portal_sim/portal_sim_detail.h"
#include "portal_sim/replay.h"

#ifndef _WIN32
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace tickmere::portal_sim {

namespace {

using clock_point = std::chrono::steady_clock::time_point;
using fault_kind = server::fault::kind;

struct answer {
    int status = 200;
    std::string body;
    std::string content_type = detail::html_type;
};

struct fixture {
    std::string body;
    int status = 200;
    std::string content_type;
};

// Gives -1 for anything but a hex digit, so the caller can tell a malformed escape from a zero.
int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// One round of percent-decoding; malformed escapes stay as they are.
std::string percent_decode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist: "%41" has size 3, so i + 2 = 2 passes and gives 4 * 16 + 1 = 65,
        // "A". A trailing "%4" fails the test and is copied as it is.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = hex_value(text[i + 1]);
            const int lo = hex_value(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits, while the loop's own step passes the percent sign. Decoded
                // output is not looked at again, so "%2541" becomes "%41" and not "A".
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// The client's table; a code without a standard phrase is sent as "Error".
std::string reason_phrase(int status) {
    const std::string_view standard = http_reason::standard(status);
    return standard.empty() ? "Error" : std::string(standard);
}

bool is_own_header(const std::string& key) {
    // httplib adds the peer's addresses as pseudo headers; they were never sent.
    return key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" ||
           key == "LOCAL_PORT";
}

#ifndef _WIN32
// The port of one end of the socket in host byte order. A descriptor that is no connected IPv4
// socket gives -1, which matches no real port.
int local_port_of(int fd, bool peer) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0 || addr.ss_family != AF_INET)
        return -1;
    return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
}

// Descriptor numbers are reused after a close, so a remembered number counts as the same
// connection only while both of its ports still match.
bool is_connection(int fd, int local_port, int remote_port) {
    return local_port_of(fd, false) == local_port && local_port_of(fd, true) == remote_port;
}

// httplib hides a request's socket; find it by its pair of ports, which is unique on loopback.
int find_connection(int local_port, int remote_port) {
    const long limit = std::min(::sysconf(_SC_OPEN_MAX), 65536L);
    for (int fd = 3; fd < limit; ++fd) {
        if (is_connection(fd, local_port, remote_port))
            return fd;
    }
    return -1;
}
#endif

}  // namespace

// The options are set at construction and read without m afterwards. The members from sim to
// connections change while requests run, and are accessed under m there.
struct server::impl {
    // opts is declared first and so is initialised first, which lets the other initialisers read
    // from it. Tokens and garbage bytes have separate random states, so garbage answers do not
    // change the tokens that follow.
    explicit impl(options o)
        : opts(std::move(o)),
          sim(opts.seed, opts.symbols, opts.shape),
          require_token(opts.require_token),
          token_state(opts.seed * 0x9E3779B97F4A7C15ULL + 77),
          garbage_state(opts.seed ^ 0xBADC0FFEEULL),
          market_watch_delay(opts.market_watch_delay) {
        token = make_token(token_state);
        issued = opts.now();
        // A recording without pages throws here, so a constructed replay has at least one page to
        // serve.
        if (!opts.replay_file.empty()) {
            replay = std::make_unique<replay_source>(opts.replay_file, opts.replay_speed, opts.now);
        }
        if (!opts.replay_store.empty()) {
            load_week_ranges(opts.replay_store);
        }
    }

    // The company pages of a replay show the recorded day's 52-week store.
    void load_week_ranges(const std::string& file) {
        std::ifstream in(file, std::ios::binary);
        // With exceptions turned off, a parse failure yields a discarded value. That is not an
        // object, so an unreadable file and broken JSON both end in the throw below.
        const auto json = nlohmann::json::parse(in, nullptr, false);
        if (!json.is_object()) {
            throw std::runtime_error("Cannot read the 52-week store " + file);
        }
        // Rounds instead of truncating, because 1.15 * 100 comes out just below 115 in binary
        // floating point. Anything that is not a number becomes 0.
        const auto hundredths = [](const nlohmann::json& v) {
            return v.is_number() ? std::llround(v.get<double>() * 100.0) : 0LL;
        };
        for (const auto& [symbol, record] : json.items()) {
            // A record lacking either bound is passed over and the rest of the store still loads.
            if (record.is_object() && record.contains("week_low") && record.contains("week_high")) {
                sim.put_week_range(symbol, hundredths(record["week_low"]),
                                   hundredths(record["week_high"]));
            }
        }
    }

    options opts;
    std::unique_ptr<httplib::Server> http;
    std::thread thread;
    int bound_port = 0;

    // Mutable so that const members can lock it too.
    mutable std::mutex m;
    market_model sim;
    std::unique_ptr<replay_source> replay;
    std::map<std::string, fixture> fixtures;
    // Keyed by decoded path, or "*" for paths without an entry of their own.
    std::map<std::string, fault> faults;
    bool require_token;
    std::string token;
    clock_point issued;
    std::uint64_t token_state;
    std::uint64_t garbage_state;
    std::vector<request_record> log;
    std::chrono::milliseconds market_watch_delay{0};
    std::map<int, std::pair<int, int>> connections;  // socket -> (local port, remote port)

    // Separate from m, so a request that is sleeping holds nothing other requests need.
    std::mutex stop_m;
    std::condition_variable stop_cv;
    std::atomic<bool> stopping{false};

    // False when the server began stopping before the time was up.
    bool wait(std::chrono::milliseconds d) {
        std::unique_lock lock(stop_m);
        // wait_for returns the predicate's value, so true means the server is stopping and is
        // inverted here. If stopping is already set, it returns without sleeping.
        return !stop_cv.wait_for(lock, d, [this] { return stopping.load(); });
    }

    // Rotation happens when the token is asked for, not on a timer. With a period of 10 minutes
    // and a token issued 25 minutes ago, one new token is made and its age starts from now. A
    // period of zero turns this off. The reference is good only while m is held.
    const std::string& token_locked() {
        const auto now = opts.now();
        if (opts.token_rotation.count() > 0 && now - issued >= opts.token_rotation) {
            token = make_token(token_state);
            issued = now;
        }
        return token;
    }

    void rotate_locked() {
        token = make_token(token_state);
        issued = opts.now();
    }

    // The port is known only once start() has bound it, so a URL built earlier does not lead to
    // the server.
    std::string base_url() const {
        return std::string(opts.tls_cert_file.empty() ? "http" : "https") +
               "://127.0.0.1:" + std::to_string(bound_port);
    }

    // An entry for the exact path goes before "*", and the two are not combined. Once the exact
    // entry is used up, the next request to that path falls through to "*".
    std::optional<fault> take_fault(const std::string& path) {
        std::lock_guard lock(m);
        auto it = faults.find(path);
        if (it == faults.end())
            it = faults.find("*");
        if (it == faults.end())
            return std::nullopt;
        // Copied first, since the entry may be erased below. A count of 2 hits two requests and is
        // removed with the second; a count of 0 or less stays until it is cleared or replaced.
        fault f = it->second;
        if (it->second.count > 0 && --it->second.count == 0)
            faults.erase(it);
        return f;
    }

    // Builds the answer as it would be without a fault, holding m throughout, so that the model
    // and the replay are used by one request at a time.
    answer normal(const std::string& raw_path, const std::string& path,
                  const httplib::Request& req) {
        std::lock_guard lock(m);
        // An overdue token is replaced here, before the comparison, so a request that still
        // carries the old one gets the 403.
        const auto& current = token_locked();
        if (path == "/market-watch" && require_token) {
            // This check comes first: a request with neither the right X-Requested-With nor a
            // token gets 404, not 403.
            if (req.get_header_value("X-Requested-With") != "XMLHttpRequest") {
                return {404, detail::not_found_page(path)};
            }
            if (!req.has_header("X-Req-Id") || req.get_header_value("X-Req-Id") != current) {
                return {403, detail::error_page(403, "Forbidden")};
            }
        }
        // Looked up before the built-in pages, so a fixture can replace any of them, but after the
        // token checks, which therefore still apply to a /market-watch fixture.
        if (const auto it = fixtures.find(path); it != fixtures.end()) {
            return {it->second.status, it->second.body, it->second.content_type};
        }
        if (path == "/")
            return {200, sim.home_page(current)};
        if (path == "/market-watch")
            return {200, replay ? replay->next_page() : sim.market_watch_page()};
        static const std::string company = "/company/";
        // Works on the undecoded path to tell an escaped slash from a separator. "/company/A%2FB"
        // asks for the symbol "A/B", while "/company/A/B" has a second segment and is refused.
        if (raw_path.rfind(company, 0) == 0) {
            const auto segment = raw_path.substr(company.size());
            const auto symbol = percent_decode(segment);
            if (segment.find('/') == std::string::npos && sim.has_symbol(symbol)) {
                return {200, sim.company_page(symbol, current)};
            }
            // The real portal answers an unknown company with a server error.
            return {500, detail::not_found_page(path)};
        }
        return {404, detail::not_found_page(path)};
    }

    int connection_socket(const httplib::Request& req) {
#ifndef _WIN32
        std::lock_guard lock(m);
        // Tries remembered sockets before scanning all descriptors. Each hit is checked against
        // the live ports, and a new scan result overwrites an old entry under the same descriptor.
        for (const auto& [fd, ports] : connections) {
            if (ports == std::pair{req.local_port, req.remote_port} &&
                is_connection(fd, req.local_port, req.remote_port)) {
                return fd;
            }
        }
        const int fd = find_connection(req.local_port, req.remote_port);
        if (fd >= 0)
            connections[fd] = {req.local_port, req.remote_port};
        return fd;
#else
        (void)req;
        return -1;
#endif
    }

    static void drop_hard(int fd) {
#ifndef _WIN32
        // Dissolving the association (connect to AF_UNSPEC) sends a TCP reset now, while the
        // socket itself stays httplib's to close.
        if (fd >= 0) {
            // Linger switched on with a time of zero makes TCP drop unsent data and send a reset
            // in place of an orderly end.
            linger l{1, 0};
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof l);
            sockaddr none{};
            none.sa_family = AF_UNSPEC;
            (void)::connect(fd, &none, sizeof none);  // only drops the peer; nothing to check
        }
#else
        (void)fd;
#endif
    }

    void handle(const httplib::Request& req, httplib::Response& res);
    void serve(const answer& a, httplib::Response& res) {
        res.status = a.status;
        res.set_content(a.body, a.content_type);
    }
};

void server::impl::handle(const httplib::Request& req, httplib::Response& res) {
    // Without a query, find() gives npos and substr keeps the whole target.
    const auto raw_path = req.target.substr(0, req.target.find('?'));
    const auto path = percent_decode(raw_path);
    std::size_t entry = 0;
    std::chrono::milliseconds hold{0};
    {
        request_record r{req.method, req.target, path, {}};
        r.received = std::chrono::steady_clock::now();
        for (const auto& [k, v] : req.headers) {
            if (!is_own_header(k))
                r.headers.emplace(k, v);
        }
        std::lock_guard lock(m);
        // An index and not a pointer, because later requests may make the vector move its
        // elements.
        entry = log.size();
        log.push_back(std::move(r));
        if (path == "/market-watch")
            hold = market_watch_delay;
    }
    // Stamps the log entry on whichever return path handle() takes. For answers with a content
    // provider that is before the body goes out, since httplib calls the provider after the
    // handler has returned.
    struct mark_answered {
        impl& d;
        std::size_t entry;
        ~mark_answered() {
            std::lock_guard lock(d.m);
            // clear_requests() may have emptied the log meanwhile.
            if (entry < d.log.size())
                d.log[entry].answered = std::chrono::steady_clock::now();
        }
    } mark{*this, entry};
    // Sleeps without m, using the delay copied above. A request cut off here by stop() returns
    // before take_fault(), so it uses up no fault.
    if (hold.count() > 0 && !wait(hold)) {
        serve({503, detail::error_page(503, reason_phrase(503))}, res);
        return;
    }
    // Done for requests without a fault as well, because this lookup also fills the connections
    // that stop() shuts down.
    const int fd = connection_socket(req);
    const auto f = take_fault(path);
    if (!f || f->what == fault_kind::none) {
        serve(normal(raw_path, path, req), res);
        return;
    }

    switch (f->what) {
        case fault_kind::none:
            break;
        case fault_kind::status: {
            // A fault without a code answers 503.
            const int status = f->status ? f->status : 503;
            serve({status, detail::error_page(status, reason_phrase(status))}, res);
            return;
        }
        case fault_kind::stall: {
            // Here the whole answer is held back and the page is built after the wait, so it shows
            // the state at that later time. In the other form the page is built first and only its
            // body waits.
            if (!f->send_headers) {
                if (!wait(f->delay)) {
                    serve({503, detail::error_page(503, reason_phrase(503))}, res);
                    return;
                }
                serve(normal(raw_path, path, req), res);
                return;
            }
            // Shared with the provider, which runs after this function has returned and needs the
            // body to be alive still.
            auto a = std::make_shared<answer>(normal(raw_path, path, req));
            res.status = a->status;
            const auto delay = f->delay;
            res.set_content_provider(
                a->body.size(), a->content_type,
                [this, a, delay](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                    // Only the call for the first byte waits. Returning false tells httplib to
                    // abandon the answer.
                    if (offset == 0 && !wait(delay))
                        return false;
                    return sink.write(a->body.data() + offset, length);
                });
            return;
        }
        case fault_kind::drip: {
            auto a = std::make_shared<answer>(normal(raw_path, path, req));
            res.status = a->status;
            const auto delay = f->delay;
            const auto chunk = f->bytes ? f->bytes : 16;
            res.set_content_provider(a->body.size(), a->content_type,
                                     [this, a, delay, chunk](std::size_t offset, std::size_t length,
                                                             httplib::DataSink& sink) {
                                         // Waits before each piece: a body of 40 bytes with a
                                         // chunk of 16 goes out as 16, 16 and 8 bytes after three
                                         // delays.
                                         if (!wait(delay))
                                             return false;
                                         return sink.write(a->body.data() + offset,
                                                           std::min(chunk, length));
                                     });
            return;
        }
        case fault_kind::reset: {
            auto a = std::make_shared<answer>(normal(raw_path, path, req));
            res.status = a->status;
            const auto size = a->body.size();
            // Stays below the body size, so the promised Content-Length is not reached. For 1000
            // bytes, a setting of 0 cuts at 500 and one of 5000 cuts at 999; an empty body cuts at
            // 0.
            const auto cut = f->bytes ? std::min(f->bytes, size ? size - 1 : 0) : size / 2;
            const auto delay = f->delay;
            res.set_content_provider(size, a->content_type,
                                     [this, a, cut, delay, fd](std::size_t offset, std::size_t,
                                                               httplib::DataSink& sink) {
                                         if (offset < cut)
                                             return sink.write(a->body.data() + offset,
                                                               cut - offset);
                                         // Reached once the bytes up to the cut are written. The
                                         // result of the wait is ignored: when the server is
                                         // stopping, the reset simply comes sooner.
                                         wait(delay);
                                         drop_hard(fd);
                                         return false;
                                     });
            return;
        }
        case fault_kind::large_body: {
            // The default is 96 MiB, or 100,663,296 bytes.
            const std::size_t size = f->bytes ? f->bytes : std::size_t{96} << 20;
            auto prefix = std::make_shared<std::string>(normal(raw_path, path, req).body);
            // The body has to match the announced size, so a page longer than that is cut.
            if (prefix->size() > size)
                prefix->resize(size);
            // One block of 65,538 bytes (1986 times the 33-byte line) is sent again and again, so
            // memory use does not grow with the body size.
            auto filler = std::make_shared<std::string>();
            while (filler->size() < 65536)
                filler->append("<!-- padding padding padding -->\n");
            res.status = 200;
            res.set_content_provider(
                size, detail::html_type,
                [this, prefix, filler](std::size_t offset, std::size_t length,
                                       httplib::DataSink& sink) {
                    // Checked on every call, so stop() does not have to wait for the rest of a
                    // large body.
                    if (stopping)
                        return false;
                    if (offset < prefix->size()) {
                        return sink.write(prefix->data() + offset,
                                          std::min(length, prefix->size() - offset));
                    }
                    return sink.write(filler->data(), std::min(length, filler->size()));
                });
            return;
        }
        case fault_kind::garbage: {
            std::string bytes(f->bytes ? f->bytes : 4096, '\0');
            {
                // garbage_state is shared by the workers, so the bytes of one answer are drawn
                // under the lock.
                std::lock_guard lock(m);
                for (auto& c : bytes)
                    c = static_cast<char>(detail::next(garbage_state) & 0xFF);
            }
            bytes[0] = '\x8F';  // never the start of a status line
#ifndef _WIN32
            // Writing past httplib needs a known socket and a plain connection. In the other cases
            // the bytes become the body of a well-formed HTTP answer.
            if (f->status == 0 && fd >= 0 && opts.tls_cert_file.empty()) {
                // In place of an answer: the client gets these bytes, then the end of the stream.
                ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
                ::shutdown(fd, SHUT_RDWR);
                // httplib still tries to send a response after this, but the socket is already
                // shut down, so the client does not get it.
                res.status = 200;
                return;
            }
#endif
            serve({f->status ? f->status : 200, bytes, detail::html_type}, res);
            return;
        }
        case fault_kind::redirect: {
            // Codes outside 300 to 399 become 302: 307 is kept, 0 and 404 are not.
            res.status = f->status >= 300 && f->status < 400 ? f->status : 302;
            res.set_header("Location", f->location);
            res.set_content("<html><body>Moved</body></html>\n", detail::html_type);
            return;
        }
        case fault_kind::redirect_loop: {
            // Each answer points to a new URL: no hop leads to "?hop=1" and "?hop=3" leads to
            // "?hop=4". A client that only looks for repeated addresses does not notice the loop.
            int hop = 0;
            if (req.has_param("hop"))
                hop = std::atoi(req.get_param_value("hop").c_str());
            res.status = 302;
            res.set_header("Location", base_url() + raw_path + "?hop=" + std::to_string(hop + 1));
            res.set_content("<html><body>Moved</body></html>\n", detail::html_type);
            return;
        }
        case fault_kind::no_table: {
            serve({200, detail::no_table_page()}, res);
            return;
        }
    }
    serve(normal(raw_path, path, req), res);
}

namespace {
server::fault fault_of(fault_kind what) {
    server::fault f;
    f.what = what;
    return f;
}
}  // namespace

server::fault server::fault::of_status(int code) {
    auto f = fault_of(kind::status);
    f.status = code;
    return f;
}

// With headers_first the client sees the status and headers at once and waits for the body;
// without it nothing arrives until the delay is over.
server::fault server::fault::stall_for(std::chrono::milliseconds d, bool headers_first) {
    auto f = fault_of(kind::stall);
    f.delay = d;
    f.send_headers = headers_first;
    return f;
}

// A chunk of 0 means 16 bytes.
server::fault server::fault::drip_every(std::chrono::milliseconds d, std::size_t chunk) {
    auto f = fault_of(kind::drip);
    f.delay = d;
    f.bytes = chunk;
    return f;
}

// Zero means half of the body.
server::fault server::fault::reset_after(std::size_t body_bytes) {
    auto f = fault_of(kind::reset);
    f.bytes = body_bytes;
    return f;
}

server::fault server::fault::large_body_of(std::size_t body_bytes) {
    auto f = fault_of(kind::large_body);
    f.bytes = body_bytes;
    return f;
}

// Zero for n means 4096 bytes. A status_code of 0 asks for raw bytes in place of an HTTP answer,
// any other value for garbage in the body under that status.
server::fault server::fault::garbage_of(std::size_t n, int status_code) {
    auto f = fault_of(kind::garbage);
    f.bytes = n;
    f.status = status_code;
    return f;
}

server::fault server::fault::redirect_to(std::string where, int code) {
    auto f = fault_of(kind::redirect);
    f.location = std::move(where);
    f.status = code;
    return f;
}

server::fault server::fault::redirect_loop_forever() {
    return fault_of(kind::redirect_loop);
}

server::fault server::fault::without_table() {
    return fault_of(kind::no_table);
}

server::server(options o) : impl_(std::make_unique<impl>(std::move(o))) {}

// The thread has to be joined before impl_ goes away, since it uses impl_ and destroying a
// joinable std::thread ends the process.
server::~server() {
    stop();
}

// Does nothing if the server is already running. Failures to load the certificate or to bind throw
// before the thread exists, so the caller sees them and may call start() again.
void server::start() {
    if (impl_->thread.joinable())
        return;
#ifndef _WIN32
    // A client that hangs up mid-answer must not kill the process.
    std::signal(SIGPIPE, SIG_IGN);
#endif
    auto& d = *impl_;
    if (!d.opts.tls_cert_file.empty()) {
        auto tls = std::make_unique<httplib::SSLServer>(d.opts.tls_cert_file.c_str(),
                                                        d.opts.tls_key_file.c_str());
        if (!tls->is_valid())
            throw std::runtime_error("portal_sim: cannot load the certificate");
        d.http = std::move(tls);
    } else {
        d.http = std::make_unique<httplib::Server>();
    }
    // Left set by an earlier stop(); without the reset, every wait after a restart would end at
    // once.
    d.stopping = false;
    // httplib takes ownership of the queue. A connection occupies a worker while it is served, so
    // stalled answers use up some of the 16.
    d.http->new_task_queue = [] { return new httplib::ThreadPool(16); };
    d.http->set_keep_alive_timeout(5);
    // Handled keeps httplib from doing its own routing. The reference to d stays valid because
    // stop() joins the thread before impl_ is destroyed.
    d.http->set_pre_routing_handler([&d](const httplib::Request& req, httplib::Response& res) {
        d.handle(req, res);
        return httplib::Server::HandlerResponse::Handled;
    });
    if (d.opts.port != 0) {
        if (!d.http->bind_to_port("127.0.0.1", d.opts.port)) {
            throw std::runtime_error("portal_sim: cannot listen on 127.0.0.1:" +
                                     std::to_string(d.opts.port));
        }
        // Port 0 lets the system choose a free port, so the number in use is kept in bound_port
        // and not in the options.
        d.bound_port = d.opts.port;
    } else {
        d.bound_port = d.http->bind_to_any_port("127.0.0.1");
        if (d.bound_port <= 0)
            throw std::runtime_error("portal_sim: cannot listen on 127.0.0.1");
    }
    d.thread = std::thread([&d] { d.http->listen_after_bind(); });
    // stop() only works on a running server, so do not return before it runs.
    while (!d.http->is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void server::stop() {
    auto& d = *impl_;
    if (!d.thread.joinable())
        return;
    {
        // The flag is set under stop_m so that a waiter cannot test it, miss the notification and
        // then sleep for its full delay.
        std::lock_guard lock(d.stop_m);
        d.stopping = true;
    }
    d.stop_cv.notify_all();
#ifndef _WIN32
    {
        // Idle keep-alive connections would otherwise hold the worker threads for seconds.
        std::lock_guard lock(d.m);
        // Ports are compared again because a remembered descriptor may have been closed and given
        // to something else, which must not be shut down.
        for (const auto& [fd, ports] : d.connections) {
            if (is_connection(fd, ports.first, ports.second))
                ::shutdown(fd, SHUT_RDWR);
        }
        d.connections.clear();
    }
#endif
    d.http->stop();
    // The thread runs inside the httplib object, so the object may be destroyed only after the
    // join.
    d.thread.join();
    d.http.reset();
}

// Zero before the first start(). The last port is still reported after stop().
int server::port() const {
    return impl_->bound_port;
}

std::string server::base_url() const {
    return impl_->base_url();
}

// The path is compared in decoded form and without the query. A second call for the same path
// replaces the first fixture.
void server::set_fixture(const std::string& path, std::string body, int status,
                         std::string content_type) {
    std::lock_guard lock(impl_->m);
    impl_->fixtures[path] = fixture{std::move(body), status, std::move(content_type)};
}

void server::clear_fixtures() {
    std::lock_guard lock(impl_->m);
    impl_->fixtures.clear();
}

// Replaces an earlier fault for the same key together with its remaining count. Requests that have
// already taken their copy are not affected.
void server::set_fault(const std::string& path_or_star, fault f) {
    std::lock_guard lock(impl_->m);
    impl_->faults[path_or_star] = std::move(f);
}

void server::clear_faults() {
    std::lock_guard lock(impl_->m);
    impl_->faults.clear();
}

void server::set_require_token(bool on) {
    std::lock_guard lock(impl_->m);
    impl_->require_token = on;
}

// A request already waiting keeps the delay it copied when it was logged.
void server::set_market_watch_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->m);
    impl_->market_watch_delay = delay;
}

void server::rotate_token() {
    std::lock_guard lock(impl_->m);
    impl_->rotate_locked();
}

// Asking can itself rotate an overdue token. The string is copied before the lock is released.
std::string server::current_token() const {
    std::lock_guard lock(impl_->m);
    return impl_->token_locked();
}

// Returns a copy, in which requests still being handled have no answered time yet.
std::vector<server::request_record> server::requests() const {
    std::lock_guard lock(impl_->m);
    return impl_->log;
}

void server::clear_requests() {
    std::lock_guard lock(impl_->m);
    impl_->log.clear();
}

// The reference is handed out without taking m, so changes made while requests may be running
// belong in with_model().
market_model& server::model() {
    return impl_->sim;
}

// fn runs with m held, so requests see its changes as a whole. It must not call members of the
// server that lock m, such as rotate_token(), because std::mutex is not recursive.
void server::with_model(const std::function<void(market_model&)>& fn) {
    std::lock_guard lock(impl_->m);
    fn(impl_->sim);
}

}  // namespace tickmere::portal_sim

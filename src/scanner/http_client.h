#pragma once
// HTTP(S) GET on libcurl, with the time-outs, limits and error texts the readers rely on.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tickmere::http_client {

// Every failure of a request derives from this, so callers that only need "it failed" catch one
// type. what() is the text shown to the user.
class http_failure : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The final response had a status from 400 to 599: "HTTP 503 Service Unavailable for url: ...".
class http_error : public http_failure {
  public:
    http_error(int status, const std::string& reason, const std::string& url);
    int status() const { return status_; }

  private:
    int status_;
};

// Connecting, a wait for data or the whole request took too long.
class timeout_error : public http_failure {
  public:
    using http_failure::http_failure;
};

// The caller gave up on the request (the application is closing) before it ended.
class abandoned_error : public http_failure {
  public:
    using http_failure::http_failure;
};

// Anything else: name resolution, refused or reset connection, certificate, redirect loop,
// a body over the size limit.
class network_error : public http_failure {
  public:
    using http_failure::http_failure;
};

// The portal's pages get this long to connect and between bytes.
inline constexpr std::chrono::seconds REQUEST_TIMEOUT{15};

struct request_options {
    std::string user_agent;  // sent only when not empty
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds connect_timeout{REQUEST_TIMEOUT};
    // Longest wait for the next bytes once the request is under way (no data for this long fails).
    std::chrono::milliseconds idle_timeout{REQUEST_TIMEOUT};
    // Bound on the whole request, so a slow drip cannot hold a thread for ever.
    std::chrono::milliseconds deadline{120'000};
    std::size_t max_body_bytes = std::size_t{64} << 20;
    long max_redirects = 10;
    // Send the path exactly as given, without resolving "." and ".." segments.
    bool path_as_is = false;
    // When set and true, the request ends within about 100 ms with abandoned_error; another
    // thread sets it.
    const std::atomic<bool>* abandon = nullptr;
};

struct response {
    int status = 0;
    std::string reason;  // from the final status line, or the standard phrase when it has none
    std::string body;    // decoded to UTF-8 from the declared charset
    std::string content_type;   // the raw Content-Type header, "" when absent
    std::string effective_url;  // after redirects
};

// One connection cache, reused across requests (keep-alive). A session is used by one thread at a
// time; separate sessions may run on separate threads at once.
class session {
  public:
    session();
    ~session();
    session(const session&) = delete;
    session& operator=(const session&) = delete;

    // Throws http_error, timeout_error, network_error or abandoned_error.
    response get(const std::string& url, const request_options& options = {});

  private:
    struct impl;
    std::unique_ptr<impl> impl_;
};

// A single request through a session of its own.
response get(const std::string& url, const request_options& options = {});

// The charset= parameter of a Content-Type value, unquoted; "" when there is none.
std::string charset_of(std::string_view content_type);

// Bytes in the named charset to UTF-8; "" or an unknown charset is read as UTF-8. Bytes that do
// not decode become U+FFFD.
std::string decode_to_utf8(std::string_view bytes, std::string_view charset);

// The address as error texts show it: without a user name or password before the host
// ("http://user:secret@host/p" gives "http://host/p"), which must never reach the screen, the
// console or a file.
std::string shown_url(std::string_view url);

}  // namespace tickmere::http_client

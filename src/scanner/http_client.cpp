#include "scanner/http_client.h"

#include <curl/curl.h>
#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>

#include "core/http_reason.h"
#include "core/text_format.h"

namespace tickmere::http_client {

namespace {

using steady = std::chrono::steady_clock;

void global_init() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
            throw network_error("Network error: the HTTP library could not be initialised");
        }
    });
}

std::string duration_text(std::chrono::milliseconds d) {
    if (d.count() % 1000 == 0) {
        const auto s = d.count() / 1000;
        return std::to_string(s) + (s == 1 ? " second" : " seconds");
    }
    return std::to_string(d.count()) + " ms";
}

bool iequals_prefix(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        const auto a = static_cast<unsigned char>(text[i]);
        const auto b = static_cast<unsigned char>(prefix[i]);
        if (std::tolower(a) != std::tolower(b)) {
            return false;
        }
    }
    return true;
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return out;
}

// The state one transfer's callbacks share with the loop that drives it.
struct transfer {
    const request_options* options = nullptr;
    std::string body;
    int status_line_code = 0;
    std::string status_line_reason;
    bool connected = false;
    bool idle_expired = false;
    bool too_large = false;
    bool abandoned = false;
    steady::time_point last_activity = steady::now();

    void touch() { last_activity = steady::now(); }
    bool abandon_requested() const {
        return options->abandon != nullptr && options->abandon->load();
    }
    bool idle_exceeded() const {
        return connected && steady::now() - last_activity >= options->idle_timeout;
    }
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<transfer*>(user);
    const size_t n = size * count;
    t->touch();
    if (t->body.size() + n > t->options->max_body_bytes) {
        t->too_large = true;
        return 0;  // makes libcurl stop with a write error
    }
    t->body.append(data, n);
    return n;
}

// Each response of a redirect chain starts with its own status line; only the last one counts.
void read_status_line(transfer& t, std::string_view line) {
    const auto sp = line.find(' ');
    if (sp == std::string_view::npos) {
        return;
    }
    std::string_view rest = line.substr(sp + 1);
    int code = 0;
    std::size_t i = 0;
    for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i) {
        code = code * 10 + (rest[i] - '0');
    }
    if (i != 3) {
        return;
    }
    t.status_line_code = code;
    t.status_line_reason = text_format::strip(rest.substr(3));
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<transfer*>(user);
    const size_t n = size * count;
    t->touch();
    const std::string_view line(data, n);
    if (iequals_prefix(line, "HTTP/")) {
        read_status_line(*t, line);
    }
    return n;
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<transfer*>(user);
    if (t->abandon_requested()) {
        t->abandoned = true;
        return 1;
    }
    if (t->idle_exceeded()) {
        t->idle_expired = true;
        return 1;  // abort the transfer
    }
    return 0;
}

// Called once the connection is up (new or reused), just before the request goes out: from here
// on every wait for data is bounded by the idle time-out.
int on_connected(void* user, char*, char*, int, int) {
    auto* t = static_cast<transfer*>(user);
    t->connected = true;
    t->touch();
    return CURL_PREREQFUNC_OK;
}

struct slist_guard {
    curl_slist* list = nullptr;
    ~slist_guard() { curl_slist_free_all(list); }
};

// The options of one GET on a freshly reset handle. The header list is handed to libcurl, so it
// must outlive the transfer.
void set_up(CURL* easy, const std::string& url, transfer& t, slist_guard& headers,
            char* error_text) {
    const request_options& options = *t.options;
    for (const auto& [name, value] : options.headers) {
        const std::string line = name + ": " + value;
        curl_slist* next = curl_slist_append(headers.list, line.c_str());
        if (next == nullptr) {
            throw network_error("Network error: out of memory for url: " + shown_url(url));
        }
        headers.list = next;
    }

    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, options.max_redirects);
    curl_easy_setopt(easy, CURLOPT_PATH_AS_IS, options.path_as_is ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(options.deadline.count()));
    if (!options.user_agent.empty()) {
        curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
    }
    if (headers.list != nullptr) {
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.list);
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, on_connected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, &t);
}

// How the loop left the transfer: done with libcurl's result, or stopped by us (abandon, idle
// time-out) or by a failure of the multi handle, with done false.
struct transfer_end {
    CURLcode result = CURLE_OK;
    bool done = false;
};

// Driving the transfer ourselves lets the loop wake exactly when the idle time runs out;
// libcurl's own progress calls come only about once a second on an idle connection.
transfer_end drive(CURLM* multi, CURL* easy, transfer& t) {
    const request_options& options = *t.options;
    transfer_end end;
    while (!end.done) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            end.result = CURLE_FAILED_INIT;
            break;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE && msg->easy_handle == easy) {
                end.result = msg->data.result;
                end.done = true;
            }
        }
        if (end.done) {
            break;
        }
        // The progress callback normally ends an abandoned transfer; this covers a wake-up
        // between two of its calls.
        if (t.abandoned || t.abandon_requested()) {
            t.abandoned = true;
            break;
        }
        if (t.idle_exceeded()) {
            t.idle_expired = true;
            break;
        }
        // An abandon is noticed at the next wake-up, so wake often enough to end promptly.
        auto wait = std::chrono::milliseconds(options.abandon != nullptr ? 100 : 1000);
        if (t.connected) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                options.idle_timeout - (steady::now() - t.last_activity));
            wait =
                std::clamp(left + std::chrono::milliseconds(1), std::chrono::milliseconds(1), wait);
        }
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(wait.count()), nullptr);
    }
    return end;
}

// What libcurl knows of the ended transfer; read while the handle is still in the multi handle.
struct transfer_info {
    std::string effective_url;
    long code = 0;
    std::string content_type;
    std::string curl_text;
};

transfer_info read_info(CURL* easy, const std::string& url, CURLcode result,
                        const char* error_text) {
    transfer_info info;
    const char* effective = nullptr;
    curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
    info.effective_url = effective != nullptr ? effective : url;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &info.code);
    const char* content_type = nullptr;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_TYPE, &content_type);
    info.content_type = content_type != nullptr ? content_type : "";
    info.curl_text = error_text[0] != '\0' ? error_text : curl_easy_strerror(result);
    return info;
}

// The failures in the order they are told apart: our own stops first, then libcurl's result.
void throw_on_failure(const transfer& t, const transfer_end& end, const transfer_info& info,
                      const std::string& url) {
    const request_options& options = *t.options;
    if (t.abandoned) {
        throw abandoned_error("Download abandoned for url: " + shown_url(info.effective_url));
    }
    if (t.idle_expired) {
        throw timeout_error("Read timed out: no data for " + duration_text(options.idle_timeout) +
                            " for url: " + shown_url(info.effective_url));
    }
    if (t.too_large) {
        throw network_error("Network error: response body larger than " +
                            std::to_string(options.max_body_bytes) +
                            " bytes for url: " + shown_url(info.effective_url));
    }
    if (!end.done) {
        throw network_error("Network error: the transfer could not be driven for url: " +
                            shown_url(url));
    }
    if (end.result == CURLE_OPERATION_TIMEDOUT) {
        throw timeout_error("Timed out: " + info.curl_text +
                            " for url: " + shown_url(info.effective_url));
    }
    if (end.result == CURLE_TOO_MANY_REDIRECTS) {
        throw network_error("Network error: too many redirects (more than " +
                            std::to_string(options.max_redirects) + ") for url: " + shown_url(url));
    }
    if (end.result != CURLE_OK) {
        throw network_error("Network error: " + info.curl_text +
                            " for url: " + shown_url(info.effective_url));
    }
}

// A completed transfer's response; a 4xx or 5xx status is still a failure.
response assemble(const transfer& t, transfer_info info) {
    response r;
    r.status = static_cast<int>(info.code);
    r.reason = t.status_line_code == r.status && !t.status_line_reason.empty()
                   ? t.status_line_reason
                   : std::string(http_reason::standard(r.status));
    if (r.status >= 400 && r.status <= 599) {
        throw http_error(r.status, r.reason, info.effective_url);
    }
    r.body = decode_to_utf8(t.body, charset_of(info.content_type));
    r.content_type = std::move(info.content_type);
    r.effective_url = std::move(info.effective_url);
    return r;
}

}  // namespace

std::string shown_url(std::string_view url) {
    const auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) {
        return std::string(url);
    }
    const auto authority = scheme_end + 3;
    const auto authority_end = std::min(url.find_first_of("/?#", authority), url.size());
    const auto at = url.substr(0, authority_end).rfind('@');
    if (at == std::string_view::npos || at < authority) {
        return std::string(url);
    }
    return std::string(url.substr(0, authority)) + std::string(url.substr(at + 1));
}

http_error::http_error(int status, const std::string& reason, const std::string& url)
    : http_failure("HTTP " + std::to_string(status) + (reason.empty() ? "" : " " + reason) +
                   " for url: " + shown_url(url)),
      status_(status) {}

struct session::impl {
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    char error_text[CURL_ERROR_SIZE] = {};

    impl() {
        global_init();
        easy = curl_easy_init();
        multi = curl_multi_init();
        if (easy == nullptr || multi == nullptr) {
            curl_easy_cleanup(easy);
            curl_multi_cleanup(multi);
            throw network_error("Network error: could not create an HTTP session");
        }
    }
    ~impl() {
        curl_multi_cleanup(multi);
        curl_easy_cleanup(easy);
    }
};

session::session() : impl_(std::make_unique<impl>()) {}
session::~session() = default;

response session::get(const std::string& url, const request_options& options) {
    CURL* easy = impl_->easy;
    CURLM* multi = impl_->multi;
    // A reset keeps the live connections of the multi handle, so the next request can reuse them.
    curl_easy_reset(easy);

    transfer t;
    t.options = &options;
    impl_->error_text[0] = '\0';
    slist_guard headers;
    set_up(easy, url, t, headers, impl_->error_text);

    if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
        throw network_error("Network error: could not start the request for url: " +
                            shown_url(url));
    }
    const transfer_end end = drive(multi, easy, t);
    transfer_info info = read_info(easy, url, end.result, impl_->error_text);
    // Removing an unfinished transfer closes its connection, so a stalled socket is never reused.
    curl_multi_remove_handle(multi, easy);

    throw_on_failure(t, end, info, url);
    return assemble(t, std::move(info));
}

response get(const std::string& url, const request_options& options) {
    session s;
    return s.get(url, options);
}

std::string charset_of(std::string_view content_type) {
    // Parameters follow the media type, separated by ";": text/html; charset="ISO-8859-1".
    std::size_t pos = content_type.find(';');
    while (pos != std::string_view::npos) {
        std::size_t next = content_type.find(';', pos + 1);
        std::string_view param = content_type.substr(
            pos + 1, next == std::string_view::npos ? std::string_view::npos : next - pos - 1);
        const std::string trimmed = text_format::strip(param);
        if (iequals_prefix(trimmed, "charset=")) {
            std::string value = text_format::strip(std::string_view(trimmed).substr(8));
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            return value;
        }
        pos = next;
    }
    return {};
}

std::string decode_to_utf8(std::string_view bytes, std::string_view charset) {
    const std::string name = lower_ascii(charset);
    if (name.empty() || name == "utf-8" || name == "utf8") {
        return text_format::repair_utf8(bytes);
    }
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    // NOLINTNEXTLINE(performance-no-int-to-ptr): (iconv_t)-1 is iconv_open's failure value
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return text_format::repair_utf8(bytes);
    }
    static constexpr char replacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 2);
    char buffer[4096];
    char* in = const_cast<char*>(bytes.data());  // iconv's signature; the input is not written
    size_t in_left = bytes.size();
    while (in_left > 0) {
        char* dst = buffer;
        size_t dst_left = sizeof buffer;
        const size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(buffer, static_cast<size_t>(dst - buffer));
        if (rc != static_cast<size_t>(-1)) {
            continue;
        }
        if (errno == E2BIG) {
            continue;
        }
        // EILSEQ: a byte the charset does not define; EINVAL: a sequence cut off at the end.
        out += replacement;
        ++in;
        --in_left;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush any shift state of stateful encodings.
    char* dst = buffer;
    size_t dst_left = sizeof buffer;
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(buffer, static_cast<size_t>(dst - buffer));
    iconv_close(cd);
    return text_format::repair_utf8(out);
}

}  // namespace tickmere::http_client

#include "scanner/breakout_52week_company.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <gumbo.h>
#include <pcre2.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "core/settings.h"
#include "core/text_format.h"
#include "scanner/breakout_52week.h"
#include "scanner/breakout_52week_store.h"
#include "scanner/html_text.h"

namespace tickmere::breakout_52week {
namespace {

// The range written after the words, then (as a fallback) after "52 WEEK" alone. The bounded
// lazy gap keeps a far-away number from being taken for the range.
constexpr const char* FIRST_PATTERN =
    R"(52[\s\-]*WEEK\s+RANGE.{0,150}?(\d[\d,]*(?:\.\d+)?)\s*-\s*(\d[\d,]*(?:\.\d+)?))";
constexpr const char* SECOND_PATTERN =
    R"(52[\s\-]*WEEK.{0,150}?(\d[\d,]*(?:\.\d+)?)\s*-\s*(\d[\d,]*(?:\.\d+)?))";

struct code_deleter {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
};
struct match_data_deleter {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
};

class range_pattern {
  public:
    explicit range_pattern(const char* source) {
        int error = 0;
        PCRE2_SIZE offset = 0;
        code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(source), PCRE2_ZERO_TERMINATED,
                                  PCRE2_UTF | PCRE2_UCP | PCRE2_CASELESS | PCRE2_DOTALL, &error,
                                  &offset, nullptr));
        if (!code_) {
            PCRE2_UCHAR message[256];
            pcre2_get_error_message(error, message, sizeof message);
            throw std::logic_error(std::string("52-week pattern: ") +
                                   reinterpret_cast<const char*>(message));
        }
        // JIT is a speed-up only; without it (unsupported platform) the interpreter matches alike.
        jit_ = pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE) == 0;
    }

    enum class outcome { found, none, invalid_utf };

    // The two captured numbers of the earliest match. Unless already checked, the text is checked
    // to be UTF-8 first, which costs less than repairing every page that needs no repair.
    outcome match(std::string_view text, bool checked, std::string& first,
                  std::string& second) const {
        std::unique_ptr<pcre2_match_data, match_data_deleter> data(
            pcre2_match_data_create_from_pattern(code_.get(), nullptr));
        if (!data) {
            return outcome::none;
        }
        const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
        const std::uint32_t check = checked ? PCRE2_NO_UTF_CHECK : 0;
        int rc = pcre2_match(code_.get(), subject, text.size(), 0, check, data.get(), nullptr);
        if (rc <= PCRE2_ERROR_UTF8_ERR1 && rc >= PCRE2_ERROR_UTF8_ERR21) {
            return outcome::invalid_utf;
        }
        if (rc < 0 && rc != PCRE2_ERROR_NOMATCH && jit_) {
            // A JIT resource limit is not an answer; the interpreter gives the real one.
            rc = pcre2_match(code_.get(), subject, text.size(), 0,
                             PCRE2_NO_UTF_CHECK | PCRE2_NO_JIT, data.get(), nullptr);
        }
        if (rc < 3) {
            return outcome::none;
        }
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
        first.assign(text.substr(ov[2], ov[3] - ov[2]));
        second.assign(text.substr(ov[4], ov[5] - ov[4]));
        return outcome::found;
    }

  private:
    std::unique_ptr<pcre2_code, code_deleter> code_;
    bool jit_ = false;
};

const range_pattern& first_pattern() {
    static const range_pattern p(FIRST_PATTERN);
    return p;
}
const range_pattern& second_pattern() {
    static const range_pattern p(SECOND_PATTERN);
    return p;
}

// En dash, em dash and minus sign all read as the hyphen that the patterns look for.
std::string normalise_dashes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    // All three dashes start with the byte E2; copy the runs between such bytes whole.
    for (std::size_t i = text.find('\xE2'); i != std::string_view::npos; i = text.find('\xE2', i)) {
        if (i + 2 < text.size()) {
            const auto b1 = static_cast<unsigned char>(text[i + 1]);
            const auto b2 = static_cast<unsigned char>(text[i + 2]);
            const bool en_or_em = b1 == 0x80 && (b2 == 0x93 || b2 == 0x94);  // U+2013, U+2014
            const bool minus = b1 == 0x88 && b2 == 0x92;                     // U+2212
            if (en_or_em || minus) {
                out.append(text.substr(done, i - done));
                out.push_back('-');
                done = i + 3;
                i = done;
                continue;
            }
        }
        ++i;
    }
    out.append(text.substr(done));
    return out;
}

std::string symbol_key(std::string_view symbol) {
    return text_format::upper(text_format::strip(symbol));
}

void collect_text(const GumboNode* root, std::string& out) {
    // Iterative, so a deeply nested page cannot exhaust the stack.
    std::vector<const GumboNode*> stack{root};
    while (!stack.empty()) {
        const GumboNode* node = stack.back();
        stack.pop_back();
        switch (node->type) {
            case GUMBO_NODE_TEXT:
            case GUMBO_NODE_CDATA:
            case GUMBO_NODE_WHITESPACE: {
                // gumbo decodes some out-of-range references (&#2399999999;) to a non-UTF-8 byte.
                const std::string piece =
                    text_format::strip(text_format::repair_utf8(node->v.text.text));
                if (!piece.empty()) {
                    if (!out.empty()) {
                        out.push_back(' ');
                    }
                    out += piece;
                }
                break;
            }
            case GUMBO_NODE_DOCUMENT:
            case GUMBO_NODE_ELEMENT:
            case GUMBO_NODE_TEMPLATE: {
                if (node->type == GUMBO_NODE_TEMPLATE ||
                    (node->type == GUMBO_NODE_ELEMENT &&
                     (node->v.element.tag == GUMBO_TAG_SCRIPT ||
                      node->v.element.tag == GUMBO_TAG_STYLE ||
                      node->v.element.tag == GUMBO_TAG_TEMPLATE))) {
                    break;
                }
                const GumboVector& children = node->type == GUMBO_NODE_DOCUMENT
                                                  ? node->v.document.children
                                                  : node->v.element.children;
                for (unsigned i = children.length; i > 0; --i) {
                    stack.push_back(static_cast<const GumboNode*>(children.data[i - 1]));
                }
                break;
            }
            case GUMBO_NODE_COMMENT:
                break;
        }
    }
}

week52_record start_record(std::string_view symbol, const fetch_options& options) {
    week52_record r;
    r.symbol = symbol_key(symbol);
    static const clock system_clock;
    const clock& c = options.time_source != nullptr ? *options.time_source : system_clock;
    r.updated_at = text_format::iso(c.now());
    return r;
}

}  // namespace

std::pair<double, double> extract_52_week_range(std::string_view page_text) {
    if (page_text.empty()) {
        return {0.0, 0.0};
    }
    // The dashes are whole valid sequences, so replacing them first is safe in any text.
    std::string text = normalise_dashes(page_text);
    std::string first;
    std::string second;
    bool checked = false;
    for (const range_pattern* pattern : {&first_pattern(), &second_pattern()}) {
        auto result = pattern->match(text, checked, first, second);
        if (result == range_pattern::outcome::invalid_utf) {
            text = text_format::repair_utf8(text);
            result = pattern->match(text, true, first, second);
        }
        checked = true;
        if (result == range_pattern::outcome::found) {
            const double low = clean_number(first);
            const double high = clean_number(second);
            if (low > 0 && high > 0) {
                return {low, high};
            }
        }
    }
    return {0.0, 0.0};
}

std::string page_text(std::string_view html) {
    // The shared document bounds the page's nesting and size before parsing, records no parse
    // errors and frees the tree without recursion.
    const html_text::document doc(html);
    std::string out;
    collect_text(doc.root().node(), out);
    return out;
}

std::string encode_path_segment(std::string_view symbol) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(symbol.size() * 3);
    for (const char ch : symbol) {
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                                (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '~';
        if (unreserved) {
            out.push_back(ch);
        } else {
            out.push_back('%');
            out.push_back(HEX[c >> 4]);
            out.push_back(HEX[c & 0x0F]);
        }
    }
    return out;
}

week52_record fetch_52_week_range(std::string_view symbol, http_client::session& session,
                                  const fetch_options& options) {
    week52_record result = start_record(symbol, options);
    if (result.symbol.empty()) {
        result.status = "INVALID SYMBOL";
        return result;
    }
    try {
        const std::string base = options.base_url.empty() ? portal_base_url() : options.base_url;
        const std::string url =
            base + std::string(COMPANY_PATH) + encode_path_segment(result.symbol);

        http_client::request_options request;
        request.user_agent = COMPANY_USER_AGENT;
        request.connect_timeout = options.timeout;
        request.idle_timeout = options.timeout;
        request.path_as_is = true;  // the encoded segment must reach the portal unchanged
        request.abandon = options.abandon;

        const http_client::response response = session.get(url, request);
        const auto [low, high] = extract_52_week_range(page_text(response.body));
        if (high <= 0) {
            result.status = "RANGE NOT FOUND";
            return result;
        }
        result.week_low = low;
        result.week_high = high;
        result.status = RECORD_OK;
    } catch (const http_client::abandoned_error&) {
        throw;
    } catch (const http_client::timeout_error&) {
        result.status = "TIMEOUT";
    } catch (const http_client::http_failure& e) {
        result.status = std::string("NETWORK ERROR: ") + e.what();
    } catch (const std::exception& e) {
        result.status = std::string("PARSER ERROR: ") + e.what();
    } catch (...) {
        result.status = "PARSER ERROR: unknown error";
    }
    if (result.status != RECORD_OK) {
        result.week_low = 0.0;
        result.week_high = 0.0;
    }
    return result;
}

week52_record fetch_52_week_range(std::string_view symbol) {
    // An empty symbol sends nothing, so it needs no connection either.
    if (symbol_key(symbol).empty()) {
        week52_record r = start_record(symbol, {});
        r.status = "INVALID SYMBOL";
        return r;
    }
    try {
        http_client::session session;
        return fetch_52_week_range(symbol, session);
    } catch (const std::exception& e) {
        week52_record r = start_record(symbol, {});
        r.status = std::string("NETWORK ERROR: ") + e.what();
        return r;
    }
}

week52_record get_52_week_range(std::string_view symbol, http_client::session& session,
                                const fetch_options& options) {
    lookup_writes ignored;
    return get_52_week_range(symbol, session, options, ignored);
}

week52_record get_52_week_range(std::string_view symbol, http_client::session& session,
                                const fetch_options& options, lookup_writes& writes) {
    const std::string key = symbol_key(symbol);
    writes = {writes_so_far(), 0};
    // A load needs no lock: a save replaces the file in one step.
    const week52_map loaded = load_cache();
    const json* stored_member = loaded.find(key);

    // The download holds no lock, so the window can save a manual entry meanwhile.
    week52_record fresh = fetch_52_week_range(key, session, options);

    if (fresh.week_high > 0) {
        // Saved onto the store as it is now, not as loaded before the download, so an entry
        // that someone else saved meanwhile is kept; a save of this symbol by another writer
        // after this lookup began is newer than this download and stays.
        const auto lock = lock_store();
        if (member_written_at(key, lock) <= writes.before) {
            week52_map current = load_cache_quietly();
            current.set(fresh);
            writes.saved = save_cache_locked(current, lock, std::vector<std::string>{key}).write;
        }
        return fresh;
    }
    if (stored_member != nullptr) {
        std::optional<week52_record> stored = record_from_json(*stored_member);
        if (!stored) {
            throw std::runtime_error("the stored 52-week record of " + key + " is not well-formed");
        }
        if (stored->week_high > 0) {
            stored->status = RECORD_OLD_CACHE;
            return *stored;
        }
    }
    return fresh;
}

week52_record get_52_week_range(std::string_view symbol) {
    http_client::session session;
    return get_52_week_range(symbol, session);
}

}  // namespace tickmere::breakout_52week

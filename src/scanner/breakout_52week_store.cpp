/*
 * Reads the 52-week store file into a week52_map and writes the map back as JSON laid out by hand,
 * numbering the writes that succeed. A load passes the file's text through a depth check and the
 * parser into the map; a save goes back through serialize_cache and its recursive writers into an
 * atomic file write. One mutex guards the write numbers and also serialises the saves, so a load,
 * change and save sequence has to hold it throughout.
 */
#include "scanner/breakout_52week_store.h"

#include <cmath>
#include <exception>
#include <stdexcept>
#include <unordered_map>

#include "core/app_paths.h"
#include "core/atomic_file.h"
#include "core/console_log.h"
#include "core/json_depth.h"
#include "core/text_format.h"
#include "core/unreadable_files.h"

namespace tickmere::breakout_52week {

namespace {

struct store_state {
    std::mutex m;
    // Guarded by m.
    std::uint64_t writes = 0;
    // The number of the last save that wrote each key; a key not yet written is absent, which
    // member_written_at reports as 0.
    std::unordered_map<std::string, std::uint64_t> member_writes;
};

store_state& state() {
    static store_state s;
    return s;
}

std::mutex& store_mutex() {
    return state().m;
}

// Invalid UTF-8 in an in-memory text is written as U+FFFD rather than failing every later save.
std::string quoted(const std::string& text) {
    bool plain = true;
    for (unsigned char c : text) {
        // Bytes from 0x80 up leave the fast path too, because only the dump below checks UTF-8; it
        // keeps valid non-ASCII text unescaped.
        plain = plain && c >= 0x20 && c < 0x80 && c != '"' && c != '\\';
    }
    if (plain) {  // the common case, without building a json value
        return '"' + text + '"';
    }
    return json(text).dump(-1, ' ', false, json::error_handler_t::replace);
}

void write_value(std::string& out, const json& value, int depth);

void write_indent(std::string& out, int depth) {
    out.append(static_cast<std::size_t>(depth) * 4, ' ');
}

void write_number(std::string& out, const json& value) {
    if (value.is_number_float()) {
        double v = value.get<double>();
        // JSON has no form for these; null keeps the file readable.
        out += std::isfinite(v) ? text_format::shortest(v) : "null";
    } else {
        // Integers are not passed through a double, which would round large ones beyond 2^53.
        out += value.dump();
    }
}

// The count is a parameter because the items() view of a json object has no size. At depth 1 the
// items are indented 8 blanks and the closing bracket 4.
template <typename Items, typename Each>
void write_container(std::string& out, int depth, char open, char close, const Items& items,
                     std::size_t count, Each each) {
    out += open;
    if (count == 0) {
        out += close;
        return;
    }
    out += text_format::line_end;
    std::size_t i = 0;
    for (const auto& item : items) {
        write_indent(out, depth + 1);
        each(item);
        if (++i < count) {
            out += ',';
        }
        out += text_format::line_end;
    }
    write_indent(out, depth);
    out += close;
}

void write_value(std::string& out, const json& value, int depth) {
    switch (value.type()) {
        case json::value_t::object:
            write_container(out, depth, '{', '}', value.items(), value.size(),
                            [&](const auto& item) {
                                out += quoted(item.key());
                                out += ": ";
                                write_value(out, item.value(), depth + 1);
                            });
            break;
        case json::value_t::array:
            write_container(out, depth, '[', ']', value, value.size(),
                            [&](const json& item) { write_value(out, item, depth + 1); });
            break;
        case json::value_t::string:
            out += quoted(value.get_ref<const std::string&>());
            break;
        case json::value_t::number_float:
        case json::value_t::number_integer:
        case json::value_t::number_unsigned:
            write_number(out, value);
            break;
        default:  // null, boolean; a discarded or binary value never comes from a parse
            out += value.dump();
            break;
    }
}

void check_lock(const std::unique_lock<std::mutex>& held) {
    // A released or moved-from lock fails the first test, a lock on another mutex the second.
    if (!held.owns_lock() || held.mutex() != &store_mutex()) {
        throw std::logic_error("save_cache_locked needs the held lock from lock_store()");
    }
}

}  // namespace

void ensure_cache_folder() {
    app_paths::ensure_folder(app_paths::data_folder());
}

namespace {

week52_map load(bool report) {
    ensure_cache_folder();
    auto file = app_paths::week52_cache_file();
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        return {};
    }
    json parsed;
    try {
        const std::string text = atomic_file::read(file);
        // Runs inside the try, so a text refused here ends like a parse error. Nesting matters
        // later too: write_value recurses once per level.
        json_depth::require_within(text);
        parsed = json::parse(text);
    } catch (const std::exception& e) {
        // An empty file is not marked. When file_size fails it returns a huge value, so the error
        // code has to be tested as well.
        if (std::filesystem::file_size(file, ec) > 0 && !ec) {
            unreadable_files::mark(file);
        }
        if (report) {
            console_log::write(console_log::topic::week52_load_error,
                               std::string("52-week cache loading error: ") + e.what());
        }
        return {};
    }
    week52_map cache;
    if (parsed.is_object()) {
        for (auto& item : parsed.items()) {
            cache.set(item.key(), std::move(item.value()));
        }
    }
    return cache;
}

}  // namespace

week52_map load_cache() {
    return load(true);
}

week52_map load_cache_quietly() {
    return load(false);
}

std::string serialize_cache(const week52_map& cache) {
    std::string out = "{";
    if (cache.empty()) {
        return out + "}";
    }
    out += text_format::line_end;
    std::size_t i = 0;
    for (const auto& [key, value] : cache) {
        write_indent(out, 1);
        out += quoted(key);
        out += ": ";
        write_value(out, value, 1);
        if (++i < cache.size()) {
            out += ',';
        }
        out += text_format::line_end;
    }
    return out + "}";
}

std::unique_lock<std::mutex> lock_store() {
    return std::unique_lock<std::mutex>(store_mutex());
}

save_result save_cache(const week52_map& cache,
                       const std::optional<std::vector<std::string>>& written) {
    // The mutex is not recursive: a thread that already holds lock_store() must call
    // save_cache_locked, or it would block on itself.
    auto lock = lock_store();
    return save_cache_locked(cache, lock, written);
}

save_result save_cache_locked(const week52_map& cache, const std::unique_lock<std::mutex>& held,
                              const std::optional<std::vector<std::string>>& written) {
    check_lock(held);
    ensure_cache_folder();
    save_result result;
    try {
        // Serialising happens inside the try as well, so an exception from it is also reported as
        // a failed save.
        atomic_file::write(app_paths::week52_cache_file(), serialize_cache(cache));
    } catch (const std::exception& e) {
        console_log::write(console_log::topic::week52_save_error,
                           std::string("52-week cache saving error: ") + e.what());
        result.error = e.what();
        return result;
    }
    store_state& s = state();
    // Counted only after the file is written, so a failed save uses up no number and 0 stays free
    // to mean "nothing written".
    result.write = ++s.writes;
    // No list and an empty list differ: the first stamps every member, the second stamps none
    // though the count still rises. With 4 writes so far and a list of just "ABC", this save is 5,
    // "ABC" gets 5 and the others keep their numbers.
    if (!written) {
        for (const auto& member : cache) {
            s.member_writes[member.first] = result.write;
        }
    } else {
        for (const std::string& key : *written) {
            s.member_writes[key] = result.write;
        }
    }
    return result;
}

std::uint64_t writes_so_far() {
    auto lock = lock_store();
    return state().writes;
}

// Takes the caller's lock so that the answer still holds when the caller saves under that same
// lock. If writes_so_far() gave 4 earlier and this gives 5, the member was saved in between.
std::uint64_t member_written_at(const std::string& key, const std::unique_lock<std::mutex>& held) {
    check_lock(held);
    const auto& writes = state().member_writes;
    const auto it = writes.find(key);
    return it == writes.end() ? 0 : it->second;
}

}  // namespace tickmere::breakout_52week

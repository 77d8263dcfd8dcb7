#include "core/unreadable_files.h"
#include "core/console_log.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <system_error>

#include "core/path_text.h"

namespace tickmere::unreadable_files {

namespace {

struct registry {
    std::mutex m;
    std::set<std::filesystem::path> marked;
    std::function<void(const std::string&)> listener;
};

registry& state() {
    static registry r;
    return r;
}

std::filesystem::path key(const std::filesystem::path& file) {
    std::error_code ec;
    auto p = std::filesystem::weakly_canonical(file, ec);
    return ec ? file.lexically_normal() : p;
}

// base itself, or base with "-2", "-3"... when taken: an earlier kept file is never overwritten.
std::filesystem::path free_name(const std::filesystem::path& base) {
    std::error_code ec;
    auto candidate = base;
    for (int i = 2; std::filesystem::exists(candidate, ec); ++i) {
        candidate = base;
        candidate += "-" + std::to_string(i);
    }
    return candidate;
}

std::filesystem::path copy_name(const std::filesystem::path& file, time_point now) {
    const local_fields t = to_local(now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, ".unreadable-%04d%02d%02d-%02d%02d%02d", t.year, t.month,
                  t.day, t.hour, t.minute, t.second);
    auto base = file;
    base += stamp;
    return free_name(base);
}

}  // namespace

void mark(const std::filesystem::path& file) {
    registry& r = state();
    std::lock_guard lock(r.m);
    r.marked.insert(key(file));
}

bool is_marked(const std::filesystem::path& file) {
    registry& r = state();
    std::lock_guard lock(r.m);
    return r.marked.count(key(file)) != 0;
}

std::optional<std::filesystem::path> keep_before_save(const std::filesystem::path& file,
                                                      time_point now) {
    registry& r = state();
    std::unique_lock lock(r.m);
    const auto it = r.marked.find(key(file));
    if (it == r.marked.end()) {
        return std::nullopt;
    }
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        r.marked.erase(it);  // gone meanwhile: nothing left to lose
        return std::nullopt;
    }
    const auto copy = copy_name(file, now);
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::none, ec);
    if (ec) {
        throw std::system_error(ec, "Cannot keep " + path_text::utf8(file));
    }
    r.marked.erase(it);
    const std::string message =
        path_text::utf8(file) + " could not be read; it was kept as " + path_text::utf8(copy);
    lock.unlock();
    announce(message);
    return copy;
}

void announce(const std::string& message) {
    registry& r = state();
    std::unique_lock lock(r.m);
    auto listener = r.listener;
    lock.unlock();
    console_log::write(console_log::topic::unreadable_file, message);
    if (listener) {
        listener(message);
    }
}

std::filesystem::path move_aside(const std::filesystem::path& file) {
    auto base = file;
    base += ".unreadable";
    auto aside = free_name(base);
    std::filesystem::rename(file, aside);
    return aside;
}

void set_listener(std::function<void(const std::string& message)> listener) {
    registry& r = state();
    std::lock_guard lock(r.m);
    r.listener = std::move(listener);
}

}  // namespace tickmere::unreadable_files

/*
 * Sends each message either to standard output or to the newest capture, under one mutex that also
 * guards the captured lists. Captures form a chain through outer_, so they must end in the reverse
 * order of their creation.
 */
#include "core/console_log.h"

#include <iostream>
#include <mutex>

namespace tickmere::console_log {

namespace {

std::mutex& sink_lock() {
    // Built on first use, so a write during another file's static initialization still finds a
    // ready mutex.
    static std::mutex m;
    return m;
}

capture*& current_capture() {
    static capture* c = nullptr;
    return c;
}

}  // namespace

void write(topic about, std::string_view text) {
    std::lock_guard lock(sink_lock());
    if (capture* c = current_capture()) {
        c->messages_.push_back({about, std::string(text)});
        return;
    }
    std::cout << text << std::endl;
}

capture::capture() {
    std::lock_guard lock(sink_lock());
    outer_ = current_capture();
    current_capture() = this;
}

capture::~capture() {
    std::lock_guard lock(sink_lock());
    current_capture() = outer_;
}

std::vector<message> capture::messages() const {
    std::lock_guard lock(sink_lock());
    return messages_;
}

std::vector<std::string> capture::texts(topic about) const {
    std::lock_guard lock(sink_lock());
    std::vector<std::string> out;
    for (const message& m : messages_) {
        if (m.about == about) {
            out.push_back(m.text);
        }
    }
    return out;
}

}  // namespace tickmere::console_log

/*
 * Keeps one page read ahead of the one being served, so its recorded time shows whether it is due
 * and its absence marks the end. The first request starts the clock and gets the first page; later
 * paced requests move on to the newest page that is due.
 */
#include "portal_sim/replay.h"

#include <stdexcept>

#include "core/path_text.h"

#include "recording/recording_file.h"

namespace tickmere::portal_sim {

replay_source::replay_source(const std::filesystem::path& file, double speed, clock_function now)
    : reader_(std::make_unique<recording::reader>(file)), speed_(speed), now_(std::move(now)) {
    advance();
    if (!upcoming_) {
        throw recording::recording_error(path_text::utf8(file) + " holds no pages");
    }
    first_time_ = upcoming_->first;
}

replay_source::~replay_source() = default;

void replay_source::advance() {
    if (auto p = reader_->next()) {
        upcoming_.emplace(p->time, std::move(p->text));
    } else {
        upcoming_.reset();
    }
}

const std::string& replay_source::next_page() {
    const auto take = [this] {
        current_ = std::move(upcoming_->second);
        ++position_;
        advance();
    };
    if (speed_ <= 0.0 || !started_) {
        if (!started_) {
            started_ = now_();
        }
        if (upcoming_) {
            take();
        }
        return current_;
    }
    const std::chrono::duration<double> elapsed = now_() - *started_;
    // At speed 10, a page recorded 60 s after the first is due 6 s after the first request. Pages
    // passed over on the way still count in position_.
    while (upcoming_) {
        const std::chrono::duration<double> due = upcoming_->first - first_time_;
        if (due.count() / speed_ > elapsed.count()) {
            break;
        }
        take();
    }
    return current_;
}

}  // namespace tickmere::portal_sim

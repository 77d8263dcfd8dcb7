#pragma once
// A recorded day served again: the market-watch pages of a recording in their order, either one
// per request or paced by their recorded times divided by a speed factor.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tickmere::recording {
class reader;
}

namespace tickmere::portal_sim {

class replay_source {
  public:
    using clock_function = std::function<std::chrono::steady_clock::time_point()>;

    // speed 0: the next page on every request. speed N > 0: the page whose recorded time, counted
    // from the first page and divided by N, has been reached since the first request. After the
    // last page, the last page again (the market has closed). Throws recording::recording_error.
    replay_source(const std::filesystem::path& file, double speed, clock_function now);
    ~replay_source();
    replay_source(const replay_source&) = delete;
    replay_source& operator=(const replay_source&) = delete;

    const std::string& next_page();
    // How many pages have been served so far, counting a page served again once.
    std::size_t position() const { return position_; }
    bool finished() const { return !upcoming_; }

  private:
    void advance();

    std::unique_ptr<recording::reader> reader_;
    double speed_;
    clock_function now_;
    std::optional<std::chrono::steady_clock::time_point> started_;
    std::chrono::system_clock::time_point first_time_{};
    std::string current_;
    std::optional<std::pair<std::chrono::system_clock::time_point, std::string>> upcoming_;
    std::size_t position_ = 0;
};

}  // namespace tickmere::portal_sim

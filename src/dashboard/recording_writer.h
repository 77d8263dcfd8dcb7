#pragma once
// The recorder's own thread: pages are appended in the order the scans gave them, so the first
// append of a day, which reads the whole day file through (hundreds of megabytes late in a long
// day), never holds the window's thread.
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/clock.h"

namespace tickmere::recording {
class recorder;
}

namespace tickmere::dashboard {

class recording_writer {
  public:
    explicit recording_writer(std::unique_ptr<recording::recorder> recorder);
    // Writes the pages still waiting, then joins the thread.
    ~recording_writer();
    recording_writer(const recording_writer&) = delete;
    recording_writer& operator=(const recording_writer&) = delete;

    // Queues one page; a failure prints "Recording save error: {reason}" from the thread.
    void append(std::string page_text, time_point time);
    // True from an append until its page is written (or has failed).
    bool busy() const;
    // The retention the thread uses from its next append on (the Preferences window's choice).
    void set_keep_days(int days);

  private:
    void run();

    std::unique_ptr<recording::recorder> recorder_;
    mutable std::mutex m_;
    std::condition_variable wake_;
    std::deque<std::pair<std::string, time_point>> queue_;
    int keep_days_ = 0;  // 0: as the recorder was made
    bool writing_ = false;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything it reads exists
};

}  // namespace tickmere::dashboard

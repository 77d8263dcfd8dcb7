#pragma once
// The day book's side of a day, fed the engine's outcomes in page order. Every page waits for
// the engine's thread, so with the pages parsed on several threads the book is kept on a thread
// of its own, and the outcomes are freed there too: the engine's thread only runs the engine.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "core/clock.h"
#include "engine/scan_row.h"
#include "scorecard/day_book.h"

namespace tickmere::scorecard {

class book_feed {
  public:
    // threaded false: each outcome goes into the book on the caller's thread as it is given.
    book_feed(day_books::day_book& day, bool threaded);
    // Stops the book's thread, leaving outcomes not yet booked (the day was given up).
    ~book_feed();
    book_feed(const book_feed&) = delete;
    book_feed& operator=(const book_feed&) = delete;

    void add(time_point time, bool session_start, scan_outcome&& outcome);
    // Returns once every outcome given is in the book; throws what keeping the book threw.
    void finish();

  private:
    struct entry {
        time_point time;
        bool session_start = false;
        scan_outcome outcome;
    };

    void loop();

    day_books::day_book& day_;
    std::mutex m_;
    std::condition_variable has_work_;
    std::condition_variable has_room_;  // also: the queue ran dry, or the thread failed
    std::deque<entry> queue_;
    bool busy_ = false;  // the book's thread is booking an entry taken off the queue
    bool stopping_ = false;
    std::exception_ptr failure_;
    std::thread worker_;
};

}  // namespace tickmere::scorecard

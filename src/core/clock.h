#pragma once
// Every part that reads the time asks a clock, so tests can fix and advance it.
#include <chrono>
#include <string>

namespace tickmere {

using time_point = std::chrono::system_clock::time_point;
// Time that never runs backwards, for intervals; meaningless as a date.
using steady_point = std::chrono::steady_clock::time_point;

// A local date-time broken into fields, without a zone.
struct local_fields {
    int year = 1970;
    int month = 1;  // 1..12
    int day = 1;    // 1..31
    int hour = 0;
    int minute = 0;
    int second = 0;
    int microsecond = 0;
};

local_fields to_local(time_point t);
time_point from_local(const local_fields& f);

class clock {
  public:
    // The system clock until set() fixes the time.
    time_point now() const;
    // The steady clock until the time is fixed; then it moves with every forward step of the
    // fixed time and stands still when the time is set back, as a real steady clock would.
    steady_point steady_now() const;
    void set(time_point t);
    void set_local(const local_fields& f) { set(from_local(f)); }
    void advance(std::chrono::microseconds d);
    bool is_fixed() const { return fixed_; }

  private:
    bool fixed_ = false;
    time_point fixed_time_{};
    steady_point fixed_steady_{};
};

}  // namespace tickmere

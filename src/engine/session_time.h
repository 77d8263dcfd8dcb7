#pragma once
// Trading time: the exchange's session hours per weekday, and the map from real time to the
// minutes of trading a multi-day chart is drawn on, so nights, weekends and closed hours take
// no width. No Qt here.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"

namespace tickmere::session_time {

// Minutes after local midnight.
struct span {
    int open = 0;
    int close = 0;

    bool operator==(const span&) const = default;
};

// Index 0 is Sunday, as in std::tm. A day without spans is closed.
using week_hours = std::array<std::vector<span>, 7>;

// Reads "Mon-Thu 09:30-15:30, Fri 09:15-12:00 14:30-16:30": entries split by commas, each a day
// or a day range followed by one or more spans. None when any part cannot be read, a span is
// empty or spans of one day overlap.
std::optional<week_hours> parse_hours(std::string_view text);
std::string hours_text(const week_hours& hours);

// The local day of a time, and its minute after midnight, worked out once an hour: a month
// of five-minute points is 8,640 conversions otherwise (clocks change on whole hours).
class local_clock {
  public:
    struct reading {
        int day_key = 0;  // year * 10000 + month * 100 + day
        int weekday = 0;  // 0 is Sunday
        int minute = 0;   // minutes after midnight
        double second = 0.0;
    };
    reading read(time_point t);

  private:
    time_point hour_start_{};
    time_point hour_end_{};
    reading hour_{};
};

// One stretch of the drawn time axis: [start, end) in real time, drawn from x on (minutes).
struct piece {
    time_point start;
    time_point end;
    double x = 0.0;
    int day_key = 0;
    bool starts_session = false;  // the first piece of its day

    double width() const;
};

class time_map {
  public:
    // One straight stretch from start to end: a single day drawn on the clock (Today).
    static time_map linear(time_point start, time_point end);
    // The session spans of every day that holds one of the times (any order), in order: days
    // without a time inside their hours do not appear.
    static time_map sessions(const week_hours& hours, const std::vector<time_point>& times);

    // The x of a time inside a piece (its end is the next piece's start, or closed); none
    // outside every piece.
    std::optional<double> x_of(time_point t) const;
    // The real time at x, clamped to the drawn stretches.
    time_point time_of(double x) const;
    double width() const;
    bool empty() const { return pieces_.empty(); }
    bool linear() const { return linear_; }
    const std::vector<piece>& pieces() const { return pieces_; }

  private:
    std::vector<piece> pieces_;
    bool linear_ = false;
};

}  // namespace tickmere::session_time

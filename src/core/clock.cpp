/*
 * Converts between system-clock instants and local calendar fields with the C library's zone
 * rules, and runs a clock that follows the system until a time is set. From then on both of its
 * readings come from stored values, which change only through set.
 */
#include "core/clock.h"

#include <ctime>

namespace tickmere {

namespace {
std::tm local_tm(std::time_t t) {
    std::tm out{};
#ifdef _WIN32
    localtime_s(&out, &t);
#else
    localtime_r(&t, &out);
#endif
    return out;
}
}  // namespace

local_fields to_local(time_point t) {
    using namespace std::chrono;
    // floor rounds toward the past, so micros stays within 0..999999 even for times before 1970.
    auto secs = floor<seconds>(t);
    auto micros = duration_cast<microseconds>(t - secs).count();
    std::tm tm = local_tm(system_clock::to_time_t(time_point(secs)));
    return local_fields{
        tm.tm_year + 1900, tm.tm_mon + 1,           tm.tm_mday, tm.tm_hour, tm.tm_min,
        tm.tm_sec,         static_cast<int>(micros)};
}

time_point from_local(const local_fields& f) {
    std::tm tm{};
    tm.tm_year = f.year - 1900;
    tm.tm_mon = f.month - 1;
    tm.tm_mday = f.day;
    tm.tm_hour = f.hour;
    tm.tm_min = f.minute;
    tm.tm_sec = f.second;
    // -1 makes mktime work out whether summer time applies; the 0 left by tm{} would claim
    // standard time.
    tm.tm_isdst = -1;
    std::time_t t = std::mktime(&tm);
    return std::chrono::system_clock::from_time_t(t) + std::chrono::microseconds(f.microsecond);
}

time_point clock::now() const {
    if (fixed_) {
        return fixed_time_;
    }
    return std::chrono::time_point_cast<time_point::duration>(std::chrono::system_clock::now());
}

steady_point clock::steady_now() const {
    return fixed_ ? fixed_steady_ : std::chrono::steady_clock::now();
}

void clock::set(time_point t) {
    if (!fixed_) {
        // The first set freezes the steady reading at the real one, so intervals already begun
        // stay meaningful.
        fixed_steady_ = std::chrono::steady_clock::now();
    } else if (t > fixed_time_) {
        fixed_steady_ += t - fixed_time_;
    }
    fixed_ = true;
    fixed_time_ = t;
}

void clock::advance(std::chrono::microseconds d) {
    set((fixed_ ? fixed_time_ : now()) + d);
}

}  // namespace tickmere

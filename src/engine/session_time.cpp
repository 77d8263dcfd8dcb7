/*
 * Reads and writes weekly trading hours as text, and lays the trading stretches of chosen days end
 * to end on an axis measured in minutes. Parsed hours go into time_map::sessions together with the
 * times to be drawn; it picks the days through local_clock and builds pieces sorted both by start
 * time and by x. The lookups in both directions are binary searches that depend on that order. A
 * linear map is the same structure with a single piece, so the lookups serve both kinds.
 */
#include "engine/session_time.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

namespace tickmere::session_time {

namespace {

constexpr std::array<std::string_view, 7> DAY_NAMES = {"Sun", "Mon", "Tue", "Wed",
                                                       "Thu", "Fri", "Sat"};

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

std::optional<int> day_of(std::string_view name) {
    for (std::size_t i = 0; i < DAY_NAMES.size(); ++i) {
        // The length is checked first because std::equal reads as many characters from the day
        // name as the input has. Setting bit 0x20 makes the letter case irrelevant, so "MON"
        // matches "Mon".
        if (name.size() == 3 &&
            std::equal(name.begin(), name.end(), DAY_NAMES[i].begin(),
                       [](char a, char b) { return (a | 0x20) == (b | 0x20); })) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

// "HH:MM", 00:00 to 24:00.
std::optional<int> minute_of(std::string_view s) {
    if (s.size() != 5 || s[2] != ':') {
        return std::nullopt;
    }
    int h = 0;
    int m = 0;
    // Comparing the end pointers makes sure both characters were used, so "9x:30" fails. 24:00
    // passes as 1440, which lets a span close at midnight, while 24:01 does not.
    if (std::from_chars(s.data(), s.data() + 2, h).ptr != s.data() + 2 ||
        std::from_chars(s.data() + 3, s.data() + 5, m).ptr != s.data() + 5 || m > 59 ||
        h * 60 + m > 24 * 60) {
        return std::nullopt;
    }
    return h * 60 + m;
}

// Keeps empty parts: "a,,b" gives three and empty text gives one empty part. parse_hours relies on
// this to refuse empty text and stray commas, as such an entry has no words.
std::vector<std::string_view> split(std::string_view s, char by) {
    std::vector<std::string_view> out;
    while (true) {
        const auto at = s.find(by);
        out.push_back(trim(s.substr(0, at)));
        if (at == std::string_view::npos) {
            return out;
        }
        s.remove_prefix(at + 1);
    }
}

std::string hh_mm(int minute) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d", minute / 60, minute % 60);
    return text;
}

// The encoding counts from Sunday as 0, the same index week_hours uses.
int weekday_of(int year, int month, int day) {
    using namespace std::chrono;
    const sys_days d{std::chrono::year{year} / std::chrono::month{static_cast<unsigned>(month)} /
                     std::chrono::day{static_cast<unsigned>(day)}};
    return static_cast<int>(weekday{d}.c_encoding());
}

}  // namespace

std::optional<week_hours> parse_hours(std::string_view text) {
    week_hours hours;
    for (const std::string_view entry : split(text, ',')) {
        std::vector<std::string_view> words;
        // Repeated spaces give empty parts, which are dropped here so that only real words count.
        for (const std::string_view w : split(entry, ' ')) {
            if (!w.empty()) {
                words.push_back(w);
            }
        }
        if (words.size() < 2) {
            return std::nullopt;
        }
        const auto dash = words[0].find('-');
        // Without a dash the substr takes the whole word, and the single day serves as first and
        // last.
        const auto first = day_of(words[0].substr(0, dash));
        const auto last =
            dash == std::string_view::npos ? first : day_of(words[0].substr(dash + 1));
        // Ranges run in index order from Sunday and do not wrap: "Fri-Sun" is 5 to 0 and is
        // refused.
        if (!first || !last || *last < *first) {
            return std::nullopt;
        }
        std::vector<span> spans;
        for (std::size_t i = 1; i < words.size(); ++i) {
            const auto parts = split(words[i], '-');
            // A span has to be one word, so "09:30 - 15:30" with spaces inside is refused.
            if (parts.size() != 2) {
                return std::nullopt;
            }
            const auto open = minute_of(parts[0]);
            const auto close = minute_of(parts[1]);
            if (!open || !close || *close <= *open) {
                return std::nullopt;
            }
            spans.push_back({*open, *close});
        }
        for (int d = *first; d <= *last; ++d) {
            auto& day = hours[static_cast<std::size_t>(d)];
            // Spans are appended, so a day named by two entries gathers the spans of both.
            day.insert(day.end(), spans.begin(), spans.end());
            std::sort(day.begin(), day.end(),
                      [](const span& a, const span& b) { return a.open < b.open; });
            // With the spans sorted by opening, comparing neighbours is enough to find an overlap.
            // Spans that touch, one closing at 12:00 and the next opening at 12:00, are accepted.
            for (std::size_t i = 1; i < day.size(); ++i) {
                if (day[i].open < day[i - 1].close) {
                    return std::nullopt;
                }
            }
        }
    }
    return hours;
}

std::string hours_text(const week_hours& hours) {
    // Days with the same spans in a row are written as one range, from Monday on.
    std::string out;
    const auto order = std::array<int, 7>{1, 2, 3, 4, 5, 6, 0};
    for (std::size_t i = 0; i < order.size();) {
        const auto& spans = hours[static_cast<std::size_t>(order[i])];
        std::size_t j = i + 1;
        while (j < order.size() && hours[static_cast<std::size_t>(order[j])] == spans) {
            ++j;
        }
        // A run of closed days writes nothing, but it still ends the range before it: with
        // Wednesday closed, equal hours on the other weekdays come out as "Mon-Tue" and "Thu-Fri".
        if (!spans.empty()) {
            if (!out.empty()) {
                out += ", ";
            }
            out += DAY_NAMES[static_cast<std::size_t>(order[i])];
            if (j - i > 1) {
                out += "-";
                out += DAY_NAMES[static_cast<std::size_t>(order[j - 1])];
            }
            for (const span& s : spans) {
                out += " " + hh_mm(s.open) + "-" + hh_mm(s.close);
            }
        }
        i = j;
    }
    return out;
}

local_clock::reading local_clock::read(time_point t) {
    // The two bounds start out equal, so the first call cannot fall between them and fills the
    // cache. Later times in the same hour skip the conversion, in whatever order they come.
    if (t < hour_start_ || t >= hour_end_) {
        const local_fields f = to_local(t);
        hour_start_ = t - std::chrono::minutes(f.minute) - std::chrono::seconds(f.second) -
                      std::chrono::microseconds(f.microsecond);
        hour_end_ = hour_start_ + std::chrono::hours(1);
        hour_.day_key = f.year * 10000 + f.month * 100 + f.day;
        hour_.weekday = weekday_of(f.year, f.month, f.day);
        hour_.minute = f.hour * 60;
    }
    reading r = hour_;
    // For 09:47:30.5 the hour gives 540 minutes and 2850.5 seconds lie past its start: 47 whole
    // minutes make 587, and 30.5 seconds remain.
    const double seconds = std::chrono::duration<double>(t - hour_start_).count();
    const int whole = static_cast<int>(seconds / 60.0);
    r.minute += whole;
    r.second = seconds - whole * 60.0;
    return r;
}

double piece::width() const {
    return std::chrono::duration<double, std::ratio<60>>(end - start).count();
}

time_map time_map::linear(time_point start, time_point end) {
    time_map m;
    m.linear_ = true;
    // An end before the start is raised to the start, giving a piece of zero width instead of a
    // negative one.
    piece p{start, std::max(end, start), 0.0, 0, true};
    m.pieces_.push_back(p);
    return m;
}

time_map time_map::sessions(const week_hours& hours, const std::vector<time_point>& times) {
    // The days that hold a time inside their hours, each once.
    local_clock clock;
    std::vector<local_fields> days;
    std::vector<int> keys;
    for (const time_point t : times) {
        const auto r = clock.read(t);
        // Only accepted days are in keys, so a time outside the hours does not rule out its day; a
        // later time inside them can still add it.
        if (std::find(keys.begin(), keys.end(), r.day_key) != keys.end()) {
            continue;
        }
        const auto& spans = hours[static_cast<std::size_t>(r.weekday)];
        // Seconds are kept as a fraction, so a time just before the close still counts as inside.
        const double minute = r.minute + r.second / 60.0;
        if (std::any_of(spans.begin(), spans.end(),
                        [&](const span& s) { return minute >= s.open && minute < s.close; })) {
            keys.push_back(r.day_key);
            days.push_back({r.day_key / 10000, r.day_key / 100 % 100, r.day_key % 100});
        }
    }
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
    }
    // Year, month and day run from high digits to low in the key, so number order is date order.
    // Indexes are sorted because keys and days must stay paired.
    std::sort(order.begin(), order.end(), [&](auto a, auto b) { return keys[a] < keys[b]; });
    time_map m;
    double x = 0.0;
    for (const std::size_t i : order) {
        const local_fields& d = days[i];
        bool first = true;
        // All spans of a chosen day are laid out, even those that hold none of the times.
        for (const span& s : hours[static_cast<std::size_t>(weekday_of(d.year, d.month, d.day))]) {
            local_fields open = d;
            open.hour = s.open / 60;
            open.minute = s.open % 60;
            local_fields close = d;
            close.hour = s.close / 60;
            close.minute = s.close % 60;
            piece p{from_local(open), from_local(close), x, keys[i], first};
            // x grows by trading minutes alone: after a day of 09:30-15:30 the next day opens at x
            // = 360, with no gap for the night.
            x += p.width();
            m.pieces_.push_back(p);
            first = false;
        }
    }
    return m;
}

std::optional<double> time_map::x_of(time_point t) const {
    // The last piece starting at or before t.
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), t,
                               [](time_point v, const piece& p) { return v < p.start; });
    if (it == pieces_.begin()) {
        return std::nullopt;
    }
    const piece& p = *std::prev(it);
    // The end is exclusive, so a time in a break or after the close has no x.
    if (t >= p.end) {
        return std::nullopt;
    }
    return p.x + std::chrono::duration<double, std::ratio<60>>(t - p.start).count();
}

time_point time_map::time_of(double x) const {
    if (pieces_.empty()) {
        return {};
    }
    auto it = std::upper_bound(pieces_.begin(), pieces_.end(), x,
                               [](double v, const piece& p) { return v < p.x; });
    // An x left of the first piece uses that piece, and the clamp below brings it to its start; an
    // x past the last piece comes back as its end. Where two pieces meet, the later one wins: x =
    // 360 above is the next day's opening, not the first day's close.
    const piece& p = it == pieces_.begin() ? pieces_.front() : *std::prev(it);
    const double into = std::clamp(x - p.x, 0.0, p.width());
    return p.start + std::chrono::duration_cast<time_point::duration>(
                         std::chrono::duration<double, std::ratio<60>>(into));
}

double time_map::width() const {
    // Each x already includes the widths before it, so the last piece alone gives the total.
    return pieces_.empty() ? 0.0 : pieces_.back().x + pieces_.back().width();
}

}  // namespace tickmere::session_time

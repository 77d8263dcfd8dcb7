#include "database/history_series.h"

#include <SQLiteCpp/Statement.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "database/history_db.h"
#include "engine/scan_engine.h"

namespace tickmere::history_db {

namespace {

// "YYYY-MM-DD HH:MM:SS"; anything else is not a snapshot time. Converting a local time is
// slow, and a month has 8,640 snapshots: the start of each hour is converted once and the
// minutes and seconds added (clocks change on whole hours, so that stays exact).
class snapshot_time_reader {
  public:
    std::optional<time_point> read(std::string_view s) {
        if (s.size() != 19 || s[4] != '-' || s[7] != '-' || s[10] != ' ' || s[13] != ':' ||
            s[16] != ':') {
            return std::nullopt;
        }
        local_fields f;
        if (!field(s, 0, 4, f.year) || !field(s, 5, 2, f.month) || !field(s, 8, 2, f.day) ||
            !field(s, 11, 2, f.hour) || !field(s, 14, 2, f.minute) || !field(s, 17, 2, f.second) ||
            f.minute > 59 || f.second > 59) {
            return std::nullopt;
        }
        const std::string_view hour = s.substr(0, 13);
        if (hour != hour_text_) {
            hour_text_.assign(hour);
            local_fields start = f;
            start.minute = 0;
            start.second = 0;
            hour_start_ = from_local(start);
        }
        return hour_start_ + std::chrono::minutes(f.minute) + std::chrono::seconds(f.second);
    }

  private:
    static bool field(std::string_view s, std::size_t at, std::size_t len, int& out) {
        const auto [end, ec] = std::from_chars(s.data() + at, s.data() + at + len, out);
        return ec == std::errc() && end == s.data() + at + len;
    }
    std::string hour_text_;
    time_point hour_start_{};
};

}  // namespace

chart_series::series load_history_series(const std::filesystem::path& db_file,
                                         const std::string& upper_symbol, int days, time_point now,
                                         double week_high) {
    chart_series::series out;
    SQLite::Database db = get_connection(db_file);
    const std::string start = window_start(std::max(1, days), now);
    // Read from the chart's covering index, which also holds each symbol's rows in this order.
    SQLite::Statement rows(db,
                           "SELECT snapshot_time, rank, current, volume, signal FROM "
                           "stock_history INDEXED BY idx_stock_history_chart WHERE symbol = ? "
                           "AND snapshot_time >= ? ORDER BY snapshot_time, id");
    rows.bind(1, upper_symbol);
    rows.bind(2, start);
    // Each point's time text, kept for the left-Top look-ups below without a string per row.
    using stamp_text = std::array<char, 19>;
    std::vector<stamp_text> stamps;
    snapshot_time_reader times;
    while (rows.executeStep()) {
        const SQLite::Column time_column = rows.getColumn(0);
        const std::string_view stamp(time_column.getText(),
                                     static_cast<std::size_t>(time_column.getBytes()));
        const std::optional<time_point> t = times.read(stamp);
        if (!t) {
            continue;
        }
        chart_series::point p;
        p.time = *t;
        // The snapshot writer stores numbers; SQLite's own conversion reads them back.
        p.rank = rows.getColumn(1).getInt();
        p.price = rows.getColumn(2).getDouble();
        p.volume = rows.getColumn(3).getInt64();
        const SQLite::Column signal_column = rows.getColumn(4);
        p.signal = chart_series::signal_from_text(std::string_view(
            signal_column.getText(), static_cast<std::size_t>(signal_column.getBytes())));
        p.at_or_above_high = week_high > 0 && p.price >= week_high;
        p.gap_before = !out.points.empty() && p.time - out.points.back().time > HISTORY_GAP;
        out.points.push_back(p);
        stamp_text& kept = stamps.emplace_back();
        std::copy(stamp.begin(), stamp.end(), kept.begin());
    }
    chart_series::add_markers(out, 0, MONITOR_LIMIT);

    // Only the Top rows are stored: a snapshot without the symbol is one where it was not in it.
    SQLite::Statement between(db,
                              "SELECT 1 FROM stock_history WHERE snapshot_time > ? AND "
                              "snapshot_time < ? LIMIT 1");
    const auto snapshot_between = [&](const std::string& after, const std::string& before) {
        between.reset();
        between.bind(1, after);
        between.bind(2, before);
        return between.executeStep();
    };
    const auto text = [](const stamp_text& t) { return std::string(t.data(), t.size()); };
    for (std::size_t i = 0; i < out.points.size(); ++i) {
        const bool last = i + 1 == out.points.size();
        if ((last || out.points[i + 1].gap_before) &&
            snapshot_between(text(stamps[i]), last ? std::string("9999") : text(stamps[i + 1]))) {
            out.markers.push_back({chart_series::marker_kind::left_top, i});
        }
    }
    std::stable_sort(out.markers.begin(), out.markers.end(),
                     [](const auto& a, const auto& b) { return a.index < b.index; });
    return out;
}

}  // namespace tickmere::history_db

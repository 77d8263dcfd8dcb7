// The symbol charts: opening a 30-day chart over a history database of 864,000 rows (100 Top
// rows every five minutes for 30 days), and what open charts add to one scan of the window for
// markets of 500 and 1000 symbols (the download left out, as in bench_dashboard_scan).
#include <benchmark/benchmark.h>

#include <SQLiteCpp/SQLiteCpp.h>
#include <QApplication>
#include "bench_quiet.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/app_paths.h"
#include "core/clock.h"
#include "core/text_format.h"
#include "dashboard/chart_canvas.h"
#include "dashboard/chart_windows.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/message_boxes.h"
#include "dashboard/scan_cycle.h"
#include "dashboard/symbol_chart.h"
#include "database/history_db.h"
#include "database/history_series.h"
#include "engine/scan_engine.h"
#include "portal_sim/portal_sim.h"
#include "scanner/market_watch.h"

namespace {

using namespace tickmere;
using namespace std::chrono_literals;
using bench::quiet_console;

constexpr int HISTORY_SYMBOLS = 100;
constexpr int HISTORY_SNAPSHOTS = 30 * 24 * 12;  // 8,640: every five minutes for 30 days

const time_point& bench_now() {
    static const time_point t = from_local({2025, 3, 10, 15, 30, 0, 0});
    return t;
}

// The history of a month, written once: symbol S000 is in every snapshot, the others rotate.
const std::filesystem::path& month_history() {
    static const std::filesystem::path db = [] {
        auto path = app_paths::database_folder() / "bench_month.db";
        std::filesystem::remove(path);
        SQLite::Database conn = history_db::get_connection(path);
        SQLite::Transaction tx(conn);
        SQLite::Statement insert(conn,
                                 "INSERT INTO stock_history (snapshot_time, symbol, rank, current, "
                                 "change_percent, volume, vol_change, status, score, signal) "
                                 "VALUES (?, ?, ?, ?, 0, ?, 0, '-', 50, ?)");
        const char* signal_texts[] = {"Weak", "Watch", "Strong Watch"};
        for (int s = 0; s < HISTORY_SNAPSHOTS; ++s) {
            const std::string stamp = text_format::date_time(
                bench_now() - std::chrono::minutes(5) * (HISTORY_SNAPSHOTS - 1 - s));
            for (int r = 0; r < HISTORY_SYMBOLS; ++r) {
                const int symbol = r == 0 ? 0 : 1 + (r + s) % 150;
                char name[8];
                std::snprintf(name, sizeof name, "S%03d", symbol);
                insert.bind(1, stamp);
                insert.bind(2, name);
                insert.bind(3, r + 1);
                insert.bind(4, 100.0 + (s % 97) * 0.25);
                insert.bind(5, 1000 * (s % 500 + 1));
                insert.bind(6, signal_texts[(s / 40) % 3]);
                insert.exec();
                insert.reset();
            }
        }
        tx.commit();
        return path;
    }();
    return db;
}

// The read alone: the symbol's 8,640 rows as chart points.
void BM_history_series_30_days(benchmark::State& state) {
    const auto& db = month_history();
    std::size_t points = 0;
    for (auto _ : state) {
        const auto s = history_db::load_history_series(db, "S000", 30, bench_now(), 120.0);
        points = s.points.size();
        benchmark::DoNotOptimize(s);
    }
    state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_history_series_30_days)->Unit(benchmark::kMillisecond);

// Opening: the window built, the month read and drawn, and its first paint.
void BM_open_30_day_chart(benchmark::State& state) {
    const auto& db = month_history();
    chart_series::session_store session;
    std::size_t points = 0;
    for (auto _ : state) {
        dashboard::chart_sources sources;
        sources.session = [&](chart_series::series& s) {
            return session.extend(s, "S000", MONITOR_LIMIT);
        };
        sources.history = [&](int days) {
            return history_db::load_history_series(db, "S000", days, bench_now(), 120.0);
        };
        sources.week52 = [] { return dashboard::week52_range{90.0, 120.0}; };
        auto w = std::make_unique<dashboard::symbol_chart_window>(QStringLiteral("S000"),
                                                                  std::move(sources));
        w->set_period(dashboard::chart_period::days_30);
        benchmark::DoNotOptimize(w->render());
        points = w->picture().bars.size();
    }
    state.counters["bars"] = static_cast<double>(points);
}
BENCHMARK(BM_open_30_day_chart)->Unit(benchmark::kMillisecond);

// The same opening by phase, each timed on its own (milliseconds per opening, wall and the
// process's CPU): the window built on an empty "Today", the month read, drawn, first painted, and
// painted again (what a later paint of the same chart costs).
void BM_open_30_day_chart_phases(benchmark::State& state) {
    using wall = std::chrono::steady_clock;
    const auto& db = month_history();
    chart_series::session_store session;
    constexpr std::size_t names_count = 5;
    std::array<double, names_count> wall_ms{};
    std::array<double, names_count> cpu_ms{};
    const auto cpu_now = [] { return static_cast<double>(std::clock()) * 1e3 / CLOCKS_PER_SEC; };
    for (auto _ : state) {
        std::size_t phase = 0;
        auto w0 = wall::now();
        double c0 = cpu_now();
        const auto lap = [&] {
            const auto w1 = wall::now();
            const double c1 = cpu_now();
            wall_ms[phase] += std::chrono::duration<double, std::milli>(w1 - w0).count();
            cpu_ms[phase] += c1 - c0;
            ++phase;
            w0 = w1;
            c0 = c1;
        };
        chart_series::series month;
        dashboard::chart_sources sources;
        sources.session = [&](chart_series::series& s) {
            return session.extend(s, "S000", MONITOR_LIMIT);
        };
        sources.history = [&](int) { return month; };
        sources.week52 = [] { return dashboard::week52_range{90.0, 120.0}; };
        auto w = std::make_unique<dashboard::symbol_chart_window>(QStringLiteral("S000"),
                                                                  std::move(sources));
        lap();
        month = history_db::load_history_series(db, "S000", 30, bench_now(), 120.0);
        lap();
        w->set_period(dashboard::chart_period::days_30);
        lap();
        benchmark::DoNotOptimize(w->render());
        lap();
        benchmark::DoNotOptimize(w->render());
        lap();
    }
    const char* names[] = {"build", "read", "draw", "paint", "repaint"};
    for (std::size_t i = 0; i < names_count; ++i) {
        state.counters[std::string(names[i]) + "_ms"] =
            benchmark::Counter(wall_ms[i], benchmark::Counter::kAvgIterations);
        state.counters[std::string(names[i]) + "_cpu_ms"] =
            benchmark::Counter(cpu_ms[i], benchmark::Counter::kAvgIterations);
    }
}
BENCHMARK(BM_open_30_day_chart_phases)->Unit(benchmark::kMillisecond);

// Counts the paints of a chart's canvas.
class paint_count : public QObject {
  public:
    explicit paint_count(QWidget* canvas) { canvas->installEventFilter(this); }
    long paints = 0;

  protected:
    bool eventFilter(QObject* /*watched*/, QEvent* event) override {
        paints += event->type() == QEvent::Paint ? 1 : 0;
        return false;
    }
};

// One open "Today" chart's share of a scan, after state.range(0) scans of the session (390: half
// a trading day; 780: all of it): its turn (the reading into the bars) and then its turns and
// paint until it is done; thread_cpu_ms is what the window's thread spent on it, longest_pass_ms
// the longest single pass of the loop (CPU), total_ms the wall time including the pauses between
// turns.
// The window's thread's own CPU time (Linux), untouched by waits and by the other threads.
double thread_cpu_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void BM_today_chart_scan_turn(benchmark::State& state) {
    using wall = std::chrono::steady_clock;
    const int earlier = static_cast<int>(state.range(0));
    // 1: every scan paints the whole canvas, as the chart did before it painted the newest
    // bar's strip alone.
    const bool whole = state.range(1) != 0;
    chart_series::session_store session;
    time_point t = bench_now() - std::chrono::hours(7);
    int scan = 0;
    const auto add_scan = [&] {
        scan_outcome o;
        scan_row row;
        row.symbol = "S000";
        row.rank = 1 + scan % 37;
        row.current = 100.0 + (scan % 97) * 0.25;
        row.volume = 1000 * (scan % 500 + 1);
        row.signal =
            scan % 40 < 20 ? scan_rules::signal_kind::watch : scan_rules::signal_kind::weak;
        o.all_market_rows.put("S000", row);
        session.add_scan(o, t);
        t += 30s;
        ++scan;
    };
    for (int i = 0; i < earlier; ++i) {
        add_scan();
    }
    dashboard::chart_sources sources;
    sources.session = [&](chart_series::series& s) {
        return session.extend(s, "S000", MONITOR_LIMIT);
    };
    sources.history = [](int) { return chart_series::series{}; };
    sources.week52 = [] { return dashboard::week52_range{90.0, 130.0}; };
    dashboard::symbol_chart_window w(QStringLiteral("S000"), std::move(sources));
    w.show();
    QApplication::processEvents();
    auto* canvas = w.findChild<dashboard::chart_canvas*>(QStringLiteral("chart_canvas"));
    paint_count trace(canvas);
    const int full_before = canvas->full_paints();
    double turn_ms = 0.0;
    double longest_ms = 0.0;
    double total_ms = 0.0;
    double cpu_ms = 0.0;
    int passes = 0;
    for (auto _ : state) {
        add_scan();
        const double cpu0 = thread_cpu_ms();
        const auto t0 = wall::now();
        w.take_scan();
        if (whole) {
            canvas->update();
        }
        const auto t1 = wall::now();
        double longest = std::chrono::duration<double, std::milli>(t1 - t0).count();
        turn_ms += longest;
        // The rest of the chart's turns: every pending event, timer and paint, one pass of the
        // loop at a time, until its last pane has painted. The loop sleeps between passes, so
        // the thread's CPU time is the chart's work and not the wait for the next turn.
        while (w.drawing()) {
            const double a = thread_cpu_ms();
            QApplication::processEvents(QEventLoop::WaitForMoreEvents);
            longest = std::max(longest, thread_cpu_ms() - a);
            ++passes;
        }
        const auto t2 = wall::now();
        cpu_ms += thread_cpu_ms() - cpu0;
        longest_ms += longest;
        total_ms += std::chrono::duration<double, std::milli>(t2 - t0).count();
    }
    state.counters["turn_ms"] = benchmark::Counter(turn_ms, benchmark::Counter::kAvgIterations);
    state.counters["longest_pass_ms"] =
        benchmark::Counter(longest_ms, benchmark::Counter::kAvgIterations);
    state.counters["total_ms"] = benchmark::Counter(total_ms, benchmark::Counter::kAvgIterations);
    state.counters["thread_cpu_ms"] =
        benchmark::Counter(cpu_ms, benchmark::Counter::kAvgIterations);
    state.counters["paints_per_scan"] =
        benchmark::Counter(static_cast<double>(trace.paints), benchmark::Counter::kAvgIterations);
    state.counters["bars"] = static_cast<double>(w.picture().bars.size());
    // The share of scans that painted the whole canvas (a new bar, a scale moved); the others
    // painted the newest bar's strip.
    state.counters["whole_paints_per_scan"] =
        benchmark::Counter(static_cast<double>(canvas->full_paints() - full_before),
                           benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_today_chart_scan_turn)
    ->Args({390, 0})
    ->Args({780, 0})
    ->Args({780, 1})
    ->Unit(benchmark::kMillisecond);

const std::vector<market_watch::market_watch_table>& tables(int symbols) {
    static std::map<int, std::vector<market_watch::market_watch_table>> all;
    auto& out = all[symbols];
    if (out.empty()) {
        portal_sim::market_model model(7, symbols, portal_sim::markup::plain);
        for (int i = 0; i < 40; ++i) {
            out.push_back(
                market_watch::parse_market_watch(model.market_watch_page(), DOWNLOAD_LIMIT));
        }
    }
    return out;
}

// One scan of the window after the parse, its redraw included, with 0 or 3 charts open on
// "Today" (each scan appends one point to each and repaints them).
void BM_scan_with_open_charts(benchmark::State& state) {
    quiet_console quiet;
    const int symbols = static_cast<int>(state.range(0));
    const int charts = static_cast<int>(state.range(1));
    tickmere::clock clk;
    clk.set_local({2025, 3, 10, 10, 0, 0, 0});
    dashboard::message_boxes::set_test_mode(true);
    dashboard::main_window root;
    root.build(clk);
    std::size_t next = 0;
    root.cycle().set_fetch([&] { return tables(symbols)[next++ % 40]; });
    root.cycle().toggle_refresh();
    // The fetch runs on the scan worker: a scan is done when the cycle says so, not when
    // refresh_table returns.
    const auto finish_scan = [&root] {
        while (root.cycle().scanning()) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    };
    root.cycle().refresh_table();
    finish_scan();
    for (int i = 0; i < charts; ++i) {
        root.charts().open_chart(dashboard::symbol_in_row(root.table().view(), i));
    }
    QApplication::processEvents();
    for (auto _ : state) {
        clk.advance(30s);
        root.cycle().refresh_table();
        finish_scan();
        dashboard::message_boxes::take_shown();
        QApplication::processEvents();
    }
    state.counters["open_charts"] = static_cast<double>(root.charts().open_windows());
}
BENCHMARK(BM_scan_with_open_charts)
    ->Args({500, 0})
    ->Args({500, 3})
    ->Args({1000, 0})
    ->Args({1000, 3})
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    return bench::run_window_benchmarks(argc, argv, "chart",
                                        [] { app_paths::ensure_user_folders(); });
}

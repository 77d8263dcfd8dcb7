// Portal faults through the real window's scan cycle: every broken answer ends in the red retry
// line, leaves everything the last good scan produced exactly as it was, and the next timed scan
// is pending as usual. A page without the market table is the one fault that is not an error.
#include <SQLiteCpp/SQLiteCpp.h>
#include <QColor>
#include <QLabel>

#include <algorithm>
#include <map>
#include <sstream>
#include <type_traits>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "dashboard/panels/notification_log.h"
#include "dashboard/panels/tickers.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/main_window.h"
#include "dashboard/window/ui_style.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;
using fault = portal_sim::server::fault;

// The end of the status line after a failed scan, matched with endsWith(), so the words in front
// of it may differ from fault to fault.
const QString RETRY_TEXT = QStringLiteral(" \u2014 retrying every 30 s");

// Copies the entries into a std::map first, so equal contents give equal text whatever order the
// source map iterates in. The branch is chosen at compile time from the value type. A rank trail
// of 37 and 34 under the key A becomes "A=37 34 ;".
template <class Map>
std::string sorted_text(const Map& m) {
    std::map<std::string, std::string> sorted;
    for (const auto& [k, v] : m) {
        std::ostringstream s;
        if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::vector<int>>) {
            for (int r : v) {
                s << r << ' ';
            }
        } else if constexpr (std::is_same_v<std::decay_t<decltype(v)>,
                                            scan_rules::status_memory_entry>) {
            // The time stamp is part of the text, so a remembered status that is merely refreshed
            // counts as a change.
            s << status_text(v.move) << ' ' << v.move.rank_jump << ' '
              << v.time.time_since_epoch().count();
        } else {
            s << v;
        }
        sorted[k] = s.str();
    }
    std::string out;
    for (const auto& [k, v] : sorted) {
        out += k + '=' + v + ';';
    }
    return out;
}

// Includes the texts and values computed from the row as well as its stored fields. A field that
// is not written here can change without expect_unchanged() noticing, so extend this when scan_row
// grows.
std::string row_text(const scan_row& r) {
    std::ostringstream s;
    s << r.rank << '|' << r.symbol << '|' << r.current << '|' << r.change_percent << '|'
      << move_text(r) << '|' << r.percent_move << '|' << r.volume << '|' << r.vol_change << '|'
      << status_text(r) << '|' << high_text(r) << '|' << distance_text(r) << '|'
      << distance_value(r) << '|' << breakout_52week::short_text(r.breakout) << '|'
      << breakout_52week::full_text(r.breakout) << '|' << r.volume_surge << '|' << r.score << '|'
      << scan_rules::signal_text(r.signal) << '|' << r.reason << '|' << r.rank_info << '\n';
    return s.str();
}

// Everything a scan may change, as text, so a difference shows where it is.
struct window_state {
    // Holds the latest rows, then a "--" line, then all market rows, so a row moving from one list
    // to the other also shows as a difference.
    std::string engine_rows;
    std::string engine_memories;
    std::string table;
    std::string tickers;
    std::string notifications;
    std::string log_file;
    std::string history;
};

// SetUp() brings the window through one good scan, so each test starts from filled memories, a log
// file and a stored history. Tests take a state() before the event they try and compare it with a
// new one afterwards.
class portal_faults : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override {
        // The order matters: the fetch function is replaced after the window is built and before
        // it starts, so even the first scan goes to the simulated portal.
        root.build(clk);
        // The real reader and HTTP path, with bounds a test can wait for.
        root.cycle().set_fetch([this] {
            // Reads limits through this on each call, so a test that changes limits.deadline
            // affects the next fetch without setting the function again.
            return market_watch::get_market_watch_from(portal.base_url(), DOWNLOAD_LIMIT, limits);
        });
        root.start();
        ASSERT_TRUE(wait_for_scans(root));
        ASSERT_TRUE(status()->text().startsWith(QStringLiteral("Connection: Online")))
            << status()->text().toStdString();
        // state() reads both files, and opening the database read-only does not create it, so
        // their existence is checked here first.
        ASSERT_TRUE(std::filesystem::exists(log_file()));
        ASSERT_TRUE(std::filesystem::exists(app_paths::history_db_file()));
    }

    QLabel* status() { return root.status_label(); }
    QString status_colour() { return ui_style::text_colour(status()).name(); }
    // The name carries the day of the test clock. Moving the clock past midnight would make
    // state() look at the wrong file.
    std::filesystem::path log_file() { return app_paths::log_folder() / "2025-03-10.csv"; }
    std::string market_watch_url() { return portal.base_url() + "/market-watch"; }

    window_state state() {
        window_state s;
        const scan_engine& e = root.engine();
        for (const auto& r : root.last_scan().latest_rows) {
            s.engine_rows += row_text(r);
        }
        s.engine_rows += "--\n";
        for (const auto& r : root.last_scan().all_market_rows) {
            s.engine_rows += row_text(r);
        }
        // Covers what the engine carries from one scan to the next. last_history_save_time() is
        // dereferenced without a check, so call this only after a scan has saved the history.
        s.engine_memories =
            sorted_text(e.previous_ranks()) + '\n' + sorted_text(e.baseline_volumes()) + '\n' +
            sorted_text(e.baseline_prices()) + '\n' + sorted_text(e.rank_trails()) + '\n' +
            sorted_text(e.last_status_memory()) + '\n' + sorted_text(e.previous_breakout_states()) +
            '\n' + std::to_string(e.first_breakout_scan_complete()) + ' ' +
            std::to_string(e.last_history_save_time()->time_since_epoch().count());
        // Goes through the model and not the engine, so it captures what the user sees. The
        // background of column 0 is added to each row, so a change of colour alone is caught as
        // well.
        const auto* shown = root.table().model();
        for (int r = 0; r < shown->rowCount(); ++r) {
            for (int c = 0; c < shown->columnCount(); ++c) {
                s.table += shown->index(r, c).data().toString().toStdString() + '|';
            }
            s.table +=
                shown->index(r, 0).data(Qt::BackgroundRole).value<QColor>().name().toStdString() +
                '\n';
        }
        const auto& t = root.ticker().state();
        s.tickers = t.alerts_text() + '\n' + t.watchlist_text();
        for (const auto& entry : root.log().history().entries()) {
            s.notifications += entry.time + ' ' + entry.message + '\n';
        }
        s.log_file = tickmere::test::read_file(log_file());
        // A new read-only connection on each call sees what is stored at that moment and cannot
        // alter it. Ordering by rowid keeps two snapshots comparable.
        SQLite::Database db(app_paths::history_db_file().string(), SQLite::OPEN_READONLY);
        SQLite::Statement q(db, "SELECT * FROM stock_history ORDER BY rowid");
        while (q.executeStep()) {
            for (int c = 0; c < q.getColumnCount(); ++c) {
                s.history += q.getColumn(c).getString() + '|';
            }
            s.history += '\n';
        }
        return s;
    }

    // Compares part by part with EXPECT, so one run reports each part that changed instead of
    // stopping at the first.
    void expect_unchanged(const window_state& before) {
        const window_state after = state();
        EXPECT_EQ(after.engine_rows, before.engine_rows);
        EXPECT_EQ(after.engine_memories, before.engine_memories);
        EXPECT_EQ(after.table, before.table);
        EXPECT_EQ(after.tickers, before.tickers);
        EXPECT_EQ(after.notifications, before.notifications);
        EXPECT_EQ(after.log_file, before.log_file);
        EXPECT_EQ(after.history, before.history);
    }

    // Takes the count of started scans from before the refresh. Exactly one more may have started,
    // which rules out an immediate extra retry, and the next one must be waiting on its timer.
    void expect_next_scan_as_usual(int scans_before) {
        EXPECT_EQ(root.cycle().scans_started(), scans_before + 1);
        EXPECT_TRUE(root.cycle().scan_pending());
        // Qt's default coarse timers may move a deadline by up to 5 %.
        EXPECT_LE(root.cycle().pending_remaining_ms(), REFRESH_SECONDS * 1050);
        // The lower bound leaves five seconds for the time that has passed since the timer was
        // set. For a refresh of 30 seconds the remaining time must lie above 25000 ms and at most
        // at 31500 ms.
        EXPECT_GT(root.cycle().pending_remaining_ms(), (REFRESH_SECONDS - 5) * 1000);
    }

    // 500 ms is the longest silence allowed between data and 10 s the limit for the whole
    // download. Declared before root, so it outlives the window whose fetch function reads it.
    market_watch::download_limits limits{500ms, 10s};
    main_window root;
};

struct fault_case {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything. The fault
    // is built when the test runs, not when the table is set up.
    fault (*make)();
    // The error text after the retry prefix starts so; every one names the page it failed on.
    const char* error_start;
    // Shortened only where the overall deadline itself has to end the download.
    std::chrono::milliseconds deadline = 10s;
};

// Lets GoogleTest show the case by its name instead of dumping the bytes of the struct.
void PrintTo(const fault_case& c, std::ostream* os) {
    *os << c.name;
}

class portal_fault : public portal_faults, public ::testing::WithParamInterface<fault_case> {};

// Each case runs one failing scan, compares the window with its state before, then runs a good
// scan to show that the failure left nothing blocked.
TEST_P(portal_fault, ends_in_the_red_retry_line_and_changes_nothing_else) {
    const fault_case& c = GetParam();
    limits.deadline = c.deadline;
    // Five minutes on, so a scan that got through would also write the history.
    clk.advance(5min);
    // Taken after the clock has moved and before the fault is set, so whatever differs later comes
    // from the failing scan.
    const window_state before = state();
    const int scans_before = root.cycle().scans_started();
    portal.set_fault("/market-watch", c.make());

    {
        console_capture console;
        root.cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(root));
        ASSERT_TRUE(wait_for_scans(root));
        // A failed scan prints nothing to the console. Its error is found only in the status line
        // and the tool tip.
        EXPECT_EQ(console.lines(), std::vector<std::string>{});
    }

    // Plain words on the line, the HTTP client's own text in its tool tip.
    EXPECT_TRUE(status()->text().startsWith(QStringLiteral("Connection: ")) &&
                status()->text().endsWith(RETRY_TEXT) &&
                !status()->text().contains(QStringLiteral("url")))
        << status()->text().toStdString();
    // Only the first line of the tool tip is the error text that the table describes.
    const std::string text = status()->toolTip().split(QLatin1Char('\n')).front().toStdString();
    EXPECT_TRUE(text.starts_with(c.error_start)) << text;
    const std::string url_tail = " for url: " + market_watch_url();
    // Protects the subtraction below: with a shorter text it would wrap around and substr() would
    // throw.
    ASSERT_GE(text.size(), url_tail.size());
    EXPECT_EQ(text.substr(text.size() - url_tail.size()), url_tail) << text;
    EXPECT_EQ(status_colour(), ui_style::colour(QStringLiteral("red")).name());
    expect_unchanged(before);
    expect_next_scan_as_usual(scans_before);

    // The portal mends: the very next scan goes through.
    portal.clear_faults();
    // Undoes the 1500 ms of the slow_drip case, so the good scan has the usual time.
    limits.deadline = 10s;
    root.cycle().refresh_table();
    ASSERT_TRUE(wait_for_scans(root));
    EXPECT_TRUE(status()->text().startsWith(QStringLiteral("Connection: Online")))
        << status()->text().toStdString();
    // Shows that a good scan does change the log file, so the equality checked after the fault was
    // not trivially true.
    EXPECT_NE(state().log_file, before.log_file);
}

INSTANTIATE_TEST_SUITE_P(
    through_the_scan_cycle, portal_fault,
    ::testing::Values(
        fault_case{"status_404", [] { return fault::of_status(404); },
                   "HTTP 404 Not Found for url: http://"},
        fault_case{"status_500", [] { return fault::of_status(500); },
                   "HTTP 500 Internal Server Error for url: http://"},
        fault_case{"status_503", [] { return fault::of_status(503); },
                   "HTTP 503 Service Unavailable for url: http://"},
        fault_case{"stall_before_the_answer", [] { return fault::stall_for(5s); },
                   "Read timed out: no data for 500 ms for url: http://"},
        fault_case{"stall_after_the_headers", [] { return fault::stall_for(5s, true); },
                   "Read timed out: no data for 500 ms for url: http://"},
        fault_case{"reset_mid_body", [] { return fault::reset_after(); }, "Network error: "},
        fault_case{"garbage_instead_of_an_answer", [] { return fault::garbage_of(4096); },
                   "Network error: "},
        // Bytes keep coming well inside the idle time-out: only the overall deadline ends it.
        fault_case{"slow_drip", [] { return fault::drip_every(50ms); }, "Timed out: ", 1500ms},
        // The production limit, 64 MiB, not a test-sized one.
        fault_case{"body_beyond_64_mib", [] { return fault::large_body_of(std::size_t{65} << 20); },
                   "Network error: response body larger than 67108864 bytes for url: http://"},
        fault_case{"redirect_loop", [] { return fault::redirect_loop_forever(); },
                   "Network error: too many redirects (more than 10) for url: http://"}),
    [](const ::testing::TestParamInfo<fault_case>& info) { return std::string(info.param.name); });

// Unlike a fault, this answer replaces the last good scan: rows, ranks and table become empty and
// the line stays green. Only the log file and the stored history keep their contents, since there
// are no rows to add.
TEST_F(portal_faults, page_without_the_table_is_a_good_scan_with_no_rows) {
    // Moves the clock to 10:05:00, the time expected in the console line and the status text, and
    // makes the history save due.
    clk.advance(5min);
    const window_state before = state();
    const int scans_before = root.cycle().scans_started();
    portal.set_fault("/market-watch", fault::without_table());

    {
        console_capture console;
        root.cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(root));
        ASSERT_TRUE(wait_for_scans(root));
        // The history is due and takes the empty list: nothing stored, the save still counts.
        EXPECT_EQ(console.lines(),
                  (std::vector<std::string>{"PSX Status: 200", "History saved: 10:05:00"}));
    }
    EXPECT_EQ(status()->text(), QStringLiteral("Connection: Online - Monitoring Top 0 | Full 0 | "
                                               "Last Refresh: 10:05:00 AM"));
    EXPECT_EQ(status_colour(), ui_style::colour(QStringLiteral("green")).name());
    EXPECT_TRUE(root.last_scan().latest_rows.empty());
    EXPECT_TRUE(root.last_scan().all_market_rows.empty());
    // The ranks are forgotten along with the rows, and the "NEW" check at the end relies on that.
    EXPECT_TRUE(root.engine().previous_ranks().empty());
    EXPECT_EQ(root.table().model()->rowCount(), 0);
    const window_state after = state();
    EXPECT_EQ(after.log_file, before.log_file);
    EXPECT_EQ(after.history, before.history);
    expect_next_scan_as_usual(scans_before);

    // With the ranks forgotten, every symbol of the next full page is new again.
    portal.clear_faults();
    root.cycle().refresh_table();
    ASSERT_TRUE(wait_for_scans(root));
    // Asserted before the loop, because a loop over an empty list would pass without checking a
    // single row.
    ASSERT_EQ(root.last_scan().latest_rows.size(), 100u);
    for (const auto& row : root.last_scan().latest_rows) {
        EXPECT_EQ(status_text(row), "NEW") << row.symbol;
    }
}

}  // namespace
}  // namespace tickmere::dashboard

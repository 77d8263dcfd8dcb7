// The 52-week tools around plain widgets: the full update against the simulated portal on its own
// thread, the reload, and the manual entry window; then the same tools in the real main window.
// The suites week52_update_run and week52_update_run_window run the update beside the event loop.
// week52_update_run shows no window, so it also runs cleanly under ThreadSanitizer:
// --gtest_filter='week52_update_run.*'. (A shown window starts Qt's own pooled painting threads,
// which an uninstrumented Qt makes TSan report.)
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "dashboard/panels/notification_log.h"
#include "dashboard/scan/week52_tools.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/main_window.h"
#include "dashboard/window/ui_style.h"
#include "dashboard_fixture.h"
#include "engine/breakout_alerts.h"
#include "engine/notifications.h"
#include "engine/scan_engine.h"
#include "scanner/breakout_52week_store.h"
#include "scanner/market_watch.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;
using breakout_52week::week52_record;
using message_boxes::box_kind;

// The enum value is used directly as an index, so the order of the names here must match the order
// of the constants in box_kind. A question titled T with text X becomes "question | T | X", which
// lets a test compare a whole box, or a list of them, as plain strings.
std::string describe(const message_boxes::shown_box& b) {
    const char* kinds[] = {"information", "warning", "error", "question"};
    return std::string(kinds[static_cast<int>(b.kind)]) + " | " + b.title.toStdString() + " | " +
           b.text.toStdString();
}

std::vector<std::string> describe(const std::vector<message_boxes::shown_box>& boxes) {
    std::vector<std::string> out;
    for (const auto& b : boxes) {
        out.push_back(describe(b));
    }
    return out;
}

// Compared as a whole, line breaks included, so a change to the wording of the confirmation box
// has to be made here too.
const std::string QUESTION =
    "question | Update 52W Database | This will download fresh 52-week data for all PSX "
    "symbols.\n\nIt may take several minutes. Continue?";

// The smallest page the tests serve in place of a real company page: the label, then the range in
// the next div, as in "0.01 - 0.02" for a low of 0.01 and a high of 0.02.
std::string company_html(const std::string& range) {
    return "<html><body><div class=\"stats\"><div>52-WEEK RANGE</div><div>" + range +
           "</div></div></body></html>";
}

// The status comes before the time in the parameters, but the record itself takes the time first,
// hence the swapped order in the return. The default time is some days before the 2025-03-10 that
// the manual entry test expects from the fixture's clock.
week52_record record(const std::string& symbol, double low, double high,
                     const std::string& status = "OK",
                     const std::string& at = "2025-03-01T09:00:00") {
    return {symbol, low, high, at, status};
}

// Writes the store directly and leaves the tools' own map alone, so a test can make disk and
// memory differ and then see which of the two an action used.
void save_store(std::initializer_list<week52_record> records) {
    breakout_52week::week52_map map;
    for (const auto& r : records) {
        map.set(r);
    }
    breakout_52week::save_cache(map);
}

std::filesystem::path store_file() {
    return app_paths::data_folder() / "52week_highs.json";
}

// Stands in for the main window: the tools get a bare label, button and action, and their request
// for a scan comes back to on_scan. Each request is kept as a snapshot, because the tests check
// what had already happened at that moment, not just how things ended.
class week52_tools_test : public ::testing::Test, public dashboard_test {
  protected:
    // What the window looked like when the tools asked for a scan.
    struct scan_seen {
        QString status;
        QString colour;
        // The boxes shown since they were last taken, up to the moment of this scan request.
        std::vector<std::string> boxes_before;
        std::size_t records = 0;
    };

    // The tools are built last, when the widgets they point to exist and carry their idle texts.
    week52_tools_test() : dashboard_test(6) {
        status.setText(QStringLiteral("Connection: Waiting..."));
        update_button.setText(QStringLiteral("Update 52W Data"));
        tools = std::make_unique<week52_tools>(&window, &status, &update_button, &update_action,
                                               highs, clk, [this] { on_scan(); });
        update_52week_database::update_options options;
        // Counts the pauses instead of waiting, which keeps a full update short. The update calls
        // it from its own thread, so the counter is atomic.
        options.sleep = [this](std::chrono::milliseconds) { ++pauses; };
        options.request_timeout = 2s;
        tools->set_update_options(options);
    }

    // take_shown also empties the list of shown boxes. A box recorded here will not turn up in a
    // later take_shown in the test body, so an empty list there means that nothing was shown after
    // the scan request.
    void on_scan() {
        scans.push_back({status.text(), ui_style::text_colour(&status).name(),
                         describe(message_boxes::take_shown()), highs.size()});
        // Off by default, so a scan request is just recorded. When on, the engine scans the
        // simulated market watch right here, after the snapshot, and the outcomes line up with the
        // scans one to one.
        if (real_scans) {
            outcomes.push_back(
                engine.run(market_watch::get_market_watch(DOWNLOAD_LIMIT), clk.now()));
        }
    }

    // Both colour helpers go through QColor's name, so the expected and the actual colour are
    // compared in the same "#rrggbb" form.
    static QString colour(const char* name) {
        return ui_style::colour(QString::fromUtf8(name)).name();
    }
    QString status_colour() const { return ui_style::text_colour(&status).name(); }

    // The answer has to be queued first, because the question is asked inside the call that
    // follows.
    void start_update(bool answer = true) {
        message_boxes::push_answer(answer);
        tools->update_52week_database_from_dashboard();
    }
    // qWaitFor keeps the event loop turning, which the result needs to get back to the window's
    // thread; a blocking wait here would hold it up. It gives false after 5 seconds, and the
    // callers assert on that.
    bool wait_for_reload() {
        return QTest::qWaitFor([this] { return !tools->reloading(); }, 5000);
    }
    // The same kind of wait with a longer limit, since a run reads one page per symbol.
    bool wait_for_run_end() {
        return QTest::qWaitFor([this] { return !tools->update_running(); }, 30000);
    }
    void expect_idle_controls() {
        EXPECT_TRUE(update_button.isEnabled());
        EXPECT_EQ(update_button.text(), QStringLiteral("Update 52W Data"));
        EXPECT_TRUE(update_action.isEnabled());
    }

    // Gives the symbols in the order the portal lists its requests. "/company/" is 9 characters
    // long, so "/company/PAEL" yields "PAEL"; requests for other paths, such as the market watch,
    // are passed over.
    std::vector<std::string> company_requests() const {
        std::vector<std::string> out;
        for (const auto& r : portal.requests()) {
            if (r.path.rfind("/company/", 0) == 0) {
                out.push_back(r.path.substr(9));
            }
        }
        return out;
    }

    // Members are destroyed in reverse order, so the widgets and the map must stay above the tools
    // that were given them.
    QWidget window;
    QLabel status;
    QPushButton update_button;
    // Has no parent object, so this fixture alone destroys it.
    QAction update_action{nullptr};
    week52_highs highs;
    // Built from highs, which therefore has to be declared before it.
    scan_engine engine{highs};
    std::atomic<int> pauses{0};
    bool real_scans = false;
    std::vector<scan_seen> scans;
    std::vector<scan_outcome> outcomes;
    // Last, so it goes first: any run is stopped and joined while the portal and folder live.
    std::unique_ptr<week52_tools> tools;
};

// Refusing must have no effect at all, so the test looks at each place an update would touch:
// controls, status, portal, store file, scans and the map in memory.
TEST_F(week52_tools_test, no_in_the_question_leaves_button_status_and_store_as_they_were) {
    save_store({record("PAEL", 20, 40)});
    const std::string before = tickmere::test::read_file(store_file());
    // Drops whatever was requested before this point, so that the empty list checked below speaks
    // for the refused update alone.
    portal.clear_requests();

    start_update(false);

    EXPECT_EQ(describe(message_boxes::take_shown()), std::vector<std::string>{QUESTION});
    EXPECT_FALSE(tools->update_running());
    expect_idle_controls();
    EXPECT_EQ(status.text(), QStringLiteral("Connection: Waiting..."));
    QTest::qWait(0);  // anything posted would have arrived now
    EXPECT_TRUE(portal.requests().empty());
    EXPECT_EQ(tickmere::test::read_file(store_file()), before);
    EXPECT_TRUE(scans.empty());
    // The store holds PAEL, so an empty map shows that not even a reload took place.
    EXPECT_TRUE(highs.empty());
}

TEST_F(week52_tools_test, reload_replaces_the_map_reports_the_count_and_scans) {
    // GONE exists in memory but not in the store. If the reload merged instead of replacing, it
    // would still be there afterwards.
    highs.set(record("GONE", 1, 2));
    save_store({record("PAEL", 20, 40), record("OGDC", 100, 150)});

    tools->reload_and_refresh();
    // Read off the window's thread: nothing changes before the result comes back.
    EXPECT_TRUE(highs.contains("GONE"));
    ASSERT_TRUE(wait_for_reload());

    EXPECT_FALSE(highs.contains("GONE"));
    ASSERT_TRUE(highs.record("OGDC"));
    EXPECT_EQ(highs.record("OGDC")->week_high, 150.0);
    ASSERT_EQ(scans.size(), 1u);
    // Taken from the snapshot, so it also proves the order: the count was on the label before the
    // scan was asked for.
    EXPECT_EQ(scans[0].status, QStringLiteral("52-week database reloaded: 2 records"));
    EXPECT_EQ(scans[0].colour, colour("green"));

    // A deleted store reloads as empty; reload alone does not scan.
    std::filesystem::remove(store_file());
    tools->reload_52week_cache();
    ASSERT_TRUE(wait_for_reload());
    EXPECT_TRUE(highs.empty());
    EXPECT_EQ(status.text(), QStringLiteral("52-week database reloaded: 0 records"));
    // Still the one scan from reload_and_refresh.
    EXPECT_EQ(scans.size(), 1u);
}

using week52_update_run = week52_tools_test;

// TEST_F takes the suite name from the alias, so a filter on week52_update_run picks these tests
// although the fixture class is the same. This one follows a whole run: question, busy controls,
// pages, reload, completion box, scan.
TEST_F(week52_update_run, completed_update_reloads_shows_the_count_then_scans) {
    // A record of a symbol that is not on the market watch stays and is counted.
    save_store({record("OLDSYM", 5, 9)});

    start_update();

    EXPECT_TRUE(tools->update_running());
    EXPECT_FALSE(update_button.isEnabled());
    EXPECT_EQ(update_button.text(), QStringLiteral("Updating 52W..."));
    EXPECT_FALSE(update_action.isEnabled());
    EXPECT_EQ(status.text(), QStringLiteral("52-week database update started..."));
    EXPECT_EQ(status_colour(), colour("orange"));
    // Taking the question out here matters further down: the snapshot of the scan then holds the
    // completion box alone.
    EXPECT_EQ(describe(message_boxes::take_shown()), std::vector<std::string>{QUESTION});
    // A second trigger while the run is on asks nothing and starts nothing.
    tools->update_52week_database_from_dashboard();
    // No answer was queued for this second trigger, and no second question appears.
    EXPECT_TRUE(message_boxes::take_shown().empty());

    ASSERT_TRUE(wait_for_run_end());
    expect_idle_controls();
    const std::vector<std::string> symbols = company_requests();
    // With fewer than two symbols, the check of the order and the count of the pauses would prove
    // nothing.
    ASSERT_GE(symbols.size(), 2u);
    EXPECT_TRUE(std::is_sorted(symbols.begin(), symbols.end()));
    // One record for each page read, plus OLDSYM from the old store. With 5 company pages the
    // count is 6.
    const std::size_t count = symbols.size() + 1;
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].status, QStringLiteral("52-week database reloaded: %1 records").arg(count));
    EXPECT_EQ(scans[0].colour, colour("green"));
    EXPECT_EQ(scans[0].boxes_before,
              std::vector<std::string>{"information | 52W Update Complete | 52-week database "
                                       "updated successfully.\nAvailable records: " +
                                       std::to_string(count)});
    // The map was already filled when the scan was asked for, so that scan works with the new
    // data.
    EXPECT_EQ(scans[0].records, count);
    for (const std::string& s : symbols) {
        SCOPED_TRACE(s);
        const auto r = highs.record(s);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, "OK");
        double expected_high = 0;
        // The expected value comes from the simulated market itself, so the check covers the way
        // from the page through the store and back into the map.
        portal.with_model([&](portal_sim::market_model& m) { expected_high = m.week_high(s); });
        EXPECT_EQ(r->week_high, expected_high);
    }
    EXPECT_TRUE(highs.contains("OLDSYM"));
    // Pauses fall between two pages, with none before the first or after the last: 5 symbols make
    // 4 pauses.
    EXPECT_EQ(pauses.load(), static_cast<int>(symbols.size()) - 1);
    EXPECT_TRUE(message_boxes::take_shown().empty());
}

TEST_F(week52_update_run, unreachable_market_watch_fails_with_red_text_box_and_button_back) {
    std::string dead_url;
    {
        // The server lives only as long as this block. Starting it yields a well-formed local
        // address, and once it is gone nothing answers there.
        portal_sim::server gone;
        gone.start();
        dead_url = gone.base_url();
    }
    scoped_env unreachable("TICKMERE_PORTAL_URL", dead_url);
    save_store({record("PAEL", 20, 40)});
    const std::string before = tickmere::test::read_file(store_file());

    start_update();
    ASSERT_TRUE(wait_for_run_end());

    expect_idle_controls();
    const auto boxes = message_boxes::take_shown();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(describe(boxes[0]), QUESTION);
    EXPECT_EQ(boxes[1].kind, box_kind::error);
    EXPECT_EQ(boxes[1].title, QStringLiteral("52W Update Failed"));
    // The reason depends on how the connection fails, so its wording is left open. What is fixed
    // is that there is one and that the status line below repeats it.
    EXPECT_FALSE(boxes[1].text.isEmpty());
    EXPECT_EQ(status.text(), QStringLiteral("52W update failed: ") + boxes[1].text);
    EXPECT_EQ(status_colour(), colour("red"));
    // No reload and no scan after a failure; the store is untouched.
    EXPECT_TRUE(highs.empty());
    EXPECT_TRUE(scans.empty());
    EXPECT_EQ(tickmere::test::read_file(store_file()), before);
}

// The prices need not move for this: the same rows are scanned before and after the update, and
// the lowered highs alone turn them into breakouts.
TEST_F(week52_update_run, breakout_revealed_by_the_new_data_is_reported_on_the_next_scan) {
    real_scans = true;
    tools->reload_and_refresh();  // the first scan: no 52-week data yet, no breakouts
    ASSERT_TRUE(wait_for_reload());
    ASSERT_EQ(outcomes.size(), 1u);
    // This scan is the baseline. Its rows decide below which symbols the second scan is expected
    // to report.
    EXPECT_TRUE(outcomes[0].new_breakouts.empty());
    // Every company page now gives a high below any price.
    std::vector<std::string> all;
    portal.with_model([&](portal_sim::market_model& m) { all = m.symbols(); });
    for (const auto& s : all) {
        // The fixture replaces the page for that symbol, so the run reads a high of 0.02 whatever
        // the market model says.
        portal.set_fixture("/company/" + s, company_html("0.01 - 0.02"));
    }

    start_update();
    ASSERT_TRUE(wait_for_run_end());

    ASSERT_EQ(outcomes.size(), 2u);
    // Only symbols present in both scans are expected. If the first scan had rows A and B and the
    // second B and C, the expected set would be B alone.
    std::set<std::string> before;
    for (const auto& row : outcomes[0].latest_rows) {
        before.insert(row.symbol);
    }
    std::set<std::string> expected;
    for (const auto& row : outcomes[1].latest_rows) {
        if (before.count(row.symbol) != 0) {
            expected.insert(row.symbol);
        }
    }
    // Guards against two empty sets comparing equal at the end.
    ASSERT_FALSE(expected.empty());
    std::set<std::string> reported;
    for (const auto& b : outcomes[1].new_breakouts) {
        reported.insert(b.symbol);
        // The breakout carries its high as text, so it is compared with a string and not a number.
        EXPECT_EQ(b.week_high, "0.02");
    }
    EXPECT_EQ(reported, expected);
}

// Opens the gate the update's first pause waits at; the run stops there until then.
struct pause_gate {
    // Guards open. The flag reached is atomic instead, since the test polls it from its own thread
    // without taking the lock.
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    std::atomic<bool> reached{false};

    void wait_first() {
        // exchange returns the old value, so just the first caller gets false and goes on to wait.
        // The pauses after it return at once, and the rest of the run is not held up.
        if (reached.exchange(true)) {
            return;
        }
        std::unique_lock lock(m);
        // The condition is checked under the lock before sleeping, so a release that comes before
        // the wait is not lost.
        cv.wait(lock, [this] { return open; });
    }
    void release() {
        {
            // The lock ends with the inner block, before the notification, so the woken thread
            // does not run straight into a mutex that is still held.
            std::lock_guard lock(m);
            open = true;
        }
        cv.notify_all();
    }
    ~pause_gate() { release(); }
};

// setText replaces whatever a field holds. The click is delivered before mouseClick returns, so
// checks, boxes and saving have happened by then; after a successful save the window is closed,
// and callers that look at it again hold it in a QPointer.
void type_entry(QWidget* entry, const char* symbol, const char* low, const char* high) {
    child<QLineEdit>(entry, "manual_symbol_entry")->setText(QString::fromUtf8(symbol));
    child<QLineEdit>(entry, "manual_low_entry")->setText(QString::fromUtf8(low));
    child<QLineEdit>(entry, "manual_high_entry")->setText(QString::fromUtf8(high));
    QTest::mouseClick(child<QPushButton>(entry, "manual_save_button"), Qt::LeftButton);
}

// Covers two kinds of manual record: one for a symbol the run has already read, which must win
// over the run's own data, and one for a symbol the market watch does not list.
TEST_F(week52_update_run, manual_saves_during_a_run_are_kept_by_its_final_merge) {
    auto gate = std::make_shared<pause_gate>();
    update_52week_database::update_options options;
    // The lambda holds its own share of the gate, because it is called on the update's thread and
    // must not depend on a local of the test body.
    options.sleep = [gate](std::chrono::milliseconds) { gate->wait_first(); };
    tools->set_update_options(options);

    start_update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reached.load(); }, 20000));
    // The run has read and saved its first symbol and waits at its first pause.
    const std::vector<std::string> fetched = company_requests();
    // Exactly one page has been read at this point, which makes it certain which symbol the run
    // has already dealt with.
    ASSERT_EQ(fetched.size(), 1u);
    const std::string& first = fetched[0];

    // The manual records are stamped from this clock, so they get a later time than the clock
    // showed when the run read its first page.
    clk.advance(1s);
    type_entry(tools->open_manual_52week_entry(), first.c_str(), "11", "22");
    type_entry(tools->open_manual_52week_entry(), "NOTLISTED", "3", "4");
    // The run cannot finish while the gate is shut, so this has to come before the wait.
    gate->release();
    ASSERT_TRUE(wait_for_run_end());

    // The reload after the run shows both manual records, and the other symbols' new data.
    for (const auto& [symbol, low, high] :
         {std::tuple{first, 11.0, 22.0}, std::tuple{std::string("NOTLISTED"), 3.0, 4.0}}) {
        SCOPED_TRACE(symbol);
        const auto r = highs.record(symbol);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, "MANUAL");
        EXPECT_EQ(r->week_low, low);
        EXPECT_EQ(r->week_high, high);
    }
    std::size_t ok = 0;
    for (const auto& [symbol, value] : highs.map()) {
        ok += highs.record(symbol)->status == "OK" ? 1 : 0;
    }
    // Each requested page gives an OK record except the first, whose record is now MANUAL;
    // NOTLISTED was never requested. With 5 requests, 4 records are OK.
    EXPECT_EQ(ok, company_requests().size() - 1);
    EXPECT_GE(ok, 1u);
    // Compares the complete serialized maps, so a record that is only in memory or only on disk
    // would show up.
    EXPECT_EQ(breakout_52week::serialize_cache(breakout_52week::load_cache()),
              breakout_52week::serialize_cache(highs.map()));
}

// Ends a run in the middle of a page. Destroying the tools has to wait for the worker, yet the
// pages already read must reach the store.
TEST_F(week52_update_run, closing_while_a_run_is_on_stops_it_after_its_page_with_a_whole_store) {
    save_store({record("OLDSYM", 5, 9)});
    update_52week_database::update_options options;
    // From the second page on the portal stalls, so the run is on a page when the window closes.
    options.sleep = [this](std::chrono::milliseconds) {
        // Called at the pause after the first page, so that page is read normally and the second
        // request is the first to stall. The stall of 20 seconds is far longer than the request
        // timeout of 300 ms, and that timeout is what ends the page.
        portal.set_fault("*", portal_sim::server::fault::stall_for(20s));
    };
    options.request_timeout = 300ms;
    tools->set_update_options(options);

    start_update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return company_requests().size() == 2; }, 20000));
    const std::string first = company_requests()[0];

    // Stops the run and joins its thread before it returns, so the store can be read on the next
    // lines without any waiting.
    tools.reset();  // what closing the window does

    // The stopped run read no further page, merged what it had and saved it whole.
    EXPECT_EQ(company_requests().size(), 2u);
    const auto map = breakout_52week::load_cache();
    ASSERT_TRUE(map.record(first));
    EXPECT_EQ(map.record(first)->status, "OK");
    EXPECT_TRUE(map.contains("OLDSYM"));
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(app_paths::data_folder())) {
        files.push_back(e.path().filename().string());
    }
    // The listing must match exactly: a temporary file left over from saving would fail this.
    EXPECT_EQ(files, std::vector<std::string>{"52week_highs.json"});
    // Gives events posted by the stopped run a chance to arrive. The checks after it show that
    // neither a completion box nor a scan request comes from tools that are gone.
    QTest::qWait(0);
    EXPECT_EQ(describe(message_boxes::take_shown()), std::vector<std::string>{QUESTION});
    EXPECT_TRUE(scans.empty());
    portal.clear_faults();
}

// The manual entry window: one case per row, each in a fresh data folder.
struct manual_case {
    // Also becomes the last part of the test's name, where GoogleTest accepts letters, digits and
    // underscores; it must be unique within the table.
    const char* name;
    const char* symbol;
    const char* low;
    const char* high;
    const char* error_title;  // nullptr: saved
    // This and the two stored values are read only for rows that are saved. The rows with an error
    // title leave them as nullptr and 0.
    const char* stored_symbol;
    double stored_low;
    double stored_high;
};

// The rows also pin down the order of the checks. An empty symbol with "abc" gives Invalid Data,
// so the numbers are checked before the symbol. The range -5 to -1 is in order but still refused,
// because the low must be above zero. "1,250.50" reads as 1250.5 and "+1.5e1" as 15.
const manual_case manual_cases[] = {
    {"thousands_separators_and_lower_case", "pael", "1,250.50", "2,000", nullptr, "PAEL", 1250.5,
     2000.0},
    {"low_equal_to_high", "  ogdc ", "100", "100", nullptr, "OGDC", 100.0, 100.0},
    {"sign_and_exponent", "hubc", "+1.5e1", " 20. ", nullptr, "HUBC", 15.0, 20.0},
    {"low_zero", "PAEL", "0", "10", "Invalid Range", nullptr, 0, 0},
    {"high_below_low", "PAEL", "20", "10", "Invalid Range", nullptr, 0, 0},
    {"negative_range", "PAEL", "-5", "-1", "Invalid Range", nullptr, 0, 0},
    {"empty_symbol_bad_number", "", "abc", "10", "Invalid Data", nullptr, 0, 0},
    {"empty_symbol_good_numbers", " ", "10", "20", "Missing Symbol", nullptr, 0, 0},
    {"empty_high", "PAEL", "10", "", "Invalid Data", nullptr, 0, 0},
    {"two_points", "PAEL", "1.2.3", "10", "Invalid Data", nullptr, 0, 0},
    {"not_finite", "PAEL", "10", "1e999", "Invalid Data", nullptr, 0, 0},
    // Too small for a double, but a number all the same: it reads as 0, which no range allows.
    {"underflow_reads_as_zero", "PAEL", "1e-999", "10", "Invalid Range", nullptr, 0, 0},
};

// GoogleTest finds this function by its name and parameter type. Without it, a failing case would
// be printed as the raw bytes of the struct.
void PrintTo(const manual_case& c, std::ostream* os) {
    *os << c.name;
}

class manual_52week_entry : public week52_tools_test,
                            public ::testing::WithParamInterface<manual_case> {};

// One body serves both outcomes, chosen by whether the row has an error title. The refused branch
// returns early, so what follows it applies to saved rows.
TEST_P(manual_52week_entry, checks_in_order_then_saves_the_whole_map_closes_and_scans) {
    const manual_case& c = GetParam();
    // In memory only until a save writes the whole map.
    highs.set(record("KEPT", 1, 2));
    QPointer<QWidget> entry = tools->open_manual_52week_entry();
    type_entry(entry, c.symbol, c.low, c.high);

    if (c.error_title != nullptr) {
        const auto boxes = message_boxes::take_shown();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].kind, box_kind::error);
        EXPECT_EQ(boxes[0].title.toStdString(), c.error_title);
        const std::map<std::string, std::string> texts = {
            {"Invalid Data", "Please enter valid numeric low and high values."},
            {"Missing Symbol", "Please enter the stock symbol."},
            {"Invalid Range", "52W High must be greater than or equal to 52W Low."}};
        // The title picks the expected text; a title that is not in the map makes at() throw,
        // which fails the case.
        EXPECT_EQ(boxes[0].text.toStdString(), texts.at(c.error_title));
        ASSERT_FALSE(entry.isNull());
        EXPECT_TRUE(entry->isVisible());
        // The window stays open with the input as typed, so the user can correct it.
        EXPECT_EQ(child<QLineEdit>(entry, "manual_low_entry")->text().toStdString(), c.low);
        // The one record is KEPT: a refused entry adds nothing to the map.
        EXPECT_EQ(highs.size(), 1u);
        EXPECT_FALSE(std::filesystem::exists(store_file()));
        EXPECT_TRUE(scans.empty());
        entry->close();
        return;
    }
    // The Saved box, then the window closes, then the scan.
    ASSERT_EQ(scans.size(), 1u);
    // The box was already in the list when the scan was requested, which proves the order of the
    // two.
    EXPECT_EQ(scans[0].boxes_before,
              std::vector<std::string>{std::string("information | Saved | ") + c.stored_symbol +
                                       " manual 52-week data saved successfully."});
    EXPECT_TRUE(entry.isNull() || !entry->isVisible());
    // Closing hides the window at once, but its deletion needs the event loop to run, hence the
    // wait.
    EXPECT_TRUE(QTest::qWaitFor([&] { return entry.isNull(); }));
    // The clock is not advanced in this test, so the time is the fixture's starting time. The
    // symbol is expected trimmed and in capitals: "  ogdc " is stored as "OGDC".
    const week52_record expected =
        record(c.stored_symbol, c.stored_low, c.stored_high, "MANUAL", "2025-03-10T10:00:00");
    const auto in_memory = highs.record(c.stored_symbol);
    ASSERT_TRUE(in_memory);
    EXPECT_EQ(breakout_52week::record_to_json(*in_memory),
              breakout_52week::record_to_json(expected));
    const auto stored = breakout_52week::load_cache();
    EXPECT_EQ(breakout_52week::serialize_cache(stored),
              breakout_52week::serialize_cache(highs.map()));
    EXPECT_TRUE(stored.contains("KEPT"));
    EXPECT_TRUE(message_boxes::take_shown().empty());
}

// Names each case after its row instead of its index, so a failure reads as ".../low_zero" and
// single rows can be picked with a filter.
INSTANTIATE_TEST_SUITE_P(cases, manual_52week_entry, ::testing::ValuesIn(manual_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// create_directories turns the store's own path into a folder, so no file can be written there.
// The save then has to report the failure in two places, the console and the box, with the same
// reason.
TEST_F(week52_tools_test, a_manual_save_that_fails_says_so_instead_of_saved) {
    // A file where the data folder's store belongs makes the save fail.
    std::filesystem::create_directories(store_file());
    // Set up before the save so that it catches the line the save prints.
    test_fixture::console_capture console;
    QPointer<QWidget> entry = tools->open_manual_52week_entry();
    type_entry(entry, "pael", "1", "2");

    const auto lines = console.lines();
    ASSERT_EQ(lines.size(), 1u);
    const std::string prefix = "52-week cache saving error: ";
    ASSERT_EQ(lines[0].rfind(prefix, 0), 0u) << lines[0];
    // The scan is still asked for, because the new record is in the map even though it did not
    // reach the disk.
    ASSERT_EQ(scans.size(), 1u);
    EXPECT_EQ(scans[0].boxes_before,
              std::vector<std::string>{"error | Save Failed | PAEL manual 52-week data could not "
                                       "be saved: " +
                                       lines[0].substr(prefix.size()) +
                                       "\nIt is used until the application closes."});
    // Kept for this run, as the failed save leaves it.
    EXPECT_EQ(highs.record("PAEL")->status, "MANUAL");
}

TEST_F(week52_tools_test, entry_window_is_modal_fixed_escape_cancels_and_enter_saves) {
    // Puts the window away from the origin, so that an entry window left at a default position
    // would not pass the centre check.
    window.setGeometry(40, 30, 700, 500);
    QPointer<QWidget> entry = tools->open_manual_52week_entry();
    // Over the window's middle, not at the screen's corner.
    EXPECT_EQ(entry->frameGeometry().center(), window.frameGeometry().center());
    EXPECT_EQ(entry->windowTitle(), QStringLiteral("Manual 52-Week Data Entry"));
    EXPECT_EQ(entry->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(entry->size(), QSize(380, 250));
    // Equal minimum and maximum sizes are what keeps the user from resizing it.
    EXPECT_EQ(entry->minimumSize(), entry->maximumSize());
    EXPECT_EQ(entry->parentWidget(), &window);
    for (const char* name : {"manual_symbol_entry", "manual_low_entry", "manual_high_entry"}) {
        EXPECT_TRUE(child<QLineEdit>(entry, name)->text().isEmpty()) << name;
    }

    // Fills in a valid form, so that Escape below has something it could wrongly save. Returns the
    // last field for the key press.
    const auto fill = [](QWidget* w) {
        child<QLineEdit>(w, "manual_symbol_entry")->setText(QStringLiteral("PAEL"));
        child<QLineEdit>(w, "manual_low_entry")->setText(QStringLiteral("10"));
        auto* high = child<QLineEdit>(w, "manual_high_entry");
        high->setText(QStringLiteral("20"));
        return high;
    };
    // Escape cancels as closing the window does.
    QLineEdit* high = fill(entry);
    entry->activateWindow();
    // Key handling depends on the window being active, and activation is asynchronous, so the key
    // press waits for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(entry));
    QTest::keyClick(high, Qt::Key_Escape);
    EXPECT_TRUE(QTest::qWaitFor([&] { return entry.isNull(); }));
    EXPECT_TRUE(highs.empty());
    EXPECT_FALSE(std::filesystem::exists(store_file()));
    EXPECT_TRUE(scans.empty());

    // Enter in any field saves the form as Save Data does, once.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        // Store and map are emptied for each key; otherwise the second pass could succeed on what
        // the first one saved.
        std::filesystem::remove(store_file());
        highs.replace({});
        entry = tools->open_manual_52week_entry();
        fill(entry);
        // Sent to the low field, which is neither the last field nor the button, to show that
        // Enter works from within the form.
        QTest::keyClick(child<QLineEdit>(entry, "manual_low_entry"), key);
        EXPECT_TRUE(QTest::qWaitFor([&] { return entry.isNull(); }));
        ASSERT_TRUE(highs.record("PAEL").has_value());
        EXPECT_EQ(highs.record("PAEL")->week_high, 20.0);
        EXPECT_TRUE(std::filesystem::exists(store_file()));
        // The scan it asks for follows the one box that says so.
        ASSERT_FALSE(scans.empty());
        EXPECT_EQ(scans.back().boxes_before,
                  std::vector<std::string>{
                      "information | Saved | PAEL manual 52-week data saved successfully."});
        // Makes the next key bring its own scan request instead of passing on this one.
        scans.clear();
    }
}

// The tools in the real main window, driven through its buttons and Tools menu.
class week52_update_run_window : public ::testing::Test, public dashboard_test {
  protected:
    week52_update_run_window() : dashboard_test(8) {}
    // A function of its own and not part of the constructor, because the ASSERT macros return from
    // the enclosing function and cannot be used in a constructor.
    void SetUp() override {
        root = new main_window;
        root->build(clk);
        root->start();
        // The tests read symbols from last_scan, so the first scan must be complete before they
        // start.
        ASSERT_TRUE(wait_for_scans(*root));
        // Removes the pauses between pages for tests that do not need to stop the run.
        set_sleeper([](std::chrono::milliseconds) {});
        // Discards boxes from the start-up, so the tests see just their own.
        message_boxes::take_shown();
    }
    // In the exit test the window has already deleted itself. The QPointer is then null, and
    // deleting null does nothing.
    void TearDown() override { delete root.data(); }

    // The sleeper is called on the update's thread, so whatever it captures has to outlive the run
    // or be shared with it.
    void set_sleeper(update_52week_database::sleeper sleep,
                     std::chrono::milliseconds request_timeout = 2s) {
        update_52week_database::update_options options;
        options.sleep = std::move(sleep);
        options.request_timeout = request_timeout;
        root->week52().set_update_options(options);
    }
    void click(const char* name) {
        QTest::mouseClick(child<QPushButton>(root, name), Qt::LeftButton);
    }
    QAction* action(const char* name) { return child<QAction>(root, name); }
    bool wait_for_reload() {
        return QTest::qWaitFor([this] { return !root->week52().reloading(); }, 5000);
    }
    bool wait_for_run_end() {
        return QTest::qWaitFor([this] { return !root->week52().update_running(); }, 30000);
    }
    // The market table's text for a symbol's row under a heading; "" when not shown.
    QString table_text(const std::string& symbol, const char* heading) {
        const auto* model = root->table().model();
        int column = -1;
        int symbol_column = -1;
        for (int c = 0; c < model->columnCount(); ++c) {
            const QString h = model->headerData(c, Qt::Horizontal).toString();
            column = h == QString::fromUtf8(heading) ? c : column;
            symbol_column = h == QStringLiteral("Symbol") ? c : symbol_column;
        }
        for (int r = 0; r < model->rowCount(); ++r) {
            if (model->index(r, symbol_column).data().toString().toStdString() == symbol) {
                return model->index(r, column).data().toString();
            }
        }
        return {};
    }
    std::vector<std::string> company_requests() const {
        std::vector<std::string> out;
        for (const auto& r : portal.requests()) {
            if (r.path.rfind("/company/", 0) == 0) {
                out.push_back(r.path.substr(9));
            }
        }
        return out;
    }

    // Becomes null when the window is deleted, which the exit test waits for.
    QPointer<main_window> root;
};

TEST_F(week52_update_run_window, manual_save_during_a_run_is_kept_and_shown_in_the_table) {
    auto gate = std::make_shared<pause_gate>();
    set_sleeper([gate](std::chrono::milliseconds) { gate->wait_first(); });

    // Queued before the click, since the click itself leads to the question.
    message_boxes::push_answer(true);
    click("update_52week_button");
    EXPECT_EQ(child<QPushButton>(root, "update_52week_button")->text(),
              QStringLiteral("Updating 52W..."));
    EXPECT_FALSE(action("action_update_52week")->isEnabled());
    ASSERT_TRUE(QTest::qWaitFor([&] { return gate->reached.load(); }, 20000));
    const std::string first = company_requests().at(0);

    // Gives the manual record a later time than the clock showed when the run read this symbol's
    // page.
    clk.advance(1s);
    click("manual_52week_button");
    auto* entry = child<QWidget>(root, "manual_52week_window");
    ASSERT_NE(entry, nullptr);
    type_entry(entry, first.c_str(), "11", "2,222");
    ASSERT_TRUE(wait_for_scans(*root));
    // The scan after the save already shows the new high while the run goes on.
    EXPECT_EQ(table_text(first, "52W High"), QStringLiteral("2,222.00"));
    // Proves that the scan above really happened during the run and not after its end.
    EXPECT_TRUE(root->week52().update_running());

    gate->release();
    ASSERT_TRUE(wait_for_run_end());
    EXPECT_TRUE(action("action_update_52week")->isEnabled());
    const auto kept = root->highs().record(first);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, "MANUAL");
    EXPECT_EQ(kept->week_high, 2222.0);
    // Checked again after the run's reload, which replaced the map: the manual high must have come
    // back from the merged store.
    EXPECT_EQ(table_text(first, "52W High"), QStringLiteral("2,222.00"));
    std::vector<QString> titles;
    for (const auto& b : message_boxes::take_shown()) {
        titles.push_back(b.title);
    }
    // The whole list is compared, so the order counts and any extra box fails. The parentheses
    // around the vector keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_EQ(titles,
              (std::vector<QString>{QStringLiteral("Update 52W Database"), QStringLiteral("Saved"),
                                    QStringLiteral("52W Update Complete")}));
}

TEST_F(week52_update_run_window, breakout_from_the_menu_started_update_pops_up_on_the_next_scan) {
    std::vector<std::string> all;
    portal.with_model([&](portal_sim::market_model& m) { all = m.symbols(); });
    for (const auto& s : all) {
        portal.set_fixture("/company/" + s, company_html("0.01 - 0.02"));
    }

    message_boxes::push_answer(true);
    action("action_update_52week")->trigger();
    EXPECT_FALSE(child<QPushButton>(root, "update_52week_button")->isEnabled());
    ASSERT_TRUE(wait_for_run_end());
    // The end of the run only asks for a scan, so its result needs a wait of its own.
    ASSERT_TRUE(wait_for_scans(*root));

    const auto boxes = message_boxes::take_shown();
    // In order: the question, the completion box, and the popup from the scan that followed.
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[1].title, QStringLiteral("52W Update Complete"));
    EXPECT_EQ(boxes[2].title.toStdString(), notifications::POPUP_TITLE);
    // Every listed symbol is above the new highs: the update made these breakouts, and they are
    // announced as one line, with their list in the log.
    const std::size_t listed = root->last_scan().new_breakouts.size();
    // The summary speaks for many breakouts at once, so the test needs at least two for it to be
    // meaningful.
    EXPECT_GE(listed, 2u);
    const std::string symbol = root->last_scan().latest_rows.at(0).symbol;
    EXPECT_EQ(boxes[2].text.toStdString(),
              notifications::popup_text({breakout_alerts::store_change_summary_text(listed)}));
    const auto& newest = root->log().history().entries().front().message;
    // The log entry begins with the same summary, followed by ": " and the list of symbols, while
    // the popup has the summary alone.
    EXPECT_EQ(newest.rfind(breakout_alerts::store_change_summary_text(listed) + ": ", 0), 0u);
    EXPECT_NE(newest.find(symbol), std::string::npos) << symbol;
    EXPECT_EQ(table_text(symbol, "52W High"), QStringLiteral("0.02"));
}

TEST_F(week52_update_run_window, reload_and_manual_controls_reach_the_tools) {
    const std::string symbol = root->last_scan().latest_rows.at(0).symbol;
    save_store({record(symbol, 1, 3333)});
    // The store was changed behind the window's back, so the table still shows its mark for no
    // data until a reload.
    EXPECT_EQ(table_text(symbol, "52W High"), QStringLiteral("--"));

    click("reload_52week_button");
    ASSERT_TRUE(wait_for_reload());
    ASSERT_TRUE(wait_for_scans(*root));
    EXPECT_EQ(table_text(symbol, "52W High"), QStringLiteral("3,333.00"));
    // A different high from the first one, so the menu's reload cannot pass on the value the
    // button loaded.
    save_store({record(symbol, 1, 4444)});
    action("action_reload_52week")->trigger();
    ASSERT_TRUE(wait_for_reload());
    ASSERT_TRUE(wait_for_scans(*root));
    EXPECT_EQ(table_text(symbol, "52W High"), QStringLiteral("4,444.00"));

    // Wrapping both lambdas in std::function gives them one type, which the list in the loop
    // needs.
    for (const auto& open :
         {std::function<void()>([&] { click("manual_52week_button"); }),
          std::function<void()>([&] { action("action_manual_52week")->trigger(); })}) {
        open();
        QPointer<QWidget> entry = child<QWidget>(root, "manual_52week_window");
        ASSERT_FALSE(entry.isNull());
        EXPECT_TRUE(entry->isVisible());
        entry->close();
        // Waits for the deletion and not just the closing, so that the next pass cannot find the
        // old window under the same object name.
        ASSERT_TRUE(QTest::qWaitFor([&] { return entry.isNull(); }));
    }
}

TEST_F(week52_update_run_window,
       confirmed_exit_closes_at_once_and_the_run_stops_with_a_whole_store) {
    save_store({record("OLDSYM", 5, 9)});
    set_sleeper(
        [this](std::chrono::milliseconds) {
            portal.set_fault("*", portal_sim::server::fault::stall_for(20s));
        },
        300ms);
    message_boxes::push_answer(true);
    click("update_52week_button");
    ASSERT_TRUE(QTest::qWaitFor([&] { return company_requests().size() == 2; }, 20000));
    const std::string first = company_requests()[0];

    // This answer is for the exit confirmation; the one for the update was used up by the click
    // above.
    message_boxes::push_answer(true);
    root->exit_application();
    // The window disappears at once, while the object lives on until the run has stopped. The wait
    // below is for that second part.
    EXPECT_FALSE(root->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return root.isNull(); }, 20000));

    EXPECT_EQ(company_requests().size(), 2u);
    // Read after the window object is gone, so the stopped run has finished its merge and save by
    // now.
    const auto map = breakout_52week::load_cache();
    ASSERT_TRUE(map.record(first));
    EXPECT_EQ(map.record(first)->status, "OK");
    EXPECT_TRUE(map.contains("OLDSYM"));
    std::vector<std::string> files;
    for (const auto& e : std::filesystem::directory_iterator(app_paths::data_folder())) {
        files.push_back(e.path().filename().string());
    }
    EXPECT_EQ(files, std::vector<std::string>{"52week_highs.json"});
    QTest::qWait(0);
    for (const auto& b : message_boxes::take_shown()) {
        // Other boxes are allowed here, such as the two questions. What must not appear is a
        // message of success for a run that was cut short.
        EXPECT_NE(b.title, QStringLiteral("52W Update Complete"));
    }
    portal.clear_faults();
}

}  // namespace
}  // namespace tickmere::dashboard

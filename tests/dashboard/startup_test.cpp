// The real start-up end to end against the simulated portal: folders before any window, the
// welcome screen, scans started with F5, the breakout pop-up answered through the seam, and
// what the daily log and the history database hold afterwards.
#include <SQLiteCpp/SQLiteCpp.h>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/window/application.h"
#include "dashboard/window/main_window.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

// Presses Enter on the welcome screen as soon as its button is enabled.
void enter_when_ready(QMainWindow& root) {
    // The window owns the timer, so polling ends with the window if it closes before the button is
    // ready.
    auto* poll = new QTimer(&root);
    QObject::connect(poll, &QTimer::timeout, &root, [&root, poll] {
        auto* button = root.findChild<QPushButton*>(QStringLiteral("welcome_button"));
        // The button is looked up afresh on each tick; while it is missing or disabled, the timer
        // simply tries again 20 ms later.
        if (button != nullptr && button->isEnabled()) {
            // Stopped before the key is sent, so events handled during the click cannot send a
            // second Enter.
            poll->stop();
            QTest::keyClick(&root, Qt::Key_Return);
        }
    });
    poll->start(20);
}

// Finds a window by its object name, for checks after run_application() has returned that no main
// window is left behind.
bool any_top_level_root() {
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QStringLiteral("root")) {
            return true;
        }
    }
    return false;
}

class startup_test : public ::testing::Test, public dashboard_test {
  protected:
    startup_test() : dashboard_test(300) {}

    // Every symbol's 52-week high a little above its price in the portal's first session step,
    // so a few of them cross it in the scans that follow.
    void store_highs_just_above_first_prices() {
        // A second model with the portal's own seed, symbol count and shape repeats its prices, so
        // they are known before any request is made. The 300 must match the number given to the
        // fixture's constructor.
        portal_sim::market_model first(portal_options(300).seed, 300, portal_options(300).shape);
        first.advance();
        breakout_52week::week52_map map;
        for (const auto& quote : first.quotes()) {
            // Quotes are in hundredths: 25000 becomes 250.00, stored with a high of 251.00, so a
            // rise of just over 0.4 % crosses it.
            const double price = static_cast<double>(quote.current) / 100.0;
            map.set({quote.symbol, price * 0.5, price * 1.004, "2025-03-09T18:00:00", "OK"});
        }
        // The store has to be on disk before run_application(), which reads it during start-up.
        breakout_52week::save_cache(map);
    }

    // Counts every market page request the portal has seen so far in the test; requests for other
    // paths are left out.
    std::size_t market_watch_requests() {
        std::size_t n = 0;
        for (const auto& r : portal.requests()) {
            n += r.path == "/market-watch" ? 1 : 0;
        }
        return n;
    }
};

// The hooks and the queued lambda fill these locals by reference while run_application() runs, and
// most of the checks follow once it has returned.
TEST_F(startup_test, enter_scan_with_f5_answer_popups_and_exit) {
    store_highs_just_above_first_prices();
    // The real pictures are needed because the header logo's width is measured below.
    std::filesystem::copy(TICKMERE_SOURCE_ASSETS, resources_dir / "assets");
    int header_logo_width = 0;
    bool folders_before_window = false;
    // Starts at -1 so that a hook that never ran differs from one that ran before any scan had
    // started.
    int scans_before_loop = -1;
    int breakout_popups = 0;
    std::vector<std::string> popup_texts;

    startup_options options;
    options.time_source = &clk;
    options.on_welcome = [&](main_window& root) {
        folders_before_window = std::filesystem::is_directory(app_paths::log_folder()) &&
                                std::filesystem::is_directory(app_paths::database_folder()) &&
                                !root.isVisible();
        enter_when_ready(root);
    };
    options.on_running = [&](main_window& root) {
        // Start-up begins the first scan before it calls this hook, so the count is already 1
        // although the event loop has not yet run for the main window.
        scans_before_loop = root.cycle().scans_started();
        header_logo_width =
            root.findChild<QLabel*>(QStringLiteral("header_logo"))->pixmap().width();
        // Runs inside the event loop: four more scans with F5, then Exit answered Yes.
        QTimer::singleShot(0, &root, [&] {
            // Qt offers keyboard shortcuts only to the active window, so activation must be
            // complete before F5 is sent.
            root.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&root));
            auto* search = root.findChild<QLineEdit*>(QStringLiteral("search_entry"));
            // The start-up scan has to end first, so that each F5 below starts a scan of its own.
            EXPECT_TRUE(wait_for_scans(root));
            for (int i = 0; i < 4; ++i) {
                // The test clock moves only when told to. Starting at 10:00:00, the four steps put
                // the scans at 10:02, 10:04, 10:06 and 10:08, the exact stamps expected in the
                // log.
                clk.advance(2min);
                QTest::keyClick(search, Qt::Key_F5);
                EXPECT_TRUE(wait_for_scans(root));
                for (const auto& box : message_boxes::take_shown()) {
                    if (box.title == QStringLiteral("52-Week Breakout Alert")) {
                        ++breakout_popups;
                        popup_texts.push_back(box.text.toStdString());
                    }
                }
            }
            // One scan from start-up and four from F5.
            EXPECT_EQ(root.cycle().scans_started(), 5);
            EXPECT_TRUE(root.findChild<QTextEdit*>(QStringLiteral("notification_box"))
                            ->toPlainText()
                            .contains(QStringLiteral("crossed its 52-week high")));
            // scripts/screenshot takes the README's picture here, under Xvfb.
            if (const char* shot = std::getenv("TICKMERE_SCREENSHOT")) {
                QTest::qWait(700);  // a few ticker steps
                root.grab().save(QString::fromLocal8Bit(shot));
            }
            // The answer is queued before close(), because the exit question is asked during that
            // call.
            message_boxes::push_answer(true);
            root.close();
        });
    };

    EXPECT_EQ(run_application(options), 0);
    EXPECT_TRUE(folders_before_window);
    EXPECT_EQ(scans_before_loop, 1);
    EXPECT_EQ(header_logo_width, 175);  // the shipped 700-pixel logo, halved twice
    EXPECT_FALSE(any_top_level_root());
    // How many symbols cross depends on the simulated price moves, so only a minimum is required.
    EXPECT_GE(breakout_popups, 1);
    EXPECT_EQ(market_watch_requests() >= 5, true);

    // Five scans of the Top 100 in today's log, each stamped with the clock's time.
    const auto log = tickmere::test::read_file(app_paths::log_folder() / "2025-03-10.csv");
    std::istringstream lines(log);
    std::string header;
    // Takes the header line off the stream first, so the loop below counts data rows only.
    std::getline(lines, header);
    EXPECT_EQ(header.rfind("Time,Rank,Symbol,Current", 0), 0u) << header;
    std::map<std::string, int> rows_per_time;
    for (std::string line; std::getline(lines, line);) {
        // The text before the first comma is the time, and operator[] starts an unseen time at
        // zero, so the map ends up with the number of rows for each scan.
        ++rows_per_time[line.substr(0, line.find(','))];
    }
    // Comparing the whole map catches a missing scan, an extra time and a wrong row count at once.
    EXPECT_EQ(rows_per_time, (std::map<std::string, int>{{"10:00:00", 100},
                                                         {"10:02:00", 100},
                                                         {"10:04:00", 100},
                                                         {"10:06:00", 100},
                                                         {"10:08:00", 100}}));

    // History at 10:00 and at the first scan five minutes later (10:06).
    SQLite::Database db(app_paths::history_db_file().string());
    SQLite::Statement q(db,
                        "SELECT snapshot_time, COUNT(*) FROM stock_history GROUP BY snapshot_time "
                        "ORDER BY snapshot_time");
    std::vector<std::pair<std::string, int>> snapshots;
    while (q.executeStep()) {
        snapshots.emplace_back(q.getColumn(0).getString(), q.getColumn(1).getInt());
    }
    // The scans at 10:02 and 10:04 come too soon after 10:00 to be stored, and 10:08 is only two
    // minutes after the 10:06 snapshot, so five scans leave two snapshots.
    ASSERT_EQ(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0].second, 100);
    EXPECT_EQ(snapshots[1].second, 100);
    EXPECT_NE(snapshots[0].first.find("10:00:00"), std::string::npos) << snapshots[0].first;
    EXPECT_NE(snapshots[1].first.find("10:06:00"), std::string::npos) << snapshots[1].first;
}

TEST_F(startup_test, window_paints_and_answers_before_the_first_download_ends) {
    // Set before run_application() because the first download starts inside it; the delay leaves a
    // long stretch in which the window must paint without data.
    portal.set_market_watch_delay(1500ms);
    // Every paint of the status line, with whether the first scan's table had arrived yet.
    struct paint_watch : QObject {
        std::vector<std::pair<QString, bool>> paints;
        // Installed on the application, the filter sees events for every object in the GUI thread,
        // so it picks out paints of the status label by type and name.
        bool eventFilter(QObject* o, QEvent* e) override {
            if (e->type() == QEvent::Paint && o->objectName() == QStringLiteral("status_label")) {
                auto* root = qobject_cast<main_window*>(static_cast<QWidget*>(o)->window());
                // The label's top-level window may be of another type, in which case the cast
                // gives null and the paint is not recorded.
                if (root != nullptr) {
                    paints.emplace_back(
                        static_cast<QLabel*>(o)->text(),
                        root->cycle().scans_started() == 1 && root->cycle().scanning());
                }
            }
            // Returning false lets each event go on to its target; true would swallow the paints
            // being watched.
            return false;
        }
    } watch;
    QApplication::instance()->installEventFilter(&watch);

    bool returned_before_the_answer = false;
    int ticks_during_download = 0;
    startup_options options;
    options.time_source = &clk;
    options.on_welcome = [&](main_window& root) { enter_when_ready(root); };
    options.on_running = [&](main_window& root) {
        // Read before the event loop runs: a scan under way with no rows yet shows that start-up
        // did not wait for the download.
        returned_before_the_answer =
            root.cycle().scanning() && root.last_scan().latest_rows.empty();
        QTimer::singleShot(0, &root, [&] {
            QTimer tick;
            QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks_during_download; });
            tick.start(10);
            EXPECT_TRUE(wait_for_scans(root));
            tick.stop();
            EXPECT_EQ(root.last_scan().latest_rows.size(), 100u);
            message_boxes::push_answer(true);
            root.close();
        });
    };
    EXPECT_EQ(run_application(options), 0);
    // The application object outlives run_application(), so the filter is taken off before its
    // records are read.
    QApplication::instance()->removeEventFilter(&watch);

    EXPECT_TRUE(returned_before_the_answer);
    // A 10 ms timer could tick about 150 times in the 1500 ms delay. Asking for more than 10
    // leaves room for a slow machine, while a blocked loop would give almost none.
    EXPECT_GT(ticks_during_download, 10);  // the event loop ran while the portal held the answer
    // Text and flag must match in the same paint, so the scanning text painted at another moment
    // does not count.
    const auto painted_while_scanning =
        std::find(watch.paints.begin(), watch.paints.end(),
                  std::pair{QStringLiteral("Connection: Scanning Top 100..."), true});
    EXPECT_NE(painted_while_scanning, watch.paints.end());
}

TEST_F(startup_test, console_lines_follow_the_start_up_order) {
    // Every optional file present but unreadable, so each step that reads one says so.
    tickmere::test::write_file(resources_dir / "assets" / "Vantrell_Tickmere.ico", "not an icon");
    tickmere::test::write_file(resources_dir / "assets" / "Vantrell Logo.png", "not a png");
    std::filesystem::create_directories(app_paths::week52_cache_file().parent_path());
    tickmere::test::write_file(app_paths::week52_cache_file(), "{ not json");

    // Capture has to begin before run_application(), since the first expected line is printed
    // early in start-up.
    console_capture console;
    startup_options options;
    options.time_source = &clk;
    options.on_welcome = [](main_window& root) { enter_when_ready(root); };
    options.on_running = [](main_window& root) {
        QTimer::singleShot(0, &root, [&root] {
            // The first download runs on beside the event loop; let it end before the exit.
            EXPECT_TRUE(wait_for_scans(root));
            message_boxes::push_answer(true);
            root.close();
        });
    };
    EXPECT_EQ(run_application(options), 0);

    const std::vector<std::string> prefixes = {
        "Application icon loading error:",
        "52-week cache loading error:",
        "Welcome logo loading error:",
        "Dashboard header logo loading error:",
        "PSX Status:",
    };
    std::vector<std::string> seen;
    // Each matching line is reduced to its prefix and repeats are kept, so the result shows order
    // and count; other console lines are ignored. With a start position of 0, rfind() matches only
    // at the beginning of a line.
    for (const auto& line : console.lines()) {
        for (const auto& prefix : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                seen.push_back(prefix);
            }
        }
    }
    // The icon with the bare window; the store and the logo for the welcome screen; the store
    // again for the scan engine, then the header; the first download last.
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "Application icon loading error:", "52-week cache loading error:",
                        "Welcome logo loading error:", "52-week cache loading error:",
                        "Dashboard header logo loading error:", "PSX Status:"}));
}

TEST_F(startup_test, closing_the_welcome_screen_ends_without_a_scan) {
    startup_options options;
    options.time_source = &clk;
    options.on_welcome = [](main_window& root) {
        // The close is delayed so that it happens inside the running event loop, as it would for a
        // user.
        QTimer::singleShot(100, &root, [&root] { root.close(); });
    };
    // Reaching this hook at all fails the test, because closing the welcome screen must end the
    // run before the main window is built.
    options.on_running = [](main_window&) { ADD_FAILURE() << "the main window was built"; };
    EXPECT_EQ(run_application(options), 0);
    EXPECT_FALSE(any_top_level_root());
    EXPECT_EQ(market_watch_requests(), 0u);
    EXPECT_TRUE(std::filesystem::is_directory(app_paths::log_folder()));
    // The folder is made before the welcome screen, but log rows come from scans, so it must exist
    // and be empty.
    EXPECT_TRUE(std::filesystem::is_empty(app_paths::log_folder()));
}

TEST_F(startup_test, data_folder_that_cannot_be_created_shows_one_error_and_ends_with_1) {
    // A regular file in the folder's place makes creation fail whatever rights the test runs with,
    // which a permission change would not ensure.
    tickmere::test::write_file(folder / "blocked", "a file where the data root must go");
    scoped_env blocked("LOCALAPPDATA", (folder / "blocked").string());
    bool welcome = false;
    startup_options options;
    options.on_welcome = [&](main_window&) { welcome = true; };
    EXPECT_EQ(run_application(options), 1);
    EXPECT_FALSE(welcome);
    const auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].kind, message_boxes::box_kind::error);
    EXPECT_FALSE(shown[0].text.isEmpty());
    EXPECT_EQ(market_watch_requests(), 0u);
}

// --data-dir: the chosen folder for the life of the process, put back at the end of the test.
class chosen_data_root {
  public:
    // The root is shared by the whole process, so this object must be made before
    // run_application() and outlive it.
    explicit chosen_data_root(const std::filesystem::path& root) {
        app_paths::set_user_data_root(root);
    }
    ~chosen_data_root() { app_paths::set_user_data_root({}); }
    // A copy's destructor would clear the root while the original was still in use.
    chosen_data_root(const chosen_data_root&) = delete;
    chosen_data_root& operator=(const chosen_data_root&) = delete;
};

TEST_F(startup_test, chosen_data_folder_gets_the_folders_and_no_older_files) {
    // Older files lie in two places with different contents; with migration off, neither may turn
    // up in the chosen folder.
    tickmere::test::write_file(resources_dir / "config" / "my_stocks.json", "[\"OGDC\"]");
    tickmere::test::write_file(folder / "config" / "my_stocks.json", "[\"HBL\"]");
    const auto chosen = folder / "chosen";
    chosen_data_root root(chosen);
    startup_options options;
    options.time_source = &clk;
    options.migrate_legacy_files = false;
    // Closing the welcome screen is enough here, because the folders are made before it is shown.
    options.on_welcome = [](main_window& w) { QTimer::singleShot(50, &w, [&w] { w.close(); }); };
    EXPECT_EQ(run_application(options), 0);
    for (const char* name : {"config", "data", "database", "logs"}) {
        EXPECT_TRUE(std::filesystem::is_directory(chosen / name)) << name;
    }
    EXPECT_FALSE(std::filesystem::exists(chosen / "config" / "my_stocks.json"));
    // The per-user root under LOCALAPPDATA is never made.
    EXPECT_FALSE(std::filesystem::exists(folder / "Vantrell"));
}

TEST_F(startup_test, chosen_data_folder_that_cannot_be_made_ends_with_1) {
    tickmere::test::write_file(folder / "blocked", "a file where the chosen folder must go");
    // The chosen path runs through a regular file, so no folder can be created below it.
    chosen_data_root root(folder / "blocked" / "data");
    startup_options options;
    options.migrate_legacy_files = false;
    EXPECT_EQ(run_application(options), 1);
    const auto shown = message_boxes::take_shown();
    ASSERT_EQ(shown.size(), 1u);
    // Only the opening words are compared; the rest of the message is left open.
    EXPECT_TRUE(shown[0].text.startsWith(QStringLiteral("Cannot create the folder")))
        << shown[0].text.toStdString();
}

}  // namespace
}  // namespace tickmere::dashboard

// The pages that once crashed, froze or bloated the application, served by the simulated portal
// to the real window. Each ends as the reader's mends say: a red retry line for a page past the
// parse bounds, a good scan for the ones whose odd rows or values are read safely. The window
// process's peak memory stays far below what the pages once took (12.6 GB); the time each scan
// took is recorded in the test's XML output, not asserted.
#include <sys/resource.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/path_text.h"
#include "core/text_format.h"
#include "dashboard/charts/chart_windows.h"
#include "dashboard/charts/symbol_chart.h"
#include "dashboard/dialogs/scorecard_window.h"
#include "dashboard/panels/notification_log.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/market_table.h"
#include "dashboard/table/my_stocks.h"
#include "dashboard/window/application.h"
#include "dashboard/window/instance_lock.h"
#include "dashboard/window/main_window.h"
#include "dashboard/window/ui_style.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"
#include "recording/recording_file.h"

// Sanitizer allocators hold freed memory back on purpose, so the memory ceiling is not theirs.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define TICKMERE_HOSTILE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define TICKMERE_HOSTILE_SANITIZED 1
#endif
#endif
#ifndef TICKMERE_HOSTILE_SANITIZED
#define TICKMERE_HOSTILE_SANITIZED 0
#endif

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

const portal_sim::hostile_page& hostile(const std::string& name) {
    static const std::vector<portal_sim::hostile_page> pages = portal_sim::hostile_pages();
    for (const auto& p : pages) {
        if (p.name == name) {
            return p;
        }
    }
    throw std::runtime_error("no hostile page " + name);
}

long peak_rss_mib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;  // Linux gives KiB
}

class hostile_pages : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override {
        root.build(clk);
        root.start();
        ASSERT_TRUE(wait_for_scans(root));
        ASSERT_TRUE(status_text().starts_with("Connection: Online")) << status_text();
    }

    std::string status_text() { return root.status_label()->text().toStdString(); }
    QString status_colour() { return ui_style::text_colour(root.status_label()).name(); }

    // Serves the page in place of the model's and runs one scan through the window.
    void scan_with(const std::string& name) {
        const portal_sim::hostile_page& page = hostile(name);
        portal.set_fixture(page.path, page.body);
        const auto start = std::chrono::steady_clock::now();
        root.cycle().refresh_table();
        EXPECT_TRUE(wait_for_scans(root)) << name;
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now() - start);
        RecordProperty(name + "_scan_ms", static_cast<int>(took.count()));
    }

    // For a look at the window: TICKMERE_SCREENSHOT_DIR=folder saves it as name.png.
    void screenshot(const char* name) {
        if (const char* dir = std::getenv("TICKMERE_SCREENSHOT_DIR")) {
            root.show();
            root.resize(root.screen()->size());
            QApplication::processEvents();
            root.grab().save(QString::fromLocal8Bit(dir) + QLatin1Char('/') +
                             QString::fromUtf8(name) + QStringLiteral(".png"));
        }
    }

    // The plain words on the line, the reader's own text first in the tool tip.
    void expect_red(const std::string& error) {
        EXPECT_EQ(status_text(),
                  "Connection: The exchange portal's page could not be read \u2014 retrying "
                  "every 30 s");
        EXPECT_EQ(root.status_label()->toolTip().split(QLatin1Char('\n')).front().toStdString(),
                  error);
        EXPECT_EQ(status_colour(), ui_style::colour(QStringLiteral("red")).name());
    }

    main_window root;
};

TEST_F(hostile_pages, pages_nested_past_the_bound_end_in_the_red_line_and_the_next_scan_recovers) {
    for (const char* name : {"nested_spans", "nested_tables", "unclosed_divs"}) {
        scan_with(name);
        expect_red("Page nested too deeply");
        screenshot(name);
        EXPECT_TRUE(root.cycle().scan_pending()) << name;
        portal.clear_fixtures();
        root.cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(root));
        EXPECT_TRUE(status_text().starts_with("Connection: Online")) << name << status_text();
    }
    // A normal window test peaks near 50 MB; these pages once took 12.6 GB.
    if (!TICKMERE_HOSTILE_SANITIZED) {
        EXPECT_LT(peak_rss_mib(), 1024);
    }
}

TEST_F(hostile_pages, a_token_page_full_of_markers_is_read_once_and_the_refusal_shows) {
    // The remembered token goes stale, so the reader turns to the home page for a new one.
    portal.rotate_token();
    scan_with("repeated_token_marker");
    EXPECT_TRUE(status_text().starts_with(
        "Connection: The exchange portal answered with an error (HTTP 40"))
        << status_text();
    EXPECT_TRUE(root.status_label()->toolTip().startsWith(QStringLiteral("HTTP 40")));
    EXPECT_EQ(status_colour(), ui_style::colour(QStringLiteral("red")).name());
}

TEST_F(hostile_pages, over_long_symbols_are_skipped_with_one_console_line) {
    console_capture console;
    scan_with("long_symbols");
    EXPECT_EQ(
        console.lines_starting("Skipped "),
        std::vector<std::string>{"Skipped 100 rows whose symbol is longer than 64 characters"});
    EXPECT_EQ(status_text().substr(0, 42), "Connection: Online - Monitoring Top 0 | Fu");
    EXPECT_TRUE(root.last_scan().latest_rows.empty());
}

TEST_F(hostile_pages, values_beyond_a_double_read_as_zero_and_volumes_saturate) {
    scan_with("odd_values");
    ASSERT_EQ(root.last_scan().latest_rows.size(), 2u);
    const scan_row& top = root.last_scan().latest_rows[0];
    const scan_row& second = root.last_scan().latest_rows[1];
    EXPECT_EQ(top.symbol, "HUGE");
    EXPECT_EQ(top.current, 0.0);
    EXPECT_EQ(volume_text(top), "1,000,000,000,000,000");
    EXPECT_EQ(move_text(top), text_format::signed_percent(0.0));
    EXPECT_EQ(volume_text(second), "1,000,000,000,000,000");
}

TEST_F(hostile_pages, a_symbol_holding_markup_shows_as_its_text) {
    scan_with("markup_symbol");
    const std::string symbol = "<h1><font color=red>MARK</font></h1>";
    ASSERT_EQ(root.last_scan().latest_rows.size(), 1u);
    ASSERT_EQ(root.last_scan().latest_rows[0].symbol, symbol);
    root.show();
    QTableView* view = root.table().view();
    const QRect first = view->visualRect(root.table().model()->index(0, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, first.center());
    QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, first.center());
    QLabel* status = root.my_stocks().status();
    EXPECT_EQ(status->text().toStdString(), text_format::upper(symbol) + " added to My Stocks.");
    screenshot("markup_symbol");
    // Every label of the window shows its text as it is.
    for (QLabel* label : root.findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
}

TEST_F(hostile_pages, a_chart_of_a_symbol_holding_markup_shows_its_text_and_its_ampersand) {
    scan_with("markup_chart_symbols");
    const QString markup = QStringLiteral("<font size=40 color=red>HUGE");
    ASSERT_EQ(root.last_scan().latest_rows.size(), 2u);
    ASSERT_EQ(root.last_scan().latest_rows[0].symbol, markup.toStdString());
    root.show();
    QTableView* view = root.table().view();
    std::vector<QString> entries;
    for (int row = 0; row < 2; ++row) {
        emit view->customContextMenuRequested(
            view->visualRect(root.table().model()->index(row, 0)).center());
        auto* menu = view->findChild<QMenu*>(QStringLiteral("chart_context_menu"));
        ASSERT_NE(menu, nullptr);
        entries.push_back(menu->actions().front()->text());
        menu->actions().front()->trigger();
        delete menu;
    }
    // "&&" is how a menu shows one "&": "Chart A&B" reads so, with no letter underlined.
    EXPECT_EQ(entries, (std::vector<QString>{QStringLiteral("Chart ") + markup,
                                             QStringLiteral("Chart A&&B")}));
    // Charts name their symbol in the stored upper-case form.
    const QString stored = markup.toUpper();
    QWidget* chart = root.charts().window_for(stored);
    ASSERT_NE(chart, nullptr);
    QLabel* title = chart->findChild<QLabel*>(QStringLiteral("chart_title"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), stored);
    for (QLabel* label : chart->findChildren<QLabel*>()) {
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
    }
    // One line of bold 14-point text, not 40-point markup.
    EXPECT_LT(title->sizeHint().height(), 40);
    if (const char* dir = std::getenv("TICKMERE_SCREENSHOT_DIR")) {
        QApplication::processEvents();
        chart->grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/markup_chart.png"));
    }
}

// The address of the portal, long or carrying a password, on the red line: the window keeps
// its width, and the password never shows.
TEST_F(hostile_pages, a_long_or_secret_portal_address_is_cut_on_the_status_line_and_never_shown) {
    const std::string base = portal.base_url();
    const std::string host = base.substr(std::string("http://").size());
    struct address_case {
        const char* name;
        std::string url;    // as TICKMERE_PORTAL_URL (or --portal) gives it
        std::string shown;  // the error text, in the status line's tool tip
    };
    const std::string long_path = "/" + std::string(3'000, 'a');
    const std::string huge_path = "/" + std::string(100'000, 'b');
    const std::string not_found = "HTTP 404 Not Found for url: ";
    const address_case cases[] = {
        {"3 KB", base + long_path, not_found + base + long_path + "/market-watch"},
        {"100 KB", base + huge_path,
         "HTTP 414 URI Too Long for url: " + base + huge_path + "/market-watch"},
        {"password", "http://user:S3cretPass@" + host + "/nothere",
         not_found + base + "/nothere/market-watch"},
        {"user only", "http://trader@" + host + "/nothere",
         not_found + base + "/nothere/market-watch"},
    };
    root.show();
    for (const address_case& c : cases) {
        const int width_before = root.width();
        const int minimum_before = root.minimumSizeHint().width();
        console_capture console;
        {
            scoped_env portal_url("TICKMERE_PORTAL_URL", c.url);
            root.cycle().refresh_table();
            ASSERT_TRUE(wait_for_scans(root)) << c.name;
        }
        QApplication::processEvents();
        // The line in plain words; the client's text, address and all, first in the tool tip.
        // Compared, not printed: a failure would print 100 KB.
        const std::string tip = root.status_label()->toolTip().toStdString();
        EXPECT_TRUE(tip.substr(0, tip.find('\n')) == c.shown)
            << c.name << ": " << tip.substr(0, 200);
        EXPECT_TRUE(status_text().starts_with(
            "Connection: The exchange portal answered with an error (HTTP 4"))
            << c.name << ": " << status_text().substr(0, 200);
        EXPECT_EQ(tip.find("S3cretPass"), std::string::npos) << c.name;
        EXPECT_EQ(status_colour(), ui_style::colour(QStringLiteral("red")).name()) << c.name;
        EXPECT_EQ(status_text().find("S3cretPass"), std::string::npos) << c.name;
        EXPECT_EQ(console.text().find("S3cretPass"), std::string::npos) << c.name;
        EXPECT_EQ(root.width(), width_before) << c.name;
        EXPECT_EQ(root.minimumSizeHint().width(), minimum_before) << c.name;
        EXPECT_LE(root.status_label()->width(), root.width()) << c.name;
        screenshot((std::string("long_address_") + c.name).c_str());
    }
}

// Runs the event loop as the application does, until the window is destroyed. False when it
// was not gone 10 s after first began; the boxes still open are then closed so the test ends.
bool loop_until_destroyed(QPointer<main_window>& root, const std::function<void()>& first) {
    QEventLoop loop;
    QObject::connect(root.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
    bool in_time = true;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        in_time = false;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QDialog*>(top); dialog && dialog->isVisible()) {
                dialog->reject();
            }
        }
        loop.quit();
    });
    limit.start(10'000);
    QTimer::singleShot(0, &loop, first);
    loop.exec();
    // Boxes closed by the limit end their waits only now; then the window may still be here.
    static_cast<void>(QTest::qWaitFor([&] { return root.isNull(); }, 2000));
    delete root.data();
    return in_time;
}

// The open message box with this title, or null.
QMessageBox* open_box(const QString& title) {
    for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(top);
        if (box != nullptr && box->isVisible() && box->windowTitle() == title) {
            return box;
        }
    }
    return nullptr;
}

// Presses Yes on the Exit question as soon as it is open.
void answer_exit_with_yes(QObject* context) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, context, [poll] {
        if (QMessageBox* box = open_box(QStringLiteral("Exit Scanner"))) {
            poll->stop();
            box->button(QMessageBox::Yes)->click();
        }
    });
    poll->start(20);
}

const std::vector<breakout_event> one_breakout = {{"OGDC", 101.5, "100.00", "+1.50%"}};
const QString popup_title = QString::fromUtf8(notifications::POPUP_TITLE);

// Exit must end the application in bounded time whatever is open. The real boxes are shown
// here (the seam is off), each holding its own event loop as it does for a user.
class exit_test : public ::testing::Test, public dashboard_test {
  protected:
    void SetUp() override {
        root = new main_window;
        root->build(clk);
        root->start();
        ASSERT_TRUE(wait_for_scans(*root));
        message_boxes::take_shown();
    }
    void TearDown() override {
        message_boxes::set_test_mode(true);
        delete root.data();
    }
    std::size_t market_watch_requests() {
        std::size_t n = 0;
        for (const auto& r : portal.requests()) {
            n += r.path == "/market-watch" ? 1 : 0;
        }
        return n;
    }
    QPointer<main_window> root;
    QObject context;
};

TEST_F(exit_test, with_a_breakout_popup_open) {
    message_boxes::set_test_mode(false);
    bool popup_was_open = false;
    const bool in_time = loop_until_destroyed(root, [&] {
        // Chosen while the pop-up waits for its OK, as a user can once it holds no window.
        QTimer::singleShot(100, &context, [&] {
            popup_was_open = open_box(popup_title) != nullptr;
            answer_exit_with_yes(&context);
            child<QAction>(root.data(), "action_exit")->trigger();
        });
        root->log().show_breakout_popup(one_breakout);
    });
    EXPECT_TRUE(popup_was_open);
    EXPECT_TRUE(in_time) << "the window outlived Exit";
    EXPECT_EQ(open_box(popup_title), nullptr);
}

TEST_F(exit_test, with_a_breakout_popup_queued_behind_the_question) {
    message_boxes::set_test_mode(false);
    bool queued = false;
    int popups_shown = 0;
    auto* watch = new QTimer(&context);
    QObject::connect(watch, &QTimer::timeout, &context,
                     [&] { popups_shown += open_box(popup_title) != nullptr ? 1 : 0; });
    watch->start(10);
    const bool in_time = loop_until_destroyed(root, [&] {
        // A scan's pop-up arrives while the question is open, and waits for it to close.
        QTimer::singleShot(100, &context, [&] {
            root->log().show_breakout_popup(one_breakout);
            queued = open_box(popup_title) == nullptr;
            answer_exit_with_yes(&context);
        });
        child<QAction>(root.data(), "action_exit")->trigger();
    });
    EXPECT_TRUE(queued);
    EXPECT_TRUE(in_time) << "the window outlived Exit";
    EXPECT_EQ(popups_shown, 0) << "the queued pop-up opened after Exit";
}

TEST_F(exit_test, with_the_scorecard_running_and_no_scan_after_it) {
    // A long day to score: the scorecard is still at it when Exit comes.
    {
        portal_sim::market_model model(portal_options(150).seed, 150);
        recording::recorder rec(app_paths::recordings_folder(), 10);
        for (int i = 0; i < 400; ++i) {
            rec.append(model.market_watch_page(), clk.now() + std::chrono::seconds(30 * i));
        }
    }
    bool computing = false;
    std::size_t requests_at_exit = 0;
    const bool in_time = loop_until_destroyed(root, [&] {
        scorecard_window* card = show_scorecard_window(root.data(), clk);
        computing = card->computing();
        requests_at_exit = market_watch_requests();
        message_boxes::push_answer(true);
        child<QAction>(root.data(), "action_exit")->trigger();
        // A scan asked for after the answer starts nothing.
        if (!root.isNull()) {
            root->cycle().refresh_table();
        }
    });
    EXPECT_TRUE(computing);
    EXPECT_TRUE(in_time) << "the window outlived Exit";
    QTest::qWait(200);
    EXPECT_EQ(market_watch_requests(), requests_at_exit);
}

// Every start with a data root or a home folder named in letters outside ASCII: the lock, the
// folders, the scans' files, all there; the start once aborted converting the lock's path.
TEST(non_ascii_start, runs_whole_with_a_data_root_or_home_outside_ascii) {
    struct start_case {
        const char* name;
        const char* folder;  // the data root under the test's folder, or the home folder
        bool as_home;        // HOME with LOCALAPPDATA unset, or --data-dir
    };
    const start_case cases[] = {
        {"home josé", "jos\u00e9", true},
        {"data dir ünï", "\u00fcn\u00ef", false},
        {"data dir in Urdu", "\u0688\u06cc\u0679\u0627", false},
    };
    for (const start_case& c : cases) {
        SCOPED_TRACE(c.name);
        dashboard_test env;
        const std::filesystem::path folder = env.folder.path() / path_text::from_utf8(c.folder);
        std::filesystem::create_directories(folder);
        scoped_env local("LOCALAPPDATA", std::nullopt);
        scoped_env home("HOME", path_text::utf8(folder));
        if (!c.as_home) {
            app_paths::set_user_data_root(folder);
        }
        const std::filesystem::path root =
            c.as_home ? folder / "AppData" / "Local" / "Vantrell" / "Tickmere" : folder;
        bool locked_there = false;
        startup_options options;
        options.time_source = &env.clk;
        options.migrate_legacy_files = c.as_home;
        options.on_welcome = [](main_window& w) {
            auto* poll = new QTimer(&w);
            QObject::connect(poll, &QTimer::timeout, &w, [&w, poll] {
                auto* button = w.findChild<QPushButton*>(QStringLiteral("welcome_button"));
                if (button != nullptr && button->isEnabled()) {
                    poll->stop();
                    QTest::keyClick(&w, Qt::Key_Return);
                }
            });
            poll->start(20);
        };
        options.on_running = [&](main_window& w) {
            locked_there = std::filesystem::exists(root / INSTANCE_LOCK_NAME);
            QTimer::singleShot(0, &w, [&w] {
                EXPECT_TRUE(wait_for_scans(w));
                message_boxes::push_answer(true);
                w.close();
            });
        };
        int status = -1;
        EXPECT_NO_THROW(status = run_application(options));
        app_paths::set_user_data_root({});
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(locked_there);
        EXPECT_TRUE(std::filesystem::exists(root / "logs" / "2025-03-10.csv"));
        EXPECT_TRUE(std::filesystem::exists(root / "database" / "psx_history.db"));
        EXPECT_TRUE(std::filesystem::exists(root / "recordings" / "2025-03-10.tmrec"));
    }
}

}  // namespace
}  // namespace tickmere::dashboard

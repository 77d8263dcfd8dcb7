// The symbol charts in the real main window: opened from the tables' context menu and Ctrl+G,
// one window per symbol, a point per scan without a rebuild, history periods, hover, and the
// offscreen render and PNG export with its three panes.
#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateTimeAxis>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScreen>
#include <QSet>
#include <QTableView>
#include <QTest>
#include <QWindow>
#include <memory>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "core/text_format.h"
#include "dashboard/chart_windows.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/my_stocks.h"
#include "dashboard/scan_cycle.h"
#include "dashboard/symbol_chart.h"
#include "dashboard/week52_tools.h"
#include "dashboard_fixture.h"
#include "engine/scan_engine.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;
using namespace std::chrono_literals;

class symbol_chart_test : public ::testing::Test, public dashboard_test {
  protected:
    symbol_chart_test() : dashboard_test(150) {}
    void SetUp() override {
        app_paths::ensure_user_folders();
        portal_sim::market_model first(portal_options(150).seed, 150);
        first.advance();
        for (const auto& quote : first.quotes()) {
            if (quote.listed) {
                mine = quote.symbol;
                break;
            }
        }
        ASSERT_TRUE(my_stocks::save_my_stocks(app_paths::my_stocks_file(), {mine}));
        root = std::make_unique<main_window>();
        root->build(clk);
        root->cycle().toggle_refresh();  // paused: the test starts every scan
        root->start();
        ASSERT_TRUE(test_fixture::wait_for_scans(*root));
        message_boxes::take_shown();
    }
    void scan() {
        clk.advance(30s);
        root->cycle().refresh_table();
        EXPECT_TRUE(test_fixture::wait_for_scans(*root));
        // The open charts draw the scan one after the other, after it.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !root->charts().drawing(); }, 5000));
        message_boxes::take_shown();
    }
    QTableView* market_view() { return root->table().view(); }

    // Asks for the context menu on a row and picks its one entry; returns the entry's text.
    QString chart_from_menu(QTableView* view, int row) {
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        emit view->customContextMenuRequested(cell.center());
        QMenu* menu = view->findChild<QMenu*>(QStringLiteral("chart_context_menu"));
        if (menu == nullptr) {
            ADD_FAILURE() << "no context menu";
            return {};
        }
        const QList<QAction*> actions = menu->actions();
        EXPECT_EQ(actions.size(), 1);
        QString text = actions.front()->text();
        actions.front()->trigger();
        menu->close();
        delete menu;
        return text;
    }

    std::string mine;
    std::unique_ptr<main_window> root;
};

TEST_F(symbol_chart_test, context_menu_and_ctrl_g_open_one_window_per_symbol) {
    const QString first = symbol_in_row(market_view(), 0);
    const QString second = symbol_in_row(market_view(), 1);
    ASSERT_FALSE(first.isEmpty());

    EXPECT_EQ(chart_from_menu(market_view(), 0), QStringLiteral("Chart ") + first);
    EXPECT_EQ(chart_from_menu(market_view(), 0), QStringLiteral("Chart ") + first);
    EXPECT_EQ(root->charts().open_windows(), 1u);
    symbol_chart_window* w = root->charts().window_for(first);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Chart ") + first);
    EXPECT_FALSE(w->isModal());
    EXPECT_TRUE(w->isVisible());

    // Ctrl+G on the selected row, twice: the second press raises the same window.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    market_view()->setFocus();
    market_view()->selectRow(1);
    QTest::keyClick(market_view(), Qt::Key_G, Qt::ControlModifier);
    QTest::keyClick(market_view(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(root->charts().open_windows(), 2u);
    EXPECT_NE(root->charts().window_for(second), nullptr);

    // The My Stocks table has the same menu.
    QTableView* mine_view = root->my_stocks().view();
    ASSERT_GT(mine_view->model()->rowCount(), 0);
    EXPECT_EQ(chart_from_menu(mine_view, 0),
              QStringLiteral("Chart ") + QString::fromStdString(mine));
    EXPECT_NE(root->charts().window_for(QString::fromStdString(mine)), nullptr);

    // A closed window is gone; asking again opens a new one. Charts never hold the scans.
    w->close();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->charts().window_for(first) == nullptr; }));
    scan();
    EXPECT_EQ(root->cycle().scans_started(), 2);
    root->charts().open_chart(first.toLower());
    EXPECT_NE(root->charts().window_for(first), nullptr);
}

TEST_F(symbol_chart_test, each_scan_adds_exactly_one_point_without_rebuilding) {
    const QString symbol = symbol_in_row(market_view(), 0);
    symbol_chart_window* w = root->charts().open_chart(symbol);
    scan();
    ASSERT_EQ(w->price_points(), 2u);
    QChart* price = child<QChartView>(w, "price_pane")->chart();
    const QList<QAbstractSeries*> before = price->series();
    const std::size_t markers = w->markers();

    for (std::size_t n = 3; n <= 5; ++n) {
        scan();
        EXPECT_EQ(w->price_points(), n);
        EXPECT_EQ(w->volume_bars(), n);
        EXPECT_EQ(w->rank_points(), n);
        // The same series objects, grown: nothing was taken down and drawn again.
        EXPECT_EQ(price->series(), before);
    }
    EXPECT_GE(w->markers(), markers);
    EXPECT_EQ(w->shown().points.size(), 5u);
    EXPECT_EQ(w->shown().points.back().time, clk.now());
}

// A scan goes into a chart's panes one per event-loop turn. Once done, every pane holds every
// point on the same time range, also when the next scan or a closed chart came in the middle.
TEST_F(symbol_chart_test, the_panes_take_a_scan_in_turns_and_end_on_one_time_range) {
    symbol_chart_window* a = root->charts().open_chart(symbol_in_row(market_view(), 0));
    QPointer<symbol_chart_window> b = root->charts().open_chart(symbol_in_row(market_view(), 1));
    const auto expect_whole = [](symbol_chart_window* w, std::size_t n) {
        ASSERT_EQ(w->shown().points.size(), n);
        EXPECT_FALSE(w->drawing());
        EXPECT_EQ(w->price_points(), n);
        EXPECT_EQ(w->volume_bars(), n);
        EXPECT_EQ(w->rank_points(), n);
        const qint64 first = std::chrono::duration_cast<std::chrono::milliseconds>(
                                 w->shown().points.front().time.time_since_epoch())
                                 .count();
        const qint64 last = std::chrono::duration_cast<std::chrono::milliseconds>(
                                w->shown().points.back().time.time_since_epoch())
                                .count();
        for (const char* name : {"price_pane", "volume_pane", "rank_pane"}) {
            const QList<QAbstractAxis*> axes =
                child<QChartView>(w, name)->chart()->axes(Qt::Horizontal);
            ASSERT_EQ(axes.size(), 1) << name;
            const auto* time = qobject_cast<QDateTimeAxis*>(axes.front());
            ASSERT_NE(time, nullptr) << name;
            EXPECT_EQ(time->min().toMSecsSinceEpoch(), first) << name;
            EXPECT_EQ(time->max().toMSecsSinceEpoch(), std::max(last, first + 60'000)) << name;
        }
    };
    scan();
    expect_whole(a, 2);
    expect_whole(b, 2);

    // The next scan while the first chart is still in its turns: that drawing ends first.
    const auto scan_started = [this] {
        clk.advance(30s);
        root->cycle().refresh_table();
        EXPECT_TRUE(test_fixture::wait_for_scans(*root));
    };
    scan_started();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->drawing(); }, 5000));
    scan_started();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !root->charts().drawing(); }, 5000));
    expect_whole(a, 4);
    expect_whole(b, 4);

    // A chart closed in the middle of its turns does not hold the others.
    scan_started();
    ASSERT_TRUE(QTest::qWaitFor([&] { return root->charts().drawing(); }, 5000));
    symbol_chart_window* busy = a->drawing() ? a : b.data();
    symbol_chart_window* other = busy == a ? b.data() : a;
    ASSERT_TRUE(busy->drawing());
    busy->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !root->charts().drawing(); }, 5000));
    expect_whole(other, 5);
    message_boxes::take_shown();
}

// A minimized or hidden chart does not draw the scans it misses; shown again it draws them all,
// the same as a chart that watched every scan.
TEST_F(symbol_chart_test, a_hidden_chart_catches_up_when_shown) {
    const QString symbol = symbol_in_row(market_view(), 0);
    symbol_chart_window* w = root->charts().open_chart(symbol);
    scan();
    w->showMinimized();
    QApplication::processEvents();
    const std::size_t drawn = w->price_points();
    for (int i = 0; i < 3; ++i) {
        scan();
    }
    EXPECT_TRUE(w->behind());
    EXPECT_EQ(w->price_points(), drawn);
    w->showNormal();
    QApplication::processEvents();
    EXPECT_FALSE(w->behind());

    w->hide();
    scan();
    EXPECT_TRUE(w->behind());
    w->show();
    QApplication::processEvents();
    EXPECT_FALSE(w->behind());

    const chart_series::series whole =
        root->charts().session().of(text_format::upper(symbol.toStdString()), MONITOR_LIMIT);
    ASSERT_EQ(whole.points.size(), 6u);
    EXPECT_EQ(w->shown().points, whole.points);
    EXPECT_EQ(w->shown().markers, whole.markers);
    EXPECT_EQ(w->price_points(), 6u);
    EXPECT_EQ(w->volume_bars(), 6u);
    EXPECT_EQ(w->rank_points(), 6u);
    EXPECT_EQ(w->shown().points.back().time, clk.now());
}

TEST_F(symbol_chart_test, a_failed_scan_leaves_a_gap_and_history_periods_read_the_database) {
    const QString symbol = symbol_in_row(market_view(), 0);
    symbol_chart_window* w = root->charts().open_chart(symbol);
    portal.set_fault("/market-watch", portal_sim::server::fault::of_status(500));
    scan();
    portal.clear_faults();
    scan();
    ASSERT_EQ(w->shown().points.size(), 2u);
    EXPECT_TRUE(w->shown().points[1].gap_before);
    // Two segments of one point each: a gap, not a line across the failed scan.
    QChart* price = child<QChartView>(w, "price_pane")->chart();
    EXPECT_EQ(w->price_points(), 2u);

    // Ten more scans: the first and the eleventh good one saved snapshots.
    for (int i = 0; i < 9; ++i) {
        scan();
    }
    QTest::mouseClick(child<QAbstractButton>(w, "period_3d"), Qt::LeftButton);
    EXPECT_EQ(w->period(), chart_period::days_3);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->reading_history(); }, 5000));
    EXPECT_EQ(w->shown().points.size(), 2u);
    EXPECT_EQ(w->price_points(), 2u);
    const std::size_t series_count = static_cast<std::size_t>(price->series().size());
    // A scan adds nothing to a history period.
    scan();
    EXPECT_EQ(w->price_points(), 2u);
    EXPECT_EQ(static_cast<std::size_t>(price->series().size()), series_count);
    QTest::mouseClick(child<QAbstractButton>(w, "period_today"), Qt::LeftButton);
    EXPECT_EQ(w->shown().points.size(), 12u);
}

TEST_F(symbol_chart_test, hover_shows_time_and_values_and_the_chart_renders_and_saves) {
    const QString symbol = symbol_in_row(market_view(), 0);
    symbol_chart_window* w = root->charts().open_chart(symbol);
    scan();
    scan();
    const chart_series::point& p = w->shown().points[1];
    const QString expected = QString::fromStdString(
        text_format::time_12h(p.time) + "  ·  Price " + text_format::shortest(p.price) +
        "  ·  Volume " + text_format::thousands(p.volume) + "  ·  Rank " + std::to_string(p.rank));
    EXPECT_TRUE(w->hover_text_at(p.time + 5s).startsWith(expected))
        << w->hover_text_at(p.time).toStdString();

    // A mouse move over the price pane names one of the points. It is sent to the pane itself:
    // through the platform, the offscreen cursor goes to whichever window an earlier test left
    // under it.
    QChartView* view = child<QChartView>(w, "price_pane");
    const QPoint centre = view->viewport()->rect().center();
    QMouseEvent move(QEvent::MouseMove, QPointF(centre),
                     QPointF(view->viewport()->mapToGlobal(centre)), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &move);
    EXPECT_TRUE(w->hover_text().contains(QStringLiteral("  ·  Price ")))
        << w->hover_text().toStdString();

    const QImage image = w->render();
    ASSERT_FALSE(image.isNull());
    // Each pane is drawn: many colours inside its rectangle, not a blank area.
    for (const char* name : {"price_pane", "volume_pane", "rank_pane"}) {
        SCOPED_TRACE(name);
        QChartView* pane = child<QChartView>(w, name);
        const QRect r(pane->mapTo(w, QPoint(0, 0)) * image.devicePixelRatio(),
                      pane->size() * image.devicePixelRatio());
        ASSERT_GT(r.height(), 50);
        QSet<QRgb> colours;
        for (int y = r.top(); y < r.bottom(); y += 2) {
            for (int x = r.left(); x < r.right(); x += 2) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 20);
    }

    const QString path = QString::fromStdString((folder.path() / "chart.png").string());
    message_boxes::push_save_path(path);
    QTest::mouseClick(child<QAbstractButton>(w, "chart_save_button"), Qt::LeftButton);
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), image.size());
    EXPECT_TRUE(message_boxes::take_shown().empty());
}

// Saves what the screen shows when the variable names a file (scripts/screenshot sets them).
void save_screen_if_asked(const char* variable, QWidget* window) {
    const QByteArray path = qgetenv(variable);
    if (path.isEmpty()) {
        return;
    }
    QApplication::processEvents();
    const QPixmap shot =
        window != nullptr ? window->grab() : QGuiApplication::primaryScreen()->grabWindow(0);
    EXPECT_TRUE(shot.save(QString::fromLocal8Bit(path), "PNG"));
}

TEST_F(symbol_chart_test, a_session_is_drawn_on_one_time_axis_for_all_three_panes) {
    const QString symbol = symbol_in_row(market_view(), 0);
    // A 52-week range around the first price, so the dashed lines and breakouts take part.
    const double first = root->last_scan().all_market_rows.find(symbol.toStdString())->current;
    breakout_52week::week52_map map;
    map.set({symbol.toStdString(), first * 0.97, first * 1.004, "2025-03-09T18:00:00", "OK"});
    breakout_52week::save_cache(map);
    root->week52().reload_52week_cache();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->week52().reloading(); }, 5000));
    for (int i = 0; i < 39; ++i) {
        scan();
    }
    symbol_chart_window* w = root->charts().open_chart(symbol);
    w->move(260, 120);
    EXPECT_EQ(w->price_points(), 40u);
    std::vector<std::pair<QDateTime, QDateTime>> ranges;
    for (const char* name : {"price_pane", "volume_pane", "rank_pane"}) {
        const auto axes = child<QChartView>(w, name)->chart()->axes(Qt::Horizontal);
        ASSERT_EQ(axes.size(), 1);
        const auto* axis = static_cast<QDateTimeAxis*>(axes.front());
        ranges.emplace_back(axis->min(), axis->max());
    }
    EXPECT_EQ(ranges[0], ranges[1]);
    EXPECT_EQ(ranges[0], ranges[2]);
    EXPECT_EQ(ranges[0].first.toMSecsSinceEpoch(),
              std::chrono::duration_cast<std::chrono::milliseconds>(
                  w->shown().points.front().time.time_since_epoch())
                  .count());
    save_screen_if_asked("TICKMERE_CHART_SCREENSHOT", w);
    save_screen_if_asked("TICKMERE_CHART_SCREEN", nullptr);
}

}  // namespace
}  // namespace tickmere::dashboard

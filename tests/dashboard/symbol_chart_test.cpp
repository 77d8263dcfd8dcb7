// The symbol charts in the real main window: opened from the tables' context menu and Ctrl+G,
// closed by Esc and Ctrl+W, a scan's reading going into the bars without a rebuild, history
// periods on trading time, the 52-week levels, the crosshair's readout, a chart that follows
// the tables' selection, and the offscreen render and PNG export.
#include <SQLiteCpp/SQLiteCpp.h>
#include <QAbstractButton>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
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
#include "dashboard/chart_canvas.h"
#include "dashboard/chart_windows.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/my_stocks.h"
#include "dashboard/scan_cycle.h"
#include "dashboard/symbol_chart.h"
#include "dashboard/week52_tools.h"
#include "dashboard_fixture.h"
#include "database/history_db.h"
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
        portal_sim::market_model first(portal_options(150).seed, 150, portal_options(150).shape);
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

    // Asks for the context menu on a row and picks its first entry, the chart (the alert entry
    // follows it); returns the entry's text.
    QString chart_from_menu(QTableView* view, int row) {
        const QRect cell = view->visualRect(view->model()->index(row, 0));
        emit view->customContextMenuRequested(cell.center());
        QMenu* menu = view->findChild<QMenu*>(QStringLiteral("chart_context_menu"));
        if (menu == nullptr) {
            ADD_FAILURE() << "no context menu";
            return {};
        }
        const QList<QAction*> actions = menu->actions();
        EXPECT_EQ(actions.size(), 2);
        EXPECT_EQ(actions.back()->text(), QStringLiteral("Alert me when ") +
                                              symbol_in_row(view, row) + QStringLiteral("..."));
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

TEST_F(symbol_chart_test, esc_and_ctrl_w_close_a_chart) {
    for (const QKeySequence& key :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)}) {
        SCOPED_TRACE(key.toString().toStdString());
        QPointer<symbol_chart_window> w =
            root->charts().open_chart(symbol_in_row(market_view(), 0));
        w->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(w));
        QTest::keyClick(w, static_cast<Qt::Key>(key[0].key()), key[0].keyboardModifiers());
        EXPECT_TRUE(QTest::qWaitFor([&] { return w.isNull(); }, 2000));
    }
    EXPECT_EQ(root->charts().open_windows(), 0u);
}

// Total volume of the bars: what the running day volume says was traded.
std::int64_t traded(const symbol_chart_window& w) {
    std::int64_t n = 0;
    for (const auto& b : w.picture().bars) {
        EXPECT_GE(b.volume, 0);
        n += b.volume;
    }
    return n;
}

TEST_F(symbol_chart_test, each_scan_goes_into_the_bars_without_rebuilding) {
    const QString symbol = symbol_in_row(market_view(), 0);
    symbol_chart_window* w = root->charts().open_chart(symbol);
    EXPECT_EQ(w->bar_minutes(), 5);
    const int rebuilds = w->rebuilds();
    for (std::size_t n = 2; n <= 12; ++n) {
        clk.advance(30s);  // with scan()'s own 30 s: a reading a minute
        scan();
        ASSERT_EQ(w->shown().points.size(), n);
        const auto& bars = w->picture().bars;
        ASSERT_FALSE(bars.empty());
        EXPECT_EQ(bars.back().last, clk.now());
        EXPECT_DOUBLE_EQ(bars.back().close, w->shown().points.back().price);
        // The day's first reading counts whole, the rest as differences: together the last
        // running volume.
        std::int64_t most = 0;
        for (const auto& p : w->shown().points) {
            most = std::max(most, p.volume);
        }
        EXPECT_EQ(traded(*w), most);
    }
    EXPECT_EQ(w->rebuilds(), rebuilds);
    // Eleven minutes of readings in 5-minute bars, and the same readings built at once agree.
    EXPECT_GE(w->picture().bars.size(), 3u);
    chart_bars::builder whole(5);
    whole.add_all(w->shown().points, 0);
    EXPECT_EQ(whole.bars(), w->picture().bars);

    // One click to a line and back; another bar size builds the bars again.
    QTest::mouseClick(child<QAbstractButton>(w, "chart_line_style"), Qt::LeftButton);
    EXPECT_FALSE(w->picture().candles);
    QTest::mouseClick(child<QAbstractButton>(w, "chart_line_style"), Qt::LeftButton);
    EXPECT_TRUE(w->picture().candles);
    auto* interval = child<QComboBox>(w, "chart_interval");
    interval->setCurrentIndex(interval->findData(1));
    emit interval->activated(interval->currentIndex());
    EXPECT_EQ(w->bar_minutes(), 1);
    EXPECT_EQ(w->picture().bars.size(), 12u);
    EXPECT_EQ(w->rebuilds(), rebuilds + 1);
}

// The open charts take a scan one after the other; the next scan, or a chart closed in the
// middle, never leaves one behind.
TEST_F(symbol_chart_test, open_charts_take_each_scan_one_after_the_other) {
    symbol_chart_window* a = root->charts().open_chart(symbol_in_row(market_view(), 0));
    QPointer<symbol_chart_window> b = root->charts().open_chart(symbol_in_row(market_view(), 1));
    scan();
    EXPECT_EQ(a->shown().points.size(), 2u);
    EXPECT_EQ(b->shown().points.size(), 2u);
    const auto scan_started = [this] {
        clk.advance(30s);
        root->cycle().refresh_table();
        EXPECT_TRUE(test_fixture::wait_for_scans(*root));
    };
    scan_started();
    ASSERT_TRUE(QTest::qWaitFor([&] { return a->drawing() || b->drawing(); }, 5000));
    scan_started();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !root->charts().drawing(); }, 5000));
    EXPECT_EQ(a->shown().points.size(), 4u);
    EXPECT_EQ(b->shown().points.size(), 4u);

    scan_started();
    ASSERT_TRUE(QTest::qWaitFor([this] { return root->charts().drawing(); }, 5000));
    symbol_chart_window* busy = a->drawing() ? a : b.data();
    symbol_chart_window* other = busy == a ? b.data() : a;
    busy->close();
    ASSERT_TRUE(QTest::qWaitFor([this] { return !root->charts().drawing(); }, 5000));
    EXPECT_EQ(other->shown().points.size(), 5u);
    EXPECT_FALSE(other->drawing());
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
    const std::size_t drawn = w->shown().points.size();
    for (int i = 0; i < 3; ++i) {
        scan();
    }
    EXPECT_TRUE(w->behind());
    EXPECT_EQ(w->shown().points.size(), drawn);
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
    chart_bars::builder bars(w->bar_minutes());
    bars.add_all(whole.points, 0);
    EXPECT_EQ(w->picture().bars, bars.bars());
}

// Snapshots of one symbol every five minutes from `from` for `hours`, day and night, with a
// running volume that grows in the day's trading hours and starts again each day.
void write_history(const std::string& symbol, time_point from, int hours, double price) {
    SQLite::Database db = history_db::get_connection(app_paths::history_db_file());
    SQLite::Transaction tx(db);
    SQLite::Statement insert(db,
                             "INSERT INTO stock_history (snapshot_time, symbol, rank, current, "
                             "change_percent, volume, vol_change, status, score, signal) VALUES "
                             "(?, ?, ?, ?, 0, ?, 0, '-', 50, 'Watch')");
    std::int64_t volume = 0;
    int day = to_local(from).day;
    for (int i = 0; i < hours * 12; ++i) {
        const time_point t = from + std::chrono::minutes(5 * i);
        if (to_local(t).day != day) {
            day = to_local(t).day;
            volume = 0;
        }
        const int hour = to_local(t).hour;
        volume += hour >= 9 && hour < 17 ? 150000 + 40000 * (i % 11) : 0;
        insert.bind(1, text_format::date_time(t));
        insert.bind(2, symbol);
        insert.bind(3, 1 + i % 17);
        insert.bind(4, price + 0.05 * (i % 23) - 0.03 * (i % 7));
        insert.bind(5, volume);
        insert.exec();
        insert.reset();
    }
    tx.commit();
}

TEST_F(symbol_chart_test, history_periods_draw_trading_time_and_say_when_there_is_none) {
    // Friday 7 March from 08:00 to Monday 10 March 08:00, snapshots all night and weekend.
    write_history("ZZHIST", from_local({2025, 3, 7, 8, 0, 0, 0}), 72, 20.0);
    symbol_chart_window* w = root->charts().open_chart(QStringLiteral("ZZHIST"));
    QTest::mouseClick(child<QAbstractButton>(w, "period_7d"), Qt::LeftButton);
    EXPECT_EQ(w->period(), chart_period::days_7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->reading_history(); }, 5000));
    EXPECT_EQ(w->bar_minutes(), 15);
    const chart_picture& pic = w->picture();
    // Friday's two spans only: 09:15-12:00 and 14:30-16:30; Saturday, Sunday and the night
    // are not drawn, and no reading outside the hours is kept.
    ASSERT_EQ(pic.map.pieces().size(), 2u);
    EXPECT_DOUBLE_EQ(pic.map.width(), 285.0);
    for (const auto& p : w->shown().points) {
        EXPECT_TRUE(pic.map.x_of(p.time).has_value());
    }
    EXPECT_EQ(pic.bars.size(), 19u);  // 11 bars in the morning, 8 in the afternoon
    // The crosshair's readout names the real time of the bar.
    w->hover_bar(11);
    EXPECT_TRUE(w->hover_text().startsWith(QStringLiteral("2025-03-07 02:30:00 PM  ·  O ")))
        << w->hover_text().toStdString();
    // A scan adds nothing to a history period.
    const std::size_t bars = pic.bars.size();
    scan();
    EXPECT_EQ(w->picture().bars.size(), bars);
    // A period change takes the readout away.
    QTest::mouseClick(child<QAbstractButton>(w, "period_3d"), Qt::LeftButton);
    EXPECT_TRUE(w->hover_text().isEmpty());
    EXPECT_FALSE(w->hovered_bar().has_value());

    // A symbol without history says so.
    symbol_chart_window* none = root->charts().open_chart(QStringLiteral("ZZNONE"));
    QTest::mouseClick(child<QAbstractButton>(none, "period_3d"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !none->reading_history(); }, 5000));
    EXPECT_TRUE(none->picture().bars.empty());
    EXPECT_EQ(none->picture().empty_text, QStringLiteral("No history for this period yet"));
    EXPECT_FALSE(none->render().isNull());
}

TEST_F(symbol_chart_test, the_price_axis_follows_the_bars_and_marks_a_far_52_week_high) {
    const QString symbol = symbol_in_row(market_view(), 0);
    const double first = root->last_scan().all_market_rows.find(symbol.toStdString())->current;
    breakout_52week::week52_map map;
    map.set({symbol.toStdString(), first * 0.5, first * 1.6, "2025-03-09T18:00:00", "OK"});
    breakout_52week::save_cache(map);
    root->week52().reload_52week_cache();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->week52().reloading(); }, 5000));
    symbol_chart_window* w = root->charts().open_chart(symbol);
    for (int i = 0; i < 4; ++i) {
        scan();
    }
    const auto& price = w->picture().price;
    // The day's prices fill the pane: the 52-week range, three times as wide, is not in it.
    EXPECT_FALSE(price.high_line.has_value());
    ASSERT_EQ(price.markers.size(), 2u);
    EXPECT_TRUE(price.markers[0].at_top);
    EXPECT_TRUE(price.markers[0].text.starts_with("52W high ")) << price.markers[0].text;
    EXPECT_NE(price.markers[0].text.find(" ▲ +"), std::string::npos) << price.markers[0].text;
    EXPECT_FALSE(price.markers[1].at_top);
    for (const auto& b : w->picture().bars) {
        EXPECT_GE(b.low, price.low);
        EXPECT_LE(b.high, price.high);
    }
    EXPECT_LT(price.high - price.low, first * 0.2);
}

// A scan that changes only the newest bar repaints that bar's strip and the 52-week edge
// markers; what the screen then shows must be what a whole paint of the same picture shows,
// through readings inside the bar, a new bar, a new high that moves the scale, a signal marker
// on the newest bar and edge markers whose text follows the price.
TEST(symbol_chart_strip, a_scan_painted_in_a_strip_shows_the_whole_picture) {
    chart_series::session_store session;
    time_point t = from_local({2025, 3, 10, 10, 0, 0, 0});
    int n = 0;
    const auto add_reading = [&](double price, scan_rules::signal_kind signal) {
        scan_outcome o;
        scan_row row;
        row.symbol = "ABC";
        row.rank = 3 + n % 5;
        row.current = price;
        row.volume = 50'000 + 1'000 * n;
        row.signal = signal;
        o.all_market_rows.put("ABC", row);
        session.add_scan(o, t);
        t += 30s;
        ++n;
    };
    // Three hours of readings between 10.00 and 11.00 before the chart opens: bars narrower
    // than the edge markers.
    for (int i = 0; i < 360; ++i) {
        add_reading(10.0 + (i % 11) * 0.1, scan_rules::signal_kind::weak);
    }
    chart_sources sources;
    sources.session = [&](chart_series::series& s) { return session.extend(s, "ABC", 100); };
    sources.history = [](int) { return chart_series::series{}; };
    // The high's distance crosses 10 % (its marker's width changes).
    sources.week52 = [] { return week52_range{6.0, 11.9}; };
    symbol_chart_window w(QStringLiteral("ABC"), std::move(sources));
    w.resize(1000, 640);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* canvas = w.findChild<chart_canvas*>(QStringLiteral("chart_canvas"));
    ASSERT_NE(canvas, nullptr);
    QApplication::processEvents();
    const int strips_before = canvas->strip_paints();
    const std::vector<std::pair<double, scan_rules::signal_kind>> readings = {
        {10.4, scan_rules::signal_kind::weak},  {10.5, scan_rules::signal_kind::weak},
        {10.3, scan_rules::signal_kind::watch}, {10.6, scan_rules::signal_kind::watch},
        {10.2, scan_rules::signal_kind::watch}, {10.5, scan_rules::signal_kind::watch},
        {11.3, scan_rules::signal_kind::watch}, {10.9, scan_rules::signal_kind::watch},
        {10.8, scan_rules::signal_kind::weak},  {10.7, scan_rules::signal_kind::weak},
        {10.6, scan_rules::signal_kind::weak},  {10.9, scan_rules::signal_kind::weak},
    };
    for (std::size_t i = 0; i < readings.size(); ++i) {
        add_reading(readings[i].first, readings[i].second);
        w.take_scan();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !w.drawing(); }, 5000));
        QApplication::processEvents();
        // What the window's backing store holds, against the same after a whole paint.
        const QImage shown = w.screen()->grabWindow(w.winId()).toImage();
        canvas->repaint();
        const QImage whole = w.screen()->grabWindow(w.winId()).toImage();
        ASSERT_EQ(shown.size(), whole.size());
        ASSERT_TRUE(shown == whole)
            << "reading " << i << ", " << w.picture().bars.size() << " bars";
    }
    EXPECT_GT(canvas->strip_paints(), strips_before);
}

TEST_F(symbol_chart_test, the_crosshair_reads_a_bar_and_stays_out_of_the_saved_picture) {
    const QString symbol = symbol_in_row(market_view(), 0);
    symbol_chart_window* w = root->charts().open_chart(symbol);
    scan();
    scan();
    const chart_bars::bar& b = w->picture().bars.back();
    const QString expected =
        QString::fromStdString(text_format::time_12h(b.start)) + QStringLiteral("  ·  O ") +
        QString::number(b.open, 'f', 2) + QStringLiteral("  H ") + QString::number(b.high, 'f', 2) +
        QStringLiteral("  L ") + QString::number(b.low, 'f', 2) + QStringLiteral("  C ") +
        QString::number(b.close, 'f', 2) + QStringLiteral("  ·  Vol ") +
        QString::fromStdString(text_format::thousands(b.volume)) + QStringLiteral("  ·  Rank ") +
        QString::number(b.rank);
    EXPECT_TRUE(w->hover_text_at(b.start + 5s).startsWith(expected))
        << w->hover_text_at(b.start).toStdString();

    // A mouse move over the canvas sets the readout. Sent to the canvas itself: through the
    // platform, the offscreen cursor goes to whichever window an earlier test left under it.
    auto* canvas = child<chart_canvas>(w, "chart_canvas");
    const auto panes = canvas->panes();
    // One left edge for the three panes.
    EXPECT_EQ(panes[0].left(), panes[1].left());
    EXPECT_EQ(panes[0].left(), panes[2].left());
    const QPoint at(static_cast<int>(canvas->bar_centre(0)), panes[1].center().y());
    QMouseEvent move(QEvent::MouseMove, QPointF(at), QPointF(canvas->mapToGlobal(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    EXPECT_EQ(w->hovered_bar(), std::optional<std::size_t>(0));
    EXPECT_TRUE(w->hover_text().contains(QStringLiteral("  ·  O ")))
        << w->hover_text().toStdString();

    const QImage image = w->render();
    ASSERT_FALSE(image.isNull());
    EXPECT_TRUE(w->hover_text().isEmpty());
    EXPECT_FALSE(w->hovered_bar().has_value());
    // Each pane is drawn: many colours inside its rectangle, not a blank area.
    for (const QRect& pane : panes) {
        const QRect r(canvas->mapTo(w, pane.topLeft()) * image.devicePixelRatio(),
                      pane.size() * image.devicePixelRatio());
        ASSERT_GT(r.height(), 30);
        QSet<QRgb> colours;
        for (int y = r.top(); y < r.bottom(); y += 2) {
            for (int x = r.left(); x < r.right(); x += 2) {
                colours.insert(image.pixel(x, y));
            }
        }
        EXPECT_GT(colours.size(), 8);
    }

    const QString path = QString::fromStdString((folder.path() / "chart.png").string());
    message_boxes::push_save_path(path);
    QTest::mouseClick(child<QAbstractButton>(w, "chart_save_button"), Qt::LeftButton);
    const QImage saved(path);
    ASSERT_FALSE(saved.isNull());
    EXPECT_EQ(saved.size(), image.size());
    EXPECT_TRUE(message_boxes::take_shown().empty());
}

void save_screen_if_asked(const char* variable, QWidget* window);

// At 960 x 540 every button keeps its whole text and a long readout its whole line.
TEST_F(symbol_chart_test, a_small_chart_window_cuts_no_text) {
    symbol_chart_window* w = root->charts().open_chart(symbol_in_row(market_view(), 0));
    scan();
    w->resize(960, 540);
    QApplication::processEvents();
    EXPECT_LE(w->minimumSizeHint().width(), 960);
    for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
        EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    }
    w->hover_bar(0);
    auto* readout = child<QLabel>(w, "chart_hover_label");
    const QString longest = w->hover_text() + QStringLiteral("  ·  Strong Watch");
    EXPECT_GE(readout->width(), readout->fontMetrics().horizontalAdvance(longest));
    save_screen_if_asked("TICKMERE_CHART_SMALL_SCREENSHOT", w);
}

TEST_F(symbol_chart_test, a_following_chart_shows_the_selected_symbol) {
    symbol_chart_window* w = root->charts().open_chart(symbol_in_row(market_view(), 0));
    QTest::mouseClick(child<QAbstractButton>(w, "chart_follow"), Qt::LeftButton);
    ASSERT_TRUE(w->following());
    // Arrow keys in the market table move the chart with the current row.
    root->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(root.get()));
    market_view()->setFocus();
    market_view()->setCurrentIndex(market_view()->model()->index(2, 0));
    EXPECT_EQ(w->symbol(), symbol_in_row(market_view(), 2));
    QTest::keyClick(market_view(), Qt::Key_Down);
    EXPECT_EQ(w->symbol(), symbol_in_row(market_view(), 3));
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Chart ") + symbol_in_row(market_view(), 3));
    EXPECT_EQ(child<QLabel>(w, "chart_title")->text(), symbol_in_row(market_view(), 3));
    EXPECT_FALSE(w->shown().points.empty());
    // So does My Stocks.
    QTableView* mine_view = root->my_stocks().view();
    mine_view->setCurrentIndex(mine_view->model()->index(0, 0));
    EXPECT_EQ(w->symbol(), QString::fromStdString(mine));
    // Ctrl+G still opens a chart of its own, which stays when the selection moves on.
    market_view()->setFocus();
    market_view()->setCurrentIndex(market_view()->model()->index(4, 0));
    const QString fourth = symbol_in_row(market_view(), 4);
    QTest::keyClick(market_view(), Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(root->charts().open_windows(), 2u);
    symbol_chart_window* own = root->charts().window_for(fourth);
    ASSERT_NE(own, nullptr);
    EXPECT_NE(own, w);
    EXPECT_FALSE(own->following());
    QTest::keyClick(market_view(), Qt::Key_Down);
    EXPECT_EQ(own->symbol(), fourth);
    EXPECT_EQ(w->symbol(), symbol_in_row(market_view(), 5));
    // Turned off, it stays where it is.
    QTest::mouseClick(child<QAbstractButton>(w, "chart_follow"), Qt::LeftButton);
    QTest::keyClick(market_view(), Qt::Key_Down);
    EXPECT_EQ(w->symbol(), symbol_in_row(market_view(), 5));
    // A scan rebuilds the table: the chart stays on its symbol.
    QTest::mouseClick(child<QAbstractButton>(w, "chart_follow"), Qt::LeftButton);
    const QString before = w->symbol();
    scan();
    EXPECT_EQ(w->symbol(), before);
}

// Saves what the screen shows when the variable names a file (scripts/screenshots sets them).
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

// Two hours of a session, a reading every 2.5 minutes, for a symbol whose 52-week high is far above
// its price: 5-minute candles with the VWAP, the high named at the pane's top edge.
TEST_F(symbol_chart_test, a_session_in_candles_with_vwap_and_the_52_week_high_at_the_edge) {
    const QString symbol = symbol_in_row(market_view(), 0);
    const double first = root->last_scan().all_market_rows.find(symbol.toStdString())->current;
    breakout_52week::week52_map map;
    map.set({symbol.toStdString(), first * 0.62, first * 1.31, "2025-03-09T18:00:00", "OK"});
    breakout_52week::save_cache(map);
    root->week52().reload_52week_cache();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !root->week52().reloading(); }, 5000));
    for (int i = 0; i < 48; ++i) {
        clk.advance(120s);  // with scan()'s own 30 s: a reading every 2.5 minutes
        scan();
    }
    symbol_chart_window* w = root->charts().open_chart(symbol);
    w->move(260, 120);
    QApplication::processEvents();
    const chart_picture& pic = w->picture();
    // Two hours of readings from 10:00 (the first scan's second may fall into a 25th bar).
    EXPECT_GE(pic.bars.size(), 24u);
    EXPECT_LE(pic.bars.size(), 25u);
    EXPECT_TRUE(pic.candles);
    EXPECT_TRUE(pic.show_vwap);
    ASSERT_FALSE(pic.price.markers.empty());
    EXPECT_TRUE(pic.price.markers.front().at_top);
    // The VWAP stays within the day's prices.
    for (std::size_t i = 0; i < pic.bars.size(); ++i) {
        if (pic.vwap[i]) {
            EXPECT_GE(*pic.vwap[i], pic.price.low);
            EXPECT_LE(*pic.vwap[i], pic.price.high);
        }
    }
    if (!qgetenv("TICKMERE_CHART_SCREEN_SIZE").isEmpty()) {
        root->showMaximized();
        const QSize size = QGuiApplication::primaryScreen()->size();
        w->resize(size.width() * 3 / 4, size.height() * 3 / 4);
        w->move(size.width() / 8, size.height() / 16);
        auto* canvas = child<chart_canvas>(w, "chart_canvas");
        w->hover_bar(pic.bars.size() * 2 / 3);
        QApplication::processEvents();
        (void)canvas;
    }
    save_screen_if_asked("TICKMERE_CHART_SCREENSHOT", w);
    save_screen_if_asked("TICKMERE_CHART_SCREEN", nullptr);

    // 7D on trading time, beside it: five sessions of history with their nights and weekend.
    write_history(symbol.toStdString(), from_local({2025, 3, 3, 0, 0, 0, 0}), 24 * 7, first);
    w->set_period(chart_period::days_7);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w->reading_history(); }, 5000));
    QApplication::processEvents();
    EXPECT_EQ(w->picture().map.pieces().size(), 6u + 1u);  // Mon-Thu, Friday's two spans, today
    save_screen_if_asked("TICKMERE_CHART_7D_SCREEN", nullptr);

    // A following chart beside the table.
    w->set_period(chart_period::today);
    w->set_following(true);
    if (!qgetenv("TICKMERE_CHART_FOLLOW_SCREEN").isEmpty()) {
        // The main window as a trader has it, the chart over its side panels.
        const QSize size = QGuiApplication::primaryScreen()->size();
        w->setGeometry(size.width() * 45 / 100, size.height() / 10, size.width() * 55 / 100,
                       size.height() * 7 / 10);
        w->raise();
    }
    EXPECT_TRUE(w->following());
    market_view()->setCurrentIndex(market_view()->model()->index(1, 0));
    EXPECT_EQ(w->symbol(), symbol_in_row(market_view(), 1));
    save_screen_if_asked("TICKMERE_CHART_FOLLOW_SCREEN", nullptr);
}

}  // namespace
}  // namespace tickmere::dashboard

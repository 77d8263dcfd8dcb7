// Symbols that carry a status tag on the exchange's page, scanned through the real window: the
// tag must not change which 52-week record, My Stocks row or breakout alert the symbol gets.
#include <QAbstractItemModel>
#include <QApplication>
#include <QGuiApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <cstdlib>
#include <set>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/my_stocks_file.h"
#include "core/user_settings.h"
#include "dashboard/chart_windows.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/message_boxes.h"
#include "dashboard/my_stocks.h"
#include "dashboard/notification_log.h"
#include "dashboard/scan_cycle.h"
#include "dashboard/symbol_chart.h"
#include "dashboard_fixture.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

struct listed {
    std::string symbol;
    std::string tag;  // "" for none
    std::string price;
    std::string volume;
    std::string company = "";  // as written in data-title; "" for "{symbol} Limited"
};

// A market watch in the exchange's markup.
std::string real_page(const std::vector<listed>& rows) {
    std::string p =
        "<table class=\"tbl\" data-page-length=\"25\"><thead class=\"tbl__head\"><tr>"
        "<th data-name=\"symbol\">SYMBOL</th><th data-name=\"volume\">VOLUME</th></tr></thead>"
        "<tbody class=\"tbl__body\">";
    for (const listed& r : rows) {
        p += "<tr><td data-search=\"" + r.symbol + "\" data-order=\"" + r.symbol +
             "\">\n  <a class=\"tbl__symbol\" href=\"/company/" + r.symbol + "\" data-title=\"" +
             (r.company.empty() ? r.symbol + " Limited" : r.company) + "\"><strong>" + r.symbol +
             "</strong></a>\n";
        if (!r.tag.empty()) {
            p += "  <div class=\"tag tag--skim tag--def\">" + r.tag + "</div>\n";
        }
        p += "</td><td>0801</td><td>ALLSHR,KSE100</td>";
        for (int i = 0; i < 4; ++i) {
            p += "<td class=\"right\">" + r.price + "</td>";
        }
        p += "<td class=\"right\" data-order=\"" + r.price + "\">" + r.price +
             "</td><td class=\"right change__text--pos\"><i class=\"icon-up-dir\"></i>1.00</td>"
             "<td class=\"right change__text--pos\"><i class=\"icon-up-dir\"></i>0.50%</td>"
             "<td class=\"right\">" +
             r.volume + "</td></tr>\n";
    }
    return p + "</tbody></table>";
}

// The texts of a row of a model, every column.
std::vector<std::string> row_texts(const QAbstractItemModel& model, int row) {
    std::vector<std::string> out;
    for (int c = 0; c < model.columnCount(); ++c) {
        out.push_back(model.index(row, c).data().toString().toStdString());
    }
    return out;
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// With TICKMERE_TAGGED_CHART_SCREENS naming a folder (scripts/screenshots), the chart at two sizes
// and the badge's tool tip as the screen shows them.
void save_pictures_if_asked(QWidget& chart, QWidget& badge) {
    const QString folder = QString::fromLocal8Bit(qgetenv("TICKMERE_TAGGED_CHART_SCREENS"));
    if (folder.isEmpty()) {
        return;
    }
    for (const QSize size : {QSize(1400, 850), QSize(1920, 1080)}) {
        chart.resize(size);
        chart.move(0, 0);
        QTest::qWait(300);
        EXPECT_TRUE(chart.grab().save(
            folder + QStringLiteral("/chart_tagged_%1x%2.png").arg(size.width()).arg(size.height()),
            "PNG"));
    }
    chart.resize(1400, 850);
    QTest::qWait(200);
    QToolTip::showText(badge.mapToGlobal(QPoint(4, badge.height())), badge.toolTip(), &badge);
    QTest::qWait(400);
    const QPoint corner = chart.mapToGlobal(QPoint(0, 0));
    EXPECT_TRUE(QGuiApplication::primaryScreen()
                    ->grabWindow(0, corner.x(), corner.y(), 700, 160)
                    .save(folder + QStringLiteral("/chart_tag_tool_tip.png"), "PNG"));
    QToolTip::hideText();
}

class tagged_symbols_test : public ::testing::Test, public dashboard_test {
  protected:
    main_window root;
};

TEST_F(tagged_symbols_test, keep_their_52week_record_my_stocks_row_and_breakout_alert) {
    breakout_52week::week52_map store;
    store.set({"PSO", 150.0, 200.0, "2025-03-09T18:00:00", "OK"});
    store.set({"HASCOL", 5.0, 20.0, "2025-03-09T18:00:00", "OK"});
    breakout_52week::save_cache(store);
    const std::string store_bytes = test::read_file(app_paths::week52_cache_file());
    std::filesystem::create_directories(app_paths::config_folder());
    ASSERT_TRUE(my_stocks::save_my_stocks(app_paths::my_stocks_file(), {"PSO", "HASCOL"}));

    portal.set_fixture("/market-watch", real_page({{"PSO", "XD", "190.00", "900,000"},
                                                   {"HASCOL", "NC", "10.00", "800,000"},
                                                   {"MTL", "", "561.00", "100,000"}}));
    root.build(clk);
    root.start();
    ASSERT_TRUE(wait_for_scans(root));
    const scan_row* pso = root.last_scan().all_market_rows.find("PSO");
    ASSERT_NE(pso, nullptr);
    EXPECT_EQ(pso->high_52w, 200.0);
    EXPECT_EQ(pso->details.tags, std::vector<std::string>{"XD"});
    EXPECT_EQ(root.last_scan().all_market_rows.find("HASCOL")->high_52w, 20.0);
    EXPECT_EQ(root.last_scan().all_market_rows.find("PSOXD"), nullptr);

    // Over its high on the next scan, still tagged: a new breakout under its own symbol.
    message_boxes::take_shown();
    portal.set_fixture("/market-watch", real_page({{"PSO", "XD", "205.00", "950,000"},
                                                   {"HASCOL", "NC", "10.50", "820,000"},
                                                   {"MTL", "", "561.00", "100,000"}}));
    child<QPushButton>(&root, "refresh_button")->click();
    ASSERT_TRUE(wait_for_scans(root));
    ASSERT_EQ(root.last_scan().new_breakouts.size(), 1u);
    EXPECT_EQ(root.last_scan().new_breakouts[0].symbol, "PSO");
    bool popup_names_pso = false;
    for (const auto& box : message_boxes::take_shown()) {
        popup_names_pso |=
            box.text.contains(QStringLiteral("PSO")) && !box.text.contains(QStringLiteral("PSOXD"));
    }
    EXPECT_TRUE(popup_names_pso);
    bool alert_names_pso = false;
    for (const auto& entry : root.log().history().entries()) {
        alert_names_pso |= entry.message.find("PSO") != std::string::npos;
        EXPECT_EQ(entry.message.find("PSOXD"), std::string::npos) << entry.message;
    }
    EXPECT_TRUE(alert_names_pso);

    // My Stocks finds both under their own symbols, with the scan's values.
    const QAbstractItemModel& mine = *root.my_stocks().model();
    ASSERT_EQ(mine.rowCount(), 2);
    for (int r = 0; r < 2; ++r) {
        const auto texts = row_texts(mine, r);
        EXPECT_TRUE(holds(texts, "PSO") || holds(texts, "HASCOL")) << texts[0];
        EXPECT_FALSE(holds(texts, "Not Found")) << texts[0];
        // The Symbol cell's tool tip names the company and says what its tag means.
        const QString tip = mine.index(r, 0).data(Qt::ToolTipRole).toString();
        EXPECT_EQ(tip, holds(texts, "PSO") ? QStringLiteral("PSO Limited\nXD: ex-dividend")
                                           : QStringLiteral("HASCOL Limited\nNC"));
        // And its tag is the badge after the symbol.
        EXPECT_EQ(mine.index(r, 0).data(badge_role).toString(),
                  holds(texts, "PSO") ? QStringLiteral("XD") : QStringLiteral("NC"));
    }
    // The scans read the store and never wrote it.
    EXPECT_EQ(test::read_file(app_paths::week52_cache_file()), store_bytes);
}

TEST_F(tagged_symbols_test, chart_shows_the_name_and_the_tag_badge_as_plain_text) {
    portal.set_fixture("/market-watch",
                       real_page({{"PSO", "XD", "190.00", "900,000"},
                                  {"MTL", "<b>NC</b>", "561.00", "100,000",
                                   "&lt;b&gt;Millat&lt;/b&gt; Tractors &amp; Co"}}));
    root.build(clk);
    root.cycle().toggle_refresh();  // paused: the test starts every scan
    root.start();
    ASSERT_TRUE(wait_for_scans(root));

    // Opened between scans, the chart finds the last scan's name and tags.
    symbol_chart_window* pso = root.charts().open_chart(QStringLiteral("PSO"));
    ASSERT_NE(pso, nullptr);
    EXPECT_EQ(pso->windowTitle(), QStringLiteral("Chart PSO \u2014 PSO Limited"));
    auto* badge = child<QLabel>(pso, "chart_tag_badge");
    auto* name = child<QLabel>(pso, "chart_company_label");
    EXPECT_FALSE(badge->isHidden());
    EXPECT_EQ(badge->text(), QStringLiteral("XD"));
    EXPECT_TRUE(badge->toolTip().contains(QStringLiteral("XD: ex-dividend")));
    EXPECT_EQ(name->text(), QStringLiteral("PSO Limited"));

    // Markup in the page's name and tag is shown as the characters it is made of.
    symbol_chart_window* mtl = root.charts().open_chart(QStringLiteral("MTL"));
    auto* mtl_badge = child<QLabel>(mtl, "chart_tag_badge");
    auto* mtl_name = child<QLabel>(mtl, "chart_company_label");
    EXPECT_EQ(mtl_name->text(), QStringLiteral("<b>Millat</b> Tractors & Co"));
    EXPECT_EQ(mtl_name->textFormat(), Qt::PlainText);
    EXPECT_EQ(mtl_badge->textFormat(), Qt::PlainText);
    EXPECT_EQ(child<QLabel>(mtl, "chart_title")->textFormat(), Qt::PlainText);
    // The tag element's own markup is the page's; its text is the tag.
    EXPECT_EQ(mtl_badge->text(), QStringLiteral("NC"));
    EXPECT_FALSE(mtl_badge->toolTip().contains(QStringLiteral("<b>NC")));

    // The tagged symbol's chart gains a point a scan under its own symbol.
    mtl->close();
    for (int i = 1; i <= 24; ++i) {
        const std::string price = std::to_string(190 + i) + ".50";
        const std::string volume = std::to_string(900 + i * 7) + ",000";
        portal.set_fixture("/market-watch", real_page({{"PSO", "XD", price, volume}}));
        clk.advance(std::chrono::seconds(30));
        root.cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(root));
        ASSERT_TRUE(QTest::qWaitFor([this] { return !root.charts().drawing(); }, 5000));
    }
    EXPECT_EQ(pso->shown().points.size(), 25u);
    save_pictures_if_asked(*pso, *badge);

    // A scan without the tag takes the badge away from the open chart.
    portal.set_fixture("/market-watch", real_page({{"PSO", "", "191.00", "910,000"}}));
    clk.advance(std::chrono::seconds(30));
    root.cycle().refresh_table();
    ASSERT_TRUE(wait_for_scans(root));
    EXPECT_TRUE(badge->isHidden());
    EXPECT_EQ(pso->windowTitle(), QStringLiteral("Chart PSO \u2014 PSO Limited"));
}

// The simulated portal in the exchange's markup, through the whole window: every row it lists
// is scanned, logged and shown under its own symbol, ETF and futures rows among them.
class exchange_markup_test : public ::testing::Test, public dashboard_test {
  protected:
    exchange_markup_test() : dashboard_test(150, portal_sim::markup::real) {}
    main_window root;
};

TEST_F(exchange_markup_test, a_session_lists_every_row_under_its_own_symbol) {
    root.build(clk);
    root.cycle().toggle_refresh();  // paused: the test starts every scan
    root.start();
    ASSERT_TRUE(wait_for_scans(root));
    std::set<std::string> tagged;
    std::set<std::string> tagged_in_top;  // the rows the daily log holds
    bool saw_etf = false;
    bool saw_future = false;
    for (int scan = 0; scan < 6; ++scan) {
        std::set<std::string> listed;
        portal.with_model([&](portal_sim::market_model& m) {
            for (const auto& q : m.quotes()) {
                if (q.listed) {
                    listed.insert(q.symbol);
                }
            }
        });
        for (const scan_row& row : root.last_scan().all_market_rows) {
            EXPECT_TRUE(listed.count(row.symbol) != 0) << row.symbol;
            if (!row.details.tags.empty()) {
                tagged.insert(row.symbol);
            }
            saw_etf |= row.details.is_etf;
            saw_future |= row.symbol.find('-') != std::string::npos;
        }
        for (const scan_row& row : root.last_scan().latest_rows) {
            if (!row.details.tags.empty()) {
                tagged_in_top.insert(row.symbol);
            }
        }
        EXPECT_EQ(root.last_scan().all_market_rows.size(), listed.size());
        clk.advance(std::chrono::seconds(30));
        root.cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(root));
    }
    EXPECT_FALSE(tagged_in_top.empty());
    EXPECT_TRUE(saw_etf);
    EXPECT_TRUE(saw_future);
    // The daily log names the symbols alone.
    const std::string log = test::read_file(app_paths::log_folder() / "2025-03-10.csv");
    for (const std::string& symbol : tagged) {
        for (const char* tag : {"XD", "XB", "XR", "NC"}) {
            EXPECT_EQ(log.find("," + symbol + tag + ","), std::string::npos) << symbol << tag;
        }
    }
    for (const std::string& symbol : tagged_in_top) {
        EXPECT_NE(log.find("," + symbol + ","), std::string::npos) << symbol;
    }
    if (const char* shot = std::getenv("TICKMERE_OPTIONAL_COLUMNS_SCREEN")) {
        // Every optional column on, as a wide screen holds them.
        root.table().show_optional_columns(std::vector<std::string>(optional_market_columns.begin(),
                                                                    optional_market_columns.end()));
        root.resize(1920, 1080);
        root.move(0, 0);
        root.show();
        QTest::qWait(700);
        EXPECT_TRUE(root.grab().save(QString::fromLocal8Bit(shot), "PNG"));
        // A smaller desk with the columns the demo opens with.
        root.table().show_optional_columns({"Name", "Sector", "Day Range", "Tag"});
        root.resize(1400, 850);
        QTest::qWait(700);
        EXPECT_TRUE(root.grab().save(QString::fromLocal8Bit(shot).replace(
                                         QStringLiteral("1920x1080"), QStringLiteral("1400x850")),
                                     "PNG"));
        root.table().show_optional_columns({});
    }
    if (const char* shot = std::getenv("TICKMERE_EXCHANGE_MARKUP_SCREEN")) {
        // A tagged symbol followed in My Stocks shows its badge there too.
        for (const scan_row& row : root.last_scan().latest_rows) {
            if (!row.details.tags.empty()) {
                root.my_stocks().add_my_stock(QString::fromStdString(row.symbol));
                break;
            }
        }
        root.resize(1920, 1080);
        root.move(0, 0);
        root.show();
        QTest::qWait(700);
        EXPECT_TRUE(root.grab().save(QString::fromLocal8Bit(shot), "PNG"));
        // A tagged symbol's tool tip in the market table, as the mouse brings it up.
        QTableView* view = root.table().view();
        for (int r = 0; r < view->model()->rowCount(); ++r) {
            const QModelIndex symbol = view->model()->index(r, 1);
            if (!symbol.data(Qt::ToolTipRole).toString().contains(QLatin1Char('\n'))) {
                continue;
            }
            view->scrollTo(symbol);
            QTest::qWait(200);
            const QPoint at = view->visualRect(symbol).center();
            QHelpEvent help(QEvent::ToolTip, at, view->viewport()->mapToGlobal(at));
            QApplication::sendEvent(view->viewport(), &help);
            QTest::qWait(500);
            const QPoint corner = view->viewport()->mapToGlobal(at) - QPoint(150, 60);
            EXPECT_TRUE(QGuiApplication::primaryScreen()
                            ->grabWindow(0, corner.x(), corner.y(), 600, 160)
                            .save(QString::fromLocal8Bit(shot).replace(QStringLiteral(".png"),
                                                                       QStringLiteral("_tip.png")),
                                  "PNG"));
            break;
        }
    }
}

// The chosen columns and their dragged order are the user's: the settings file keeps them, with
// the members it holds that this version does not know, and the next window opens with them.
TEST_F(tagged_symbols_test, chosen_columns_and_their_order_survive_a_restart) {
    std::filesystem::create_directories(app_paths::config_folder());
    test::write_file(app_paths::settings_file(), "{\"theme\": \"dark\"}");
    portal.set_fixture("/market-watch", real_page({{"PSO", "XD", "190.00", "900,000"}}));
    root.build(clk);
    market_table& table = root.table();
    EXPECT_TRUE(table.shown_optional_columns().empty());
    table.show_optional_columns({"Sector", "Name"});
    emit table.optional_columns_chosen();  // as the heading's menu tells it
    QHeaderView* header = table.view()->horizontalHeader();
    const int sector = column_index(market_columns, "Sector");
    header->moveSection(header->visualIndex(sector), 2);
    const std::vector<std::string> order = table.column_order();
    ASSERT_EQ(order[2], "Sector");

    const auto saved = user_settings::read(app_paths::settings_file()).values;
    EXPECT_EQ(saved.market_columns, (std::vector<std::string>{"Name", "Sector"}));
    EXPECT_EQ(saved.market_column_order, order);
    EXPECT_NE(test::read_file(app_paths::settings_file()).find("\"theme\": \"dark\""),
              std::string::npos);

    main_window again;
    again.build(clk);
    EXPECT_EQ(again.table().shown_optional_columns(), (std::vector<std::string>{"Name", "Sector"}));
    EXPECT_EQ(again.table().column_order(), order);
}

}  // namespace
}  // namespace tickmere::dashboard

// The Sector Map in the whole window on the exchange's markup: tiles for the page's sectors by
// their names, a tool tip with each sector's leaders, a click that narrows the market table to the
// sector, and a redraw with each scan.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHelpEvent>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <set>

#include "core/app_paths.h"
#include "core/user_settings.h"
#include "dashboard/main_window.h"
#include "dashboard/market_table.h"
#include "dashboard/scan_cycle.h"
#include "dashboard/sector_map_window.h"
#include "dashboard_fixture.h"
#include "engine/sector_map.h"
#include "layout_check.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

class sector_map_test : public ::testing::Test, public dashboard_test {
  protected:
    sector_map_test() : dashboard_test(300, portal_sim::markup::real) {}
    void TearDown() override { delete root.data(); }
    QPointer<main_window> root;
};

TEST_F(sector_map_test, tiles_name_the_sectors_show_leaders_and_a_click_filters_the_table) {
    const double scale = qApp->devicePixelRatio();
    const QString suffix =
        scale == 1.0 ? QString() : QLatin1Char('_') + QString::number(qRound(scale * 100));
    // The pictures show the table's money columns too.
    user_settings::settings values;
    values.market_columns = {"RVol", "Value"};
    user_settings::save(app_paths::settings_file(), values);
    for (const QSize desk : {QSize(1400, 850), QSize(1920, 1080), QSize(1366, 768)}) {
        const QSize size(static_cast<int>(desk.width() / scale),
                         static_cast<int>(desk.height() / scale));
        SCOPED_TRACE(size.width());
        root = new main_window;
        root->build(clk);
        root->showNormal();
        root->resize(size);
        root->start();
        ASSERT_TRUE(wait_for_scans(*root, 10000));

        child<QAction>(root, "action_sector_map")->trigger();
        auto* map = child<sector_map_window>(root, "sector_map_window");
        ASSERT_NE(map, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
        sector_map_view* view = map->view();
        const scan_outcome& scan = root->last_scan();
        ASSERT_FALSE(scan.sectors.empty());
        EXPECT_EQ(view->sectors(), sector_map::summarise(scan.all_market_rows, scan.sectors));
        ASSERT_GE(view->sectors().size(), 5U);
        // Named by the page's own list wherever it names the code.
        std::set<std::string> listed;
        for (const auto& s : scan.sectors) {
            listed.insert(s.code);
        }
        for (const auto& s : view->sectors()) {
            EXPECT_EQ(s.name == s.code, !listed.contains(s.code)) << s.code;
        }

        // The biggest tile's tool tip names its leaders.
        const sector_map::sector& biggest = view->sectors().front();
        ASSERT_FALSE(biggest.leaders.empty());
        const QPoint on_biggest = view->tile_rect(0).center().toPoint();
        QHelpEvent help(QEvent::ToolTip, on_biggest, view->mapToGlobal(on_biggest));
        QApplication::sendEvent(view, &help);
        EXPECT_EQ(QToolTip::text(), sector_tip(biggest));
        EXPECT_TRUE(QToolTip::text().contains(QString::fromStdString(biggest.leaders[0].symbol)));
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel") && w->isVisible() && desk.width() == 1920) {
                layout_check::save_screen(w, QStringLiteral("sector_map_tip") + suffix);
            }
        }

        // A click on the third tile shows that sector's symbols, every one of them.
        const sector_map::sector chosen = view->sectors()[2];
        QTest::mouseClick(view, Qt::LeftButton, {}, view->tile_rect(2).center().toPoint());
        market_table& table = root->table();
        EXPECT_EQ(child<QComboBox>(root, "sector_box")->currentText().toStdString(), chosen.name);
        EXPECT_EQ(table.model()->rowCount(), chosen.listed);
        for (int r = 0; r < table.model()->rowCount(); ++r) {
            const QModelIndex source = table.model()->mapToSource(table.model()->index(r, 0));
            EXPECT_EQ(table.table_model()->row(source.row()).row.details.sector, chosen.code);
        }
        EXPECT_TRUE(root->status_label()->text().contains(
            QStringLiteral("Showing %1 of %2").arg(chosen.listed).arg(scan.all_market_rows.size())))
            << root->status_label()->text().toStdString();

        QApplication::processEvents();
        // The main window is made for desks of at least 1024 x 600 logical pixels; the map is
        // looked at on the smaller ones too.
        const bool desk_fits = size.width() >= 1024 && size.height() >= 600;
        QStringList found = layout_check::faults(map);
        if (desk_fits) {
            found += layout_check::faults(root);
        }
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
        const QString name = QStringLiteral("%1x%2").arg(desk.width()).arg(desk.height()) + suffix;
        layout_check::save_screen(map, QStringLiteral("sector_map_") + name);
        if (desk_fits) {
            layout_check::save_screen(root, QStringLiteral("main_window_sector_") + name);
        }

        // The next scan redraws the open map with its figures.
        clk.advance(std::chrono::seconds(30));
        root->cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(*root, 10000));
        EXPECT_EQ(view->sectors(), sector_map::summarise(root->last_scan().all_market_rows,
                                                         root->last_scan().sectors));
        delete root.data();
    }
}

}  // namespace
}  // namespace tickmere::dashboard

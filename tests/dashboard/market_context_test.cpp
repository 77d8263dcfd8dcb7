// The market context in the whole window: RVol from a stored profile, Value, the breadth line and
// the totals after real scans of the simulated portal, and the profile saved as a slot closes.
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include "core/app_paths.h"
#include "core/text_format.h"
#include "core/user_settings.h"
#include "dashboard/panels/market_context_bar.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/table/market_table.h"
#include "dashboard/window/main_window.h"
#include "dashboard_fixture.h"
#include "database/volume_profile_db.h"
#include "engine/market_breadth.h"
#include "layout_check.h"

namespace tickmere::dashboard {
namespace {

using namespace test_fixture;

class market_context_test : public ::testing::Test, public dashboard_test {
  protected:
    market_context_test() : dashboard_test(300) {}
    void TearDown() override { delete root.data(); }
    QPointer<main_window> root;
};

TEST_F(market_context_test, rvol_value_breadth_and_totals_after_scans) {
    // Two earlier sessions for the first ten of the portal's symbols, at 10:00 (the fixture's
    // time), some busier and some quieter than today.
    const portal_sim::market_model market(portal_options(300).seed, 300);
    for (int day : {20250306, 20250307}) {
        volume_profile_db::session_rows rows;
        for (std::size_t i = 0; i < 10; ++i) {
            volume_profile::slot_volumes volumes(121, volume_profile::NO_READING);
            const double factor = 0.3 + 0.35 * static_cast<double>(i % 6);
            volumes[120] = static_cast<std::int64_t>(
                static_cast<double>(market.quotes()[i].volume) * factor + 1000.0);
            rows.emplace_back(text_format::upper(market.quotes()[i].symbol), volumes);
        }
        volume_profile_db::save_session(app_paths::history_db_file(), day, rows);
    }
    user_settings::settings values;
    values.market_columns = {"RVol", "Value"};
    user_settings::save(app_paths::settings_file(), values);

    const time_point ten = clk.now();
    for (const QSize size : {QSize(1400, 850), QSize(1920, 1080)}) {
        clk.set(ten);
        root = new main_window;
        root->build(clk);
        root->showNormal();
        root->resize(size);
        root->start();
        ASSERT_TRUE(wait_for_scans(*root, 10000));
        root->cycle().refresh_table();  // the stored sessions are in by now
        ASSERT_TRUE(wait_for_scans(*root, 10000));
        QApplication::processEvents();

        market_table& table = root->table();
        ASSERT_EQ(table.shown_optional_columns(), (std::vector<std::string>{"RVol", "Value"}));
        int with_ratio = 0;
        int without = 0;
        for (int r = 0; r < table.table_model()->rowCount(); ++r) {
            const market_row& row = table.table_model()->row(r);
            const std::string text = table.table_model()->cell_at(r, 13).toStdString();
            const bool stored = row.rvol.sessions == 2;
            EXPECT_EQ(text.ends_with("\u00d7"), stored) << row.identity << " " << text;
            (stored ? with_ratio : without) += 1;
            EXPECT_EQ(table.table_model()->cell_at(r, 14).toStdString(),
                      value_text(value_traded(row.row)));
        }
        // The stored symbols the page lists now.
        int listed_stored = 0;
        for (std::size_t i = 0; i < 10; ++i) {
            listed_stored += root->last_scan().all_market_rows.contains(
                                 text_format::upper(market.quotes()[i].symbol))
                                 ? 1
                                 : 0;
        }
        EXPECT_GE(listed_stored, 8);
        EXPECT_EQ(with_ratio, listed_stored);
        EXPECT_GT(without, 0);

        const auto* bar = child<market_context_bar>(root, "market_context_bar");
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->last(), market_breadth::measure(root->last_scan().all_market_rows));
        EXPECT_EQ(child<QLabel>(root, "breadth_label")->text(), bar->breadth_text());
        const auto listed = root->last_scan().all_market_rows.size();
        EXPECT_TRUE(child<QLabel>(root, "totals_label")
                        ->text()
                        .contains(QStringLiteral("| %1 listed").arg(listed)));
        EXPECT_EQ(child<breadth_line>(root, "breadth_line")->points().size(), 2U);
        // Highest RVol first, so the picture shows the ratios.
        table.sort_table_by("RVol");
        table.sort_table_by("RVol");
        EXPECT_TRUE(table.model()->index(0, 13).data().toString().endsWith(QChar(0x00d7)));
        QApplication::processEvents();
        const QStringList found = layout_check::faults(root);
        EXPECT_TRUE(found.isEmpty()) << found.join(QLatin1Char('\n')).toStdString();
        layout_check::save_screen(
            root, QStringLiteral("market_context_%1x%2").arg(size.width()).arg(size.height()));

        // Five minutes on, the 10:00 slot has closed: the day so far is in the history database.
        clk.advance(std::chrono::minutes(5));
        root->cycle().refresh_table();
        ASSERT_TRUE(wait_for_scans(*root, 10000));
        const auto listed_now = root->last_scan().all_market_rows.size();
        delete root.data();  // writes the day as it stands and joins the writer
        const volume_profile::profile stored =
            volume_profile_db::load(app_paths::history_db_file());
        const auto today = stored.session_rows(20250310);
        EXPECT_GE(today.size(), listed_now);
    }
}

}  // namespace
}  // namespace tickmere::dashboard

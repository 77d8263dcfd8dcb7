/*
 * Connects the main window's menus, shortcuts, panels and child windows to the objects that do the
 * work. Menu entries and keys call into the scan cycle or open a window. In the other direction
 * the cycle hands scan outcomes to the consumers registered here, which pass them on to the
 * tables, charts, alerts and log. The preferences, rebuild, sector map and alerts windows are held
 * in members, so a later call can bring an open one forward. Order matters: build_menus creates
 * the actions that wire_week52_tools connects, and wire_alerts needs the charts made by
 * wire_charts.
 */
#include "dashboard/window/main_window.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QTableView>
#include <algorithm>
#include <array>
#include <iterator>
#include <optional>

#include "core/app_paths.h"
#include "core/console_log.h"
#include "core/unreadable_files.h"
#include "core/user_settings.h"
#include "dashboard/charts/chart_windows.h"
#include "dashboard/dialogs/about_dialogs.h"
#include "dashboard/dialogs/alerts_window.h"
#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/dialogs/preferences_window.h"
#include "dashboard/dialogs/scorecard_window.h"
#include "dashboard/dialogs/sector_map_window.h"
#include "dashboard/dialogs/volume_profile_dialog.h"
#include "dashboard/panels/alert_center.h"
#include "dashboard/panels/intelligence_panels.h"
#include "dashboard/panels/market_context_bar.h"
#include "dashboard/panels/momentum_panel.h"
#include "dashboard/panels/notification_log.h"
#include "dashboard/panels/tickers.h"
#include "dashboard/scan/scan_cycle.h"
#include "dashboard/scan/volume_profile_keeper.h"
#include "dashboard/scan/week52_tools.h"
#include "dashboard/table/market_table.h"
#include "dashboard/table/my_stocks.h"
#include "dashboard/window/elided_line.h"
#include "dashboard/window/object_names.h"
#include "dashboard/window/resources.h"
#include "dashboard/window/status_text.h"
#include "dashboard/window/ui_style.h"
#include "engine/scan_engine.h"
#include "recording/recording_file.h"
#include "scanner/breakout_52week_store.h"

namespace tickmere::dashboard {

namespace {

using ui_style::text_role;
using ui_style::ui_font;

using ui_style::q;
namespace palette = ui_style::palette;

// Accelerator texts after a tab are display texts; the keys are bound application-wide.
QAction* menu_action(QMenu* menu, const char* name, const char* text) {
    QAction* a = menu->addAction(q(text));
    a->setObjectName(q(name));
    return a;
}

}  // namespace

// The refresh and pause entries capture this and read cycle_ only when triggered, so the menus can
// be built before the cycle exists. It has to exist by the time a user can click them.
void main_window::build_menus() {
    QMenuBar* bar = menuBar();
    QMenu* file = named(bar->addMenu(QStringLiteral("File")), "file_menu");
    connect(menu_action(file, "action_refresh_now", "Refresh Now\tF5"), &QAction::triggered, this,
            [this] { cycle_->refresh_table(); });
    connect(menu_action(file, "action_toggle_refresh", "Pause / Resume Live Scanner\tCtrl+P"),
            &QAction::triggered, this, [this] { cycle_->toggle_refresh(); });
    file->addSeparator();
    connect(menu_action(file, "action_exit", "Exit\tAlt+F4"), &QAction::triggered, this,
            &main_window::exit_application);

    // The 52-week tools connect to these entries once they exist (wire_week52_tools).
    QMenu* edit = named(bar->addMenu(QStringLiteral("Edit")), "edit_menu");
    connect(menu_action(edit, "action_preferences", "Preferences...\tCtrl+,"), &QAction::triggered,
            this, &main_window::open_preferences);

    QMenu* tools = named(bar->addMenu(QStringLiteral("Tools")), "tools_menu");
    // These three pointers are kept because wire_week52_tools reads them from week52_controls_ to
    // make the connections. It must therefore run after this function.
    week52_controls_.update_action =
        menu_action(tools, "action_update_52week", "Update 52W Database");
    week52_controls_.reload_action =
        menu_action(tools, "action_reload_52week", "Reload Saved 52W Data");
    week52_controls_.manual_action = menu_action(tools, "action_manual_52week", "Manual 52W Entry");
    tools->addSeparator();
    connect(menu_action(tools, "action_rebuild_volume_profile", "Rebuild volume profile"),
            &QAction::triggered, this, &main_window::open_volume_profile_rebuild);

    add_view_menu(bar);
    add_help_menu(bar);
}

void main_window::add_view_menu(QMenuBar* bar) {
    QMenu* view = named(bar->addMenu(QStringLiteral("View")), "view_menu");
    connect(menu_action(view, "action_reset_layout", "Reset Default Layout"), &QAction::triggered,
            this, &main_window::reset_default_layout);
    // Checked state is set from the settings file once the log exists (build_body).
    QAction* popups = menu_action(view, "action_breakout_popups", "Breakout Pop-ups");
    popups_action_ = popups;
    popups->setCheckable(true);
    // toggled, unlike triggered, is also emitted when code changes the state with setChecked.
    // Restoring the saved choice to a different state therefore runs set_breakout_popups too, not
    // just a click by the user.
    connect(popups, &QAction::toggled, this, &main_window::set_breakout_popups);
    connect(menu_action(view, "action_alerts", "Alerts"), &QAction::triggered, this,
            &main_window::open_alerts);
    connect(menu_action(view, "action_signal_scorecard", "Signal Scorecard"), &QAction::triggered,
            this, [this] { show_scorecard_window(this, *clock_); });
    connect(menu_action(view, "action_sector_map", "Sector Map"), &QAction::triggered, this,
            &main_window::open_sector_map);
}

// The keys live in QShortcut objects and not on the menu actions. Giving an action the same key as
// well would make it ambiguous, and Qt then emits activatedAmbiguously in place of activated, so
// neither would do its work. A key and its menu entry call the same function; change both
// together.
void main_window::build_keys() {
    // Bound for the whole application, so they fire in the search field and the table alike.
    auto* f5 = named(new QShortcut(QKeySequence(Qt::Key_F5), this), "refresh_key");
    f5->setContext(Qt::ApplicationShortcut);
    connect(f5, &QShortcut::activated, this, [this] { cycle_->refresh_table(); });
    auto* ctrl_p =
        named(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_P), this), "toggle_refresh_key");
    ctrl_p->setContext(Qt::ApplicationShortcut);
    connect(ctrl_p, &QShortcut::activated, this, [this] { cycle_->toggle_refresh(); });
    auto* ctrl_comma =
        named(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma), this), "preferences_key");
    ctrl_comma->setContext(Qt::ApplicationShortcut);
    connect(ctrl_comma, &QShortcut::activated, this, &main_window::open_preferences);
}

void main_window::add_help_menu(QMenuBar* bar) {
    QMenu* help = named(bar->addMenu(QStringLiteral("Help")), "help_menu");
    connect(menu_action(help, "action_about", "About Tickmere"), &QAction::triggered, this,
            [this] { show_about_window(this); });
    connect(menu_action(help, "action_version", "Version Information"), &QAction::triggered, this,
            [this] { show_version_information(this); });
    help->addSeparator();
    connect(menu_action(help, "action_visit_website", "Visit Vantrell Website"),
            &QAction::triggered, this, [] { visit_website(); });
    connect(menu_action(help, "action_contact_support", "Contact Support by Email"),
            &QAction::triggered, this, [] { contact_support(); });
    help->addSeparator();
    connect(menu_action(help, "action_check_updates", "Check for Updates"), &QAction::triggered,
            this, [this] { check_for_updates(this); });
    connect(menu_action(help, "action_support_information", "Support Information"),
            &QAction::triggered, this, [this] { show_contact_support(this); });
}

// Needs cycle_ and table_ to exist, since both are used at once. The consumers read the panels and
// alerts_ only when an outcome is delivered, so those may be created after this call but must be
// set before the first delivery.
void main_window::wire_cycle() {
    volume_profile_ = new volume_profile_keeper(app_paths::history_db_file(),
                                                settings_.rvol_sessions, cycle_->writer(), this);
    // A narrowed table reports a pair, for example 12 of 100 rows, which status_text words as
    // "Showing 12 of 100". When nothing narrows the table, nullopt clears the pair and the normal
    // status line returns.
    connect(table_, &market_table::rows_shown, cycle_,
            [this](qulonglong shown, qulonglong source, bool narrowed) {
                cycle_->set_showing(
                    narrowed ? std::optional(std::pair<std::size_t, std::size_t>(shown, source))
                             : std::nullopt);
            });
    // Over the table's top right corner, outside every layout, so it moves nothing.
    stale_mark_ = named(new QLabel(table_->view()->viewport()), "stale_mark");
    stale_mark_->setFont(ui_font(text_role::body_strong));
    stale_mark_->setStyleSheet(
        QStringLiteral(
            "QLabel { color: %1; background: %2; padding: 2px 8px; border-radius: 3px; }")
            .arg(q(palette::white), q(palette::deep_red)));
    stale_mark_->hide();
    // Qt does not move a label that is in no layout when its parent changes size. The filter lets
    // this window's eventFilter see the viewport's events before the viewport handles them.
    table_->view()->viewport()->installEventFilter(this);
    // The mark is positioned after its visibility changes, and once more when a scan finishes,
    // even if the stale state stayed the same.
    connect(cycle_, &scan_cycle::stale_changed, this, [this](bool stale) {
        stale_mark_->setVisible(stale);
        place_stale_mark();
    });
    connect(cycle_, &scan_cycle::scan_finished, this, [this] { place_stale_mark(); });
    // The volume profile takes the outcome, with the cycle's scan time, before the rows are drawn.
    // The sector map is null until it is first opened; it then catches up from last_scan_ in
    // open_sector_map and gets later scans here.
    cycle_->set_consumer(display_consumer::market_table, [this](const scan_outcome& o) {
        volume_profile_->take_scan(o, cycle_->scan_time());
        table_->display_rows();
        context_bar_->show_scan(o, clock_->now());
        if (sector_map_ != nullptr) {
            sector_map_->show_scan(o);
        }
    });
    // The outcome is not passed on: the panel's update takes no arguments and finds its data
    // itself. The hidden gems, momentum and counters consumers work the same way.
    cycle_->set_consumer(display_consumer::my_stocks,
                         [this](const scan_outcome&) { my_stocks_->update_my_stocks_panel(); });
    cycle_->set_consumer(display_consumer::hidden_gems, [this](const scan_outcome&) {
        intelligence_->update_hidden_gems_panel();
    });
    cycle_->set_consumer(display_consumer::momentum, [this](const scan_outcome&) {
        momentum_->update_weekly_momentum_panel();
    });
    cycle_->set_consumer(display_consumer::counters,
                         [this](const scan_outcome&) { intelligence_->update_intelligence_bar(); });
    // The scan's own messages go into the log first, then the alerts are checked. alert_center was
    // given the same log, so the notification center is updated last and once, to cover whatever
    // either step added.
    cycle_->set_consumer(display_consumer::notification_log, [this](const scan_outcome& o) {
        for (const auto& message : o.notifications) {
            log_->add_notification(message);
        }
        alerts_->take_scan(o);
        log_->update_notification_center();
    });
    cycle_->set_consumer(display_consumer::breakout_popup,
                         [this](const scan_outcome&) { alerts_->announce(); });
    cycle_->set_consumer(display_consumer::tickers,
                         [this](const scan_outcome& o) { tickers_->take_scan(o); });
}

// Run this after the buttons, the progress widgets and the menu actions are stored in
// week52_controls_; the pointers are taken over as they are at this moment.
void main_window::wire_week52_tools() {
    const week52_controls& c = week52_controls_;
    QPushButton* update_button = c.update_button;
    QAction* update_action = c.update_action;
    // A child of the window: closing it stops a running update (see ~week52_tools).
    week52_tools_ = new week52_tools(
        this, status_label_, update_button, update_action, highs_, *clock_,
        [this] { cycle_->refresh_table(); }, this);
    // The lambdas below capture this pointer by value, and the same object is the context of each
    // connection. Qt drops the connections when it is destroyed, so no click can reach a deleted
    // object.
    auto* tools = week52_tools_;
    tools->set_progress_widgets(c.progress_frame, c.progress_bar, c.cancel_button);
    // Each operation has one lambda shared by its button and its menu entry, so both ways in
    // behave alike.
    const auto update = [tools] { tools->update_52week_database_from_dashboard(); };
    const auto manual = [tools] { tools->open_manual_52week_entry(); };
    const auto reload = [tools] { tools->reload_and_refresh(); };
    connect(update_button, &QPushButton::clicked, tools, update);
    connect(update_action, &QAction::triggered, tools, update);
    connect(c.manual_button, &QPushButton::clicked, tools, manual);
    connect(c.manual_action, &QAction::triggered, tools, manual);
    connect(c.reload_button, &QPushButton::clicked, tools, reload);
    connect(c.reload_action, &QAction::triggered, tools, reload);
}

preferences_window* main_window::open_preferences() {
    // One closed a moment ago may not be deleted yet; it shows the choices it was opened with.
    if (preferences_ != nullptr && !preferences_->isVisible()) {
        // deleteLater waits for the event loop, so the pointer would still be set at the next
        // test. Clearing it here makes that test see null and build a new window.
        preferences_->deleteLater();
        preferences_.clear();
    }
    if (preferences_ == nullptr) {
        // Tray availability is read once, when the window is made. Choices come back through the
        // callback to apply_settings, so the window does not change settings_ through this code.
        preferences_ = new preferences_window(
            this, settings_, QSystemTrayIcon::isSystemTrayAvailable(),
            [this](const user_settings::settings& chosen) { apply_settings(chosen); });
    }
    preferences_->show();
    preferences_->raise();
    preferences_->activateWindow();
    return preferences_;
}

volume_profile_dialog* main_window::open_volume_profile_rebuild() {
    // One closed a moment ago may not be deleted yet, and one whose rebuild ended shows its end:
    // either gives way to a new rebuild.
    if (profile_dialog_ != nullptr &&
        (!profile_dialog_->isVisible() || !volume_profile_->rebuilding())) {
        // The old dialog may still be on screen here, and deletion happens later, so it is hidden
        // first to keep it from standing beside the new one.
        profile_dialog_->hide();
        profile_dialog_->deleteLater();
        profile_dialog_.clear();
    }
    if (profile_dialog_ == nullptr) {
        profile_dialog_ = new volume_profile_dialog(this, *volume_profile_);
    }
    profile_dialog_->show();
    profile_dialog_->raise();
    profile_dialog_->activateWindow();
    return profile_dialog_;
}

// The map is created on first use and then reused. The connection is made inside the same branch,
// because making it on each opening would call set_sector several times for one choice.
sector_map_window* main_window::open_sector_map() {
    if (sector_map_ == nullptr) {
        sector_map_ = new sector_map_window(this);
        connect(sector_map_, &sector_map_window::sector_chosen, this,
                [this](const QString& code) { table_->set_sector(code.toStdString()); });
        // Fills the new map from the latest stored scan, so it need not wait for the next one.
        sector_map_->show_scan(last_scan_);
    }
    sector_map_->show();
    sector_map_->raise();
    sector_map_->activateWindow();
    return sector_map_;
}

// Created once and reused, also after it was closed. It holds on to the alert center, so
// wire_alerts must have run before the first opening.
alerts_window* main_window::open_alerts() {
    if (alerts_window_ == nullptr) {
        alerts_window_ = new alerts_window(this, *alerts_);
    }
    alerts_window_->show();
    alerts_window_->raise();
    alerts_window_->activateWindow();
    return alerts_window_;
}

void main_window::wire_alerts() {
    alert_center::tray_actions actions;
    actions.toggle_refresh = [this] { cycle_->toggle_refresh(); };
    actions.auto_refresh = [this] { return cycle_->auto_refresh(); };
    // The tray can ask for exit while the window is hidden or minimised. Showing and activating it
    // first means it is on screen when exit_application runs.
    actions.exit = [this] {
        showNormal();
        activateWindow();
        exit_application();
    };
    alerts_ = new alert_center(this, *log_, *clock_, app_paths::alerts_file(), actions, this);
    // charts_ must already exist. With a null sender Qt only prints a warning and makes no
    // connection, and the chart menus would lack the alert entry.
    connect(charts_, &chart_windows::context_menu_opening, this,
            [this](QMenu* menu, const QString& symbol) {
                // replace changes the string in place, so it works on a copy. A single ampersand
                // in an action text marks a mnemonic and is not drawn; M&M becomes M&&M and is
                // displayed as M&M. The click handler captures the unchanged symbol.
                QString shown = symbol;
                QAction* a = menu->addAction(QStringLiteral("Alert me when ") +
                                             shown.replace(QLatin1Char('&'), QStringLiteral("&&")) +
                                             QStringLiteral("..."));
                a->setObjectName(QStringLiteral("alert_me_action"));
                connect(a, &QAction::triggered, this, [this, symbol] {
                    // The row is looked up at the click and not when the menu opens, so the price
                    // comes from the newest scan. The key is the symbol in upper case; without a
                    // row the alert starts from 0.0.
                    const scan_row* row =
                        last_scan_.all_market_rows.find(symbol.toUpper().toStdString());
                    open_new_alert(this, *alerts_, symbol, row != nullptr ? row->current : 0.0);
                });
            });
}

// Needs table_, my_stocks_ and cycle_, which are used straight away. The 52-week and row lookups
// run later, on demand, and so see the data of that moment.
void main_window::wire_charts() {
    charts_ = new chart_windows(
        this, *clock_, app_paths::history_db_file(),
        [this](const std::string& symbol) -> std::optional<week52_range> {
            // A symbol without a record gives nothing, which the charts can tell apart from a real
            // range. The low is passed first, then the high.
            const auto r = highs_.record(symbol);
            if (!r) {
                return std::nullopt;
            }
            return week52_range{r->week_low, r->week_high};
        },
        this);
    charts_->set_row_lookup(
        [this](const std::string& symbol) { return last_scan_.all_market_rows.find(symbol); });
    cycle_->set_consumer(display_consumer::chart_series,
                         [this](const scan_outcome& o) { charts_->take_scan(o); });
    // Successful scans reach the charts as outcomes through the chart_series consumer. A failed
    // one is reported here, so only false is acted on.
    connect(cycle_, &scan_cycle::scan_finished, charts_, [this](bool succeeded) {
        if (!succeeded) {
            charts_->scan_failed();
        }
    });
    // Both tables get the same treatment. Each lambda captures its own view by value, because the
    // loop variable changes and a row number means something only within its own table.
    for (QTableView* view : {table_->view(), my_stocks_->view()}) {
        charts_->attach_table(view, [view](int row) { return symbol_in_row(view, row); });
        charts_->follow_table(view, [view](int row) { return symbol_in_row(view, row); });
    }
}

}  // namespace tickmere::dashboard

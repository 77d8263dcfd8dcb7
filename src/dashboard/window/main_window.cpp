#include "dashboard/window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMetaObject>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSplitter>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTextEdit>
#include <QVBoxLayout>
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

template <class W>
W* named(W* w, const char* name) {
    w->setObjectName(q(name));
    return w;
}

QLabel* text_label(const char* name, const QString& text, const QFont& font,
                   const char* colour = nullptr) {
    auto* l = named(new QLabel(text), name);
    l->setFont(font);
    if (colour != nullptr) {
        ui_style::set_text_colour(l, q(colour));
    }
    return l;
}

// The side pane's text boxes sit 8 pixels in from the sides, 2 below the widget above and 6
// above the next.
QFrame* in_box_frame(QTextEdit* box) {
    auto* frame = new QFrame;
    frame->setObjectName(box->objectName() + QStringLiteral("_frame"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 2, 8, 6);
    layout->addWidget(box);
    return frame;
}

QTextEdit* display_box(const char* name) {
    auto* box = named(new QTextEdit, name);
    box->setReadOnly(true);
    box->setFont(ui_font(text_role::body));
    return box;
}

void hold_width_for(QPushButton* button, const QStringList& texts) {
    const QString shown = button->text();
    int widest = 0;
    for (const QString& t : texts) {
        button->setText(t);
        widest = std::max(widest, button->sizeHint().width());
    }
    button->setText(shown);
    button->setFixedWidth(widest);
}

}  // namespace

QPoint fallback_position(const QRect& screen_area) {
    return {screen_area.left() + std::max(0, (screen_area.width() - FALLBACK_WIDTH) / 2),
            screen_area.top() + std::max(0, (screen_area.height() - FALLBACK_HEIGHT) / 2)};
}

int default_divider_position(int paned_width) {
    return std::max(LEFT_PANE_MIN_WIDTH, paned_width - 300);
}

std::pair<int, int> pane_widths(int panes, int right_chosen, int right_min) {
    const int right = std::max(right_min, std::min(right_chosen, panes - LEFT_PANE_MIN_WIDTH));
    return {panes - right, right};
}

main_window::main_window() {
    setObjectName(QStringLiteral("root"));
    apply_application_icon(this);
}

main_window::~main_window() {
    if (built_) {
        unreadable_files::set_listener({});
    }
    // Before the scan cycle: the keeper hands its last save to the cycle's writer.
    delete volume_profile_;
    volume_profile_ = nullptr;
}

void main_window::build(clock& clk) {
    clock_ = &clk;
    // A file kept aside may be saved from the update thread: the box is shown on this one.
    unreadable_files::set_listener([this](const std::string& message) {
        QMetaObject::invokeMethod(
            this,
            [this, text = QString::fromStdString(message)] {
                message_boxes::warning(this, QStringLiteral("Unreadable File Kept"), text);
            },
            Qt::QueuedConnection);
    });
    highs_.replace(breakout_52week::load_cache());
    engine_ = std::make_unique<scan_engine>(highs_);
    settings_ = user_settings::load(app_paths::settings_file());

    setWindowTitle(QString::fromStdString(MAIN_WINDOW_TITLE));
    maximise();
    build_menus();
    build_keys();
    build_header();
    build_body();
    build_buttons();
    arrange_filters();
    wire_cycle();
    wire_week52_tools();
    // Labels show symbols, error texts and file names from outside; none of it is markup.
    for (QLabel* label : findChildren<QLabel*>()) {
        label->setTextFormat(Qt::PlainText);
    }
    wire_charts();
    wire_alerts();
    apply_choices();
    // Widgets sized before they are first shown do not tell the layouts around them (Qt skips
    // hidden widgets): every layout measures again, so the window's minimum is the one the
    // widgets keep, and a maximised window on a small screen is never held taller than it.
    for (QWidget* w : findChildren<QWidget*>()) {
        w->updateGeometry();
    }
    for (QLayout* l : findChildren<QLayout*>()) {
        l->invalidate();
    }
    if (layout() != nullptr) {
        layout()->activate();
    }
    built_ = true;
}

void main_window::start() {
    tickers_->start();
    my_stocks_->update_my_stocks_panel();
    intelligence_->update_intelligence_bar();
    log_->update_notification_center();
    cycle_->refresh_table();
}

void main_window::maximise() {
    // The normal size first: where nothing carries out the maximised state (an X server without
    // a window manager) the window keeps it.
    resize(FALLBACK_WIDTH, FALLBACK_HEIGHT);
    showMaximized();
    if (!(windowState() & Qt::WindowMaximized)) {
        showNormal();
        resize(FALLBACK_WIDTH, FALLBACK_HEIGHT);
        // Centred on the screen, not left where the welcome screen stood.
        if (const QScreen* s = screen()) {
            move(fallback_position(s->availableGeometry()));
        }
    }
}

void main_window::build_menus() {
    QMenuBar* bar = menuBar();
    // Accelerator texts after a tab are display texts; the keys are bound application-wide.
    auto add = [](QMenu* menu, const char* name, const char* text) {
        QAction* a = menu->addAction(q(text));
        a->setObjectName(q(name));
        return a;
    };
    QMenu* file = named(bar->addMenu(QStringLiteral("File")), "file_menu");
    connect(add(file, "action_refresh_now", "Refresh Now\tF5"), &QAction::triggered, this,
            [this] { cycle_->refresh_table(); });
    connect(add(file, "action_toggle_refresh", "Pause / Resume Live Scanner\tCtrl+P"),
            &QAction::triggered, this, [this] { cycle_->toggle_refresh(); });
    file->addSeparator();
    connect(add(file, "action_exit", "Exit\tAlt+F4"), &QAction::triggered, this,
            &main_window::exit_application);

    // The 52-week tools connect to these entries once they exist (wire_week52_tools).
    QMenu* edit = named(bar->addMenu(QStringLiteral("Edit")), "edit_menu");
    connect(add(edit, "action_preferences", "Preferences...\tCtrl+,"), &QAction::triggered, this,
            &main_window::open_preferences);

    QMenu* tools = named(bar->addMenu(QStringLiteral("Tools")), "tools_menu");
    week52_controls_.update_action = add(tools, "action_update_52week", "Update 52W Database");
    week52_controls_.reload_action = add(tools, "action_reload_52week", "Reload Saved 52W Data");
    week52_controls_.manual_action = add(tools, "action_manual_52week", "Manual 52W Entry");
    tools->addSeparator();
    connect(add(tools, "action_rebuild_volume_profile", "Rebuild volume profile"),
            &QAction::triggered, this, &main_window::open_volume_profile_rebuild);

    QMenu* view = named(bar->addMenu(QStringLiteral("View")), "view_menu");
    connect(add(view, "action_reset_layout", "Reset Default Layout"), &QAction::triggered, this,
            &main_window::reset_default_layout);
    // Checked state is set from the settings file once the log exists (build_body).
    QAction* popups = add(view, "action_breakout_popups", "Breakout Pop-ups");
    popups_action_ = popups;
    popups->setCheckable(true);
    connect(popups, &QAction::toggled, this, &main_window::set_breakout_popups);
    connect(add(view, "action_alerts", "Alerts"), &QAction::triggered, this,
            &main_window::open_alerts);
    connect(add(view, "action_signal_scorecard", "Signal Scorecard"), &QAction::triggered, this,
            [this] { show_scorecard_window(this, *clock_); });
    connect(add(view, "action_sector_map", "Sector Map"), &QAction::triggered, this,
            &main_window::open_sector_map);

    QMenu* help = named(bar->addMenu(QStringLiteral("Help")), "help_menu");
    connect(add(help, "action_about", "About Tickmere"), &QAction::triggered, this,
            [this] { show_about_window(this); });
    connect(add(help, "action_version", "Version Information"), &QAction::triggered, this,
            [this] { show_version_information(this); });
    help->addSeparator();
    connect(add(help, "action_visit_website", "Visit Vantrell Website"), &QAction::triggered, this,
            [] { visit_website(); });
    connect(add(help, "action_contact_support", "Contact Support by Email"), &QAction::triggered,
            this, [] { contact_support(); });
    help->addSeparator();
    connect(add(help, "action_check_updates", "Check for Updates"), &QAction::triggered, this,
            [this] { check_for_updates(this); });
    connect(add(help, "action_support_information", "Support Information"), &QAction::triggered,
            this, [this] { show_contact_support(this); });
}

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

void main_window::build_header() {
    auto* body = named(new QWidget, "root_body");
    auto* body_layout = new QVBoxLayout(body);
    body_layout->setContentsMargins(0, 0, 0, 0);
    body_layout->setSpacing(0);
    setCentralWidget(body);

    auto* top_header = named(new QFrame, "top_header");
    auto* header_layout = new QHBoxLayout(top_header);
    header_layout->setContentsMargins(8, 4, 8, 4);
    body_layout->addWidget(top_header);

    my_stocks_top_holder_ = named(new QFrame, "my_stocks_top_holder");
    auto* holder_layout = new QVBoxLayout(my_stocks_top_holder_);
    holder_layout->setContentsMargins(0, 0, 10, 0);
    holder_layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    // The My Stocks panel gives way first when the window is narrower than the whole header
    // (a set minimum overrides the one its contents ask for), so the window still fits 1400
    // pixels and the buttons on the right stay whole.
    my_stocks_top_holder_->setMinimumWidth(1);
    header_layout->addWidget(my_stocks_top_holder_, 1);

    auto* header_right = named(new QFrame, "header_right");
    auto* right = new QVBoxLayout(header_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    header_layout->addWidget(header_right, 1);

    if (const auto logo =
            load_logo(HEADER_LOGO_MAX_WIDTH, "Dashboard header logo loading error:")) {
        header_logo_image_ = *logo;
        header_logo_ = named(new QLabel, "header_logo");
        header_logo_->setPixmap(header_logo_image_);
    } else {
        header_logo_ = text_label("header_logo", QStringLiteral("Vantrell"),
                                  ui_font(text_role::page_title), palette::brand_blue);
        header_logo_->setContentsMargins(0, 1, 0, 0);
    }
    header_logo_->setCursor(Qt::PointingHandCursor);
    header_logo_->installEventFilter(this);
    right->addWidget(header_logo_, 0, Qt::AlignHCenter);

    right->addWidget(text_label("header_title", QStringLiteral("TICKMERE"),
                                ui_font(text_role::section_title), palette::brand_blue),
                     0, Qt::AlignHCenter);
    right->addWidget(
        text_label("subtitle",
                   q("Professional Market Intelligence for PSX Traders  \u2022  Version ") +
                       q(APP_VERSION),
                   ui_font(text_role::body_strong)),
        0, Qt::AlignHCenter);
    // One line as wide as the header's column, whatever it says: a longer text is cut with "…"
    // (whole in its tool tip) and never widens the column or squeezes My Stocks. Error texts
    // carry addresses the portal chose; they are shown, never read as markup.
    status_label_ = named(new elided_line, "status_label");
    status_label_->setText(QStringLiteral("Connection: Waiting..."));
    status_label_->setFont(ui_font(text_role::control_strong));
    ui_style::set_text_colour(status_label_, q(palette::caption_grey));
    status_label_->setContentsMargins(0, 1, 0, 0);
    status_label_->setAlignment(Qt::AlignCenter);
    // The full update's progress and its Cancel button sit beside the status line while it
    // runs, taking their room from the status line only.
    auto* status_row = named(new QFrame, "status_row");
    status_row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    auto* status_layout = new QHBoxLayout(status_row);
    status_layout->setContentsMargins(0, 0, 0, 0);
    status_layout->setSpacing(8);
    status_layout->addWidget(status_label_, 1);
    auto* progress = named(new QFrame, "update_progress_frame");
    auto* progress_layout = new QHBoxLayout(progress);
    progress_layout->setContentsMargins(0, 0, 0, 0);
    progress_layout->setSpacing(4);
    auto* bar = named(new QProgressBar, "update_progress_bar");
    bar->setFont(ui_font(text_role::body));
    bar->setTextVisible(true);
    bar->setAlignment(Qt::AlignCenter);
    bar->setFixedWidth(260);
    progress_layout->addWidget(bar);
    auto* cancel = named(new QPushButton(QStringLiteral("Cancel")), "update_cancel_button");
    cancel->setFont(ui_font(text_role::body_strong));
    progress_layout->addWidget(cancel);
    progress->hide();
    status_layout->addWidget(progress);
    week52_controls_.progress_frame = progress;
    week52_controls_.progress_bar = bar;
    week52_controls_.cancel_button = cancel;
    right->addWidget(status_row);
    // The line under it is there from the start: the progress, taller than the status text,
    // must not make the header grow when it shows.
    status_row->setMinimumHeight(progress->sizeHint().height());
    context_bar_ = new market_context_bar;
    right->addWidget(context_bar_, 0, Qt::AlignHCenter);

    button_frame_ = named(new QFrame, "button_frame");
    auto* buttons = new QGridLayout(button_frame_);
    buttons->setContentsMargins(0, 2, 0, 2);
    right->addWidget(button_frame_, 0, Qt::AlignHCenter);

    auto* filter_frame = named(new QFrame, "filter_frame");
    auto* filter_grid = new QGridLayout(filter_frame);
    filter_grid->setContentsMargins(0, 1, 0, 2);
    filter_grid->setHorizontalSpacing(5);
    filter_grid->setVerticalSpacing(3);
    search_frame_ = named(new QFrame, "search_frame");
    auto* filters = new QHBoxLayout(search_frame_);
    filters->setContentsMargins(0, 0, 0, 0);
    filters->setSpacing(5);
    filter_grid->addWidget(search_frame_, 0, 0, Qt::AlignHCenter);
    filters->addWidget(text_label("search_label", QStringLiteral("Search Symbol:"),
                                  ui_font(text_role::control_strong)));
    search_entry_ = named(new QLineEdit, "search_entry");
    search_entry_->setFont(ui_font(text_role::control));
    search_entry_->setFixedWidth(QFontMetrics(search_entry_->font()).averageCharWidth() * 15 + 10);
    filters->addWidget(search_entry_);
    filters->addWidget(
        text_label("filter_label", QStringLiteral("Filter:"), ui_font(text_role::control_strong)));
    filter_box_ = named(new QComboBox, "filter_box");
    filter_box_->setEditable(false);
    filter_box_->setMinimumContentsLength(18);
    filter_box_->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    filters->addWidget(filter_box_);
    // On a narrow window the Sector and RVol boxes stand under the search and the filter
    // (arrange_filters).
    narrowing_frame_ = named(new QFrame, "narrowing_frame");
    auto* narrowing = new QHBoxLayout(narrowing_frame_);
    narrowing->setContentsMargins(0, 0, 0, 0);
    narrowing->setSpacing(5);
    // The two name themselves ("All Sectors", "Any RVol"), so the row stays short.
    sector_box_ = named(new QComboBox, "sector_box");
    sector_box_->setFont(ui_font(text_role::control));
    narrowing->addWidget(sector_box_);
    rvol_box_ = named(new QDoubleSpinBox, "rvol_box");
    rvol_box_->setFont(ui_font(text_role::control));
    rvol_box_->setToolTip(
        QStringLiteral("Show symbols trading at least this many times their usual "
                       "volume by this time of day"));
    narrowing->addWidget(rvol_box_);
    filter_grid->addWidget(narrowing_frame_, 0, 1, Qt::AlignHCenter);
    right->addWidget(filter_frame, 0, Qt::AlignHCenter);
}

void main_window::build_body() {
    auto* main_frame = named(new QFrame, "main_frame");
    auto* main_layout = new QHBoxLayout(main_frame);
    main_layout->setContentsMargins(8, 6, 8, 6);
    centralWidget()->layout()->addWidget(main_frame);
    static_cast<QVBoxLayout*>(centralWidget()->layout())->setStretchFactor(main_frame, 1);

    paned_ = named(new QSplitter(Qt::Horizontal), "paned");
    paned_->setHandleWidth(8);
    paned_->setChildrenCollapsible(false);
    paned_->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; border: 1px outset %2; }")
            .arg(q(palette::splitter_handle), q(palette::splitter_edge)));
    main_layout->addWidget(paned_);

    left_frame_ = named(new QFrame, "left_frame");
    left_frame_->setMinimumWidth(LEFT_PANE_SMALLEST_WIDTH);
    auto* left = new QVBoxLayout(left_frame_);
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);

    auto* top_info_frame = named(new QFrame, "top_info_frame");
    auto* info = new QHBoxLayout(top_info_frame);
    // Each ticker's 5-pixel outer margins: 5 at the pane's edges, 10 between the two, outside
    // the labels so a text that runs past its label is cut before the gap.
    info->setContentsMargins(5, 3, 5, 3);
    info->setSpacing(10);
    watchlist_label_ = named(new QLabel, "watchlist_label");
    alert_label_ = named(new QLabel, "alert_label");
    info->addWidget(watchlist_label_, 1);
    info->addWidget(alert_label_, 1);
    left->addWidget(top_info_frame);

    // The counters are filled in by the intelligence panels.
    intelligence_bar_ = named(new QGroupBox, "intelligence_bar");
    intelligence_bar_->setLayout(new QHBoxLayout);
    left->addSpacing(2);
    left->addWidget(intelligence_bar_);
    left->addSpacing(5);

    table_frame_ = named(new QFrame, "table_frame");
    left->addWidget(table_frame_, 1);

    right_frame_ = named(new QFrame, "right_frame");
    ui_style::set_background(right_frame_, q(palette::pane_grey));
    auto* right = new QVBoxLayout(right_frame_);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);

    // The momentum panel and the hidden gems / best opportunity widgets are filled by their
    // panels; here they only take their places.
    auto* momentum_header = named(new QFrame, "momentum_header");
    auto* momentum = new QHBoxLayout(momentum_header);
    momentum->setContentsMargins(8, 7, 8, 3);
    auto* weekly_title = text_label("weekly_title", q("\U0001F4C8 Momentum"),
                                    ui_font(text_role::panel_title), palette::brand_blue);
    auto* momentum_period_box = named(new QComboBox, "momentum_period_box");
    momentum->addWidget(weekly_title);
    momentum->addStretch(1);
    momentum->addWidget(momentum_period_box);
    right->addWidget(momentum_header);
    auto* weekly_box = display_box("weekly_box");
    right->addWidget(in_box_frame(weekly_box), 1);

    right->addSpacing(3);
    right->addWidget(text_label("notification_title", q("\U0001F4E2 Live Notification Center"),
                                ui_font(text_role::panel_title), palette::deep_purple));
    right->addSpacing(3);
    auto* notification_box_frame = named(new QFrame, "notification_box_frame");
    auto* nb = new QVBoxLayout(notification_box_frame);
    nb->setContentsMargins(8, 2, 8, 6);
    notification_box_ = display_box("notification_box");
    nb->addWidget(notification_box_);
    right->addWidget(notification_box_frame, 1);

    intelligence_widgets gems;
    gems.intelligence_bar = intelligence_bar_;
    gems.hidden_title = named(new QLabel, "hidden_title");
    gems.hidden_summary = named(new QLabel, "hidden_summary");
    gems.hidden_list = display_box("hidden_list");
    gems.best_title = named(new QLabel, "best_title");
    gems.best_box = display_box("best_box");
    right->addWidget(gems.hidden_title);
    right->addWidget(gems.hidden_summary);
    right->addWidget(in_box_frame(gems.hidden_list), 1);
    right->addWidget(gems.best_title);
    right->addWidget(in_box_frame(gems.best_box), 1);

    paned_->addWidget(left_frame_);
    paned_->addWidget(right_frame_);
    paned_->setStretchFactor(0, 1);
    paned_->setStretchFactor(1, 0);
    // The panes give way in their order whenever the window's width changes; a drag of the
    // divider is the user's choice for the side pane.
    paned_->installEventFilter(this);
    connect(paned_, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = paned_->sizes();
        if (sizes.size() == 2) {
            right_chosen_ = sizes[1];
        }
    });

    table_ = new market_table(table_frame_, search_entry_, filter_box_, last_scan_, this);
    // The keeper is made with the scan cycle, whose writer it saves on (wire_cycle).
    table_->table_model()->set_rvol([this](const scan_row& row) {
        return volume_profile_ != nullptr ? volume_profile_->rvol(row)
                                          : volume_profile::rvol_reading{};
    });
    table_->add_narrowing(sector_box_, rvol_box_);
    table_->show_optional_columns(settings_.market_columns);
    table_->set_column_order(settings_.market_column_order);
    table_->set_top_list_min_value(settings_.top_list_min_value);
    connect(table_, &market_table::optional_columns_chosen, this, [this] {
        auto values = settings_;
        values.market_columns = table_->shown_optional_columns();
        apply_settings(values);
    });
    connect(table_, &market_table::column_order_changed, this, [this] {
        auto values = settings_;
        values.market_column_order = table_->column_order();
        apply_settings(values);
    });
    tickers_ = new dashboard::tickers(watchlist_label_, alert_label_, this);
    log_ = new notification_log(notification_box_, *clock_, this);
    intelligence_ = new intelligence_panels(gems, last_scan_, *table_, search_entry_, this);
    momentum_ = new momentum_panel({momentum_header, weekly_title, momentum_period_box, weekly_box},
                                   *clock_, app_paths::history_db_file(), this);
    // Reads the My Stocks list; a double-click on the market table adds its selected symbol.
    my_stocks_ = new my_stocks_monitor(my_stocks_top_holder_, last_scan_, highs_, this);
    my_stocks_->connect_main_table(*table_);

    // The side pane's four boxes share its height: each keeps two lines on a short screen and
    // scrolls what it cannot show; a tall screen shares the height out among all four.
    for (QTextEdit* box : {weekly_box, notification_box_, gems.hidden_list, gems.best_box}) {
        ui_style::share_height(box, 2);
    }
    paned_->setSizes({std::max(LEFT_PANE_MIN_WIDTH, width() - RIGHT_PANE_DEFAULT_WIDTH),
                      RIGHT_PANE_DEFAULT_WIDTH});
}

void main_window::build_buttons() {
    struct button_row {
        const char* name;
        const char* text;
        const char* background;
    };
    const button_row rows[] = {
        {"refresh_button", "Refresh Now", palette::button_face},
        {"refresh_toggle_button", "Pause Auto Refresh", palette::button_face},
        {"clear_watchlist_button", "Clear Watchlist", palette::button_face},
        {"update_52week_button", "Update 52W Data", palette::update_face},
        {"manual_52week_button", "Manual 52W Entry", palette::manual_face},
        {"reload_52week_button", "Reload Saved 52W", palette::pane_grey},
    };
    auto* layout = static_cast<QGridLayout*>(button_frame_->layout());
    layout->setHorizontalSpacing(5);
    layout->setVerticalSpacing(3);
    std::array<QPushButton*, std::size(rows)> made{};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const button_row& row = rows[i];
        auto* b = named(new QPushButton(q(row.text)), row.name);
        made[i] = b;
        b->setFont(ui_font(text_role::control_strong));
        b->setStyleSheet(ui_style::button_style(
            q(row.background), QStringLiteral("1px outset %1").arg(q(palette::button_border)),
            u"3px 8px", true));
        buttons_.push_back(b);
    }
    arrange_buttons();
    // The buttons whose text changes keep the width of their longer text, so the row does not
    // shift under the pointer.
    auto [refresh, toggle, clear, update, manual, reload] = made;
    week52_controls_.update_button = update;
    week52_controls_.manual_button = manual;
    week52_controls_.reload_button = reload;
    hold_width_for(toggle, {q("Pause Auto Refresh"), q("Resume Auto Refresh")});
    hold_width_for(update, {q("Update 52W Data"), q("Updating 52W...")});
    cycle_ = new scan_cycle(*engine_, last_scan_, *clock_, status_label_, toggle, this);
    cycle_->set_recorder(std::make_unique<recording::recorder>(app_paths::recordings_folder(),
                                                               settings_.recording_days));
    connect(refresh, &QPushButton::clicked, this, [this] { cycle_->refresh_table(); });
    connect(toggle, &QPushButton::clicked, this, [this] { cycle_->toggle_refresh(); });
    connect(clear, &QPushButton::clicked, this, [this] { tickers_->clear_watchlist(); });
}

void main_window::wire_cycle() {
    volume_profile_ = new volume_profile_keeper(app_paths::history_db_file(),
                                                settings_.rvol_sessions, cycle_->writer(), this);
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
    table_->view()->viewport()->installEventFilter(this);
    connect(cycle_, &scan_cycle::stale_changed, this, [this](bool stale) {
        stale_mark_->setVisible(stale);
        place_stale_mark();
    });
    connect(cycle_, &scan_cycle::scan_finished, this, [this] { place_stale_mark(); });
    cycle_->set_consumer(display_consumer::market_table, [this](const scan_outcome& o) {
        volume_profile_->take_scan(o, cycle_->scan_time());
        table_->display_rows();
        context_bar_->show_scan(o, clock_->now());
        if (sector_map_ != nullptr) {
            sector_map_->show_scan(o);
        }
    });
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

void main_window::wire_week52_tools() {
    const week52_controls& c = week52_controls_;
    QPushButton* update_button = c.update_button;
    QAction* update_action = c.update_action;
    // A child of the window: closing it stops a running update (see ~week52_tools).
    week52_tools_ = new week52_tools(
        this, status_label_, update_button, update_action, highs_, *clock_,
        [this] { cycle_->refresh_table(); }, this);
    auto* tools = week52_tools_;
    tools->set_progress_widgets(c.progress_frame, c.progress_bar, c.cancel_button);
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

void main_window::set_breakout_popups(bool on) {
    if (log_ == nullptr || settings_.breakout_popups == on) {
        return;
    }
    auto values = settings_;
    values.breakout_popups = on;
    apply_settings(values);
}

void main_window::apply_settings(const user_settings::settings& values) {
    if (values == settings_) {
        return;
    }
    settings_ = values;
    apply_choices();
    try {
        // Members of the file this version does not know stay as they are.
        user_settings::save(app_paths::settings_file(), settings_);
    } catch (const std::exception& e) {
        // The choice still holds for this session.
        console_log::write(console_log::topic::settings_save_error,
                           std::string("Settings save error: ") + e.what());
    }
}

void main_window::apply_choices() {
    alerts_->apply(settings_);
    table_->set_top_list_min_value(settings_.top_list_min_value);
    cycle_->set_recording_days(settings_.recording_days);
    // The View menu's entry shows the same choice as the Preferences window.
    const QSignalBlocker quiet(popups_action_);
    popups_action_->setChecked(settings_.breakout_popups);
}

preferences_window* main_window::open_preferences() {
    // One closed a moment ago may not be deleted yet; it shows the choices it was opened with.
    if (preferences_ != nullptr && !preferences_->isVisible()) {
        preferences_->deleteLater();
        preferences_.clear();
    }
    if (preferences_ == nullptr) {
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

sector_map_window* main_window::open_sector_map() {
    if (sector_map_ == nullptr) {
        sector_map_ = new sector_map_window(this);
        connect(sector_map_, &sector_map_window::sector_chosen, this,
                [this](const QString& code) { table_->set_sector(code.toStdString()); });
        sector_map_->show_scan(last_scan_);
    }
    sector_map_->show();
    sector_map_->raise();
    sector_map_->activateWindow();
    return sector_map_;
}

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
    actions.exit = [this] {
        showNormal();
        activateWindow();
        exit_application();
    };
    alerts_ = new alert_center(this, *log_, *clock_, app_paths::alerts_file(), actions, this);
    connect(charts_, &chart_windows::context_menu_opening, this,
            [this](QMenu* menu, const QString& symbol) {
                QString shown = symbol;
                QAction* a = menu->addAction(QStringLiteral("Alert me when ") +
                                             shown.replace(QLatin1Char('&'), QStringLiteral("&&")) +
                                             QStringLiteral("..."));
                a->setObjectName(QStringLiteral("alert_me_action"));
                connect(a, &QAction::triggered, this, [this, symbol] {
                    const scan_row* row =
                        last_scan_.all_market_rows.find(symbol.toUpper().toStdString());
                    open_new_alert(this, *alerts_, symbol, row != nullptr ? row->current : 0.0);
                });
            });
}

void main_window::wire_charts() {
    charts_ = new chart_windows(
        this, *clock_, app_paths::history_db_file(),
        [this](const std::string& symbol) -> std::optional<week52_range> {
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
    connect(cycle_, &scan_cycle::scan_finished, charts_, [this](bool succeeded) {
        if (!succeeded) {
            charts_->scan_failed();
        }
    });
    for (QTableView* view : {table_->view(), my_stocks_->view()}) {
        charts_->attach_table(view, [view](int row) { return symbol_in_row(view, row); });
        charts_->follow_table(view, [view](int row) { return symbol_in_row(view, row); });
    }
}

void main_window::exit_application() {
    if (ending_) {
        return;
    }
    if (message_boxes::ask_yes_no(this, QStringLiteral("Exit Scanner"),
                                  QStringLiteral("Are you sure you want to close Tickmere?"))) {
        end_application();
    }
}

void main_window::end_application() {
    if (ending_) {
        return;
    }
    ending_ = true;
    hide();
    if (cycle_ != nullptr) {
        cycle_->stop();
    }
    if (log_ != nullptr) {
        // Drops the waiting pop-ups: one queued behind the question just answered would open
        // now and hold the window's deletion behind its own wait.
        log_->set_popups_enabled(false);
    }
    // A box that is open holds an event loop of its own, and the window's deletion waits until
    // that loop has ended; a dialog's reject() ends it.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<QDialog*>(top); dialog != nullptr && dialog->isVisible()) {
            dialog->reject();
        }
    }
    deleteLater();
}

void main_window::reset_default_layout() {
    maximise();
    QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    if (layout() != nullptr) {
        layout()->activate();
    }
    const int w = paned_->width();
    if (w > 0) {
        const int x = default_divider_position(w);
        int panes = 0;
        for (int size : paned_->sizes()) {
            panes += size;
        }
        right_chosen_ = std::max(0, panes - x);
        paned_->setSizes({x, right_chosen_});
    }
}

// One row where the header leaves My Stocks its room beside it, two rows of three otherwise.
void main_window::arrange_buttons() {
    int one_row_width = 0;
    for (QPushButton* b : buttons_) {
        one_row_width += std::max(b->minimumWidth(), b->minimumSizeHint().width()) + 5;
    }
    // The header's side margins, the spacing between its halves and My Stocks' own margin.
    const bool one_row = width() - one_row_width - 32 >= MY_STOCKS_HEADER_ROOM;
    if (one_row == buttons_in_one_row_ && !buttons_.empty() &&
        button_frame_->layout()->count() == static_cast<int>(buttons_.size())) {
        return;
    }
    buttons_in_one_row_ = one_row;
    auto* grid = static_cast<QGridLayout*>(button_frame_->layout());
    for (QPushButton* b : buttons_) {
        grid->removeWidget(b);
    }
    const int per_row = one_row ? static_cast<int>(buttons_.size()) : 3;
    for (int i = 0; i < static_cast<int>(buttons_.size()); ++i) {
        grid->addWidget(buttons_[static_cast<std::size_t>(i)], i / per_row, i % per_row);
    }
}

void main_window::fit_panes() {
    const QList<int> sizes = paned_->sizes();
    if (sizes.size() != 2) {
        return;
    }
    const auto [left, right] =
        pane_widths(sizes[0] + sizes[1], right_chosen_, right_frame_->minimumSizeHint().width());
    if (left != sizes[0]) {
        paned_->setSizes({left, right});
    }
}

void main_window::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!buttons_.empty()) {
        arrange_buttons();
    }
    if (narrowing_frame_ != nullptr) {
        arrange_filters();
    }
}

void main_window::arrange_filters() {
    const int one_row_width =
        search_frame_->minimumSizeHint().width() + narrowing_frame_->minimumSizeHint().width() + 5;
    const bool one_row = width() - one_row_width - 32 >= MY_STOCKS_FILTER_ROOM;
    auto* grid = static_cast<QGridLayout*>(narrowing_frame_->parentWidget()->layout());
    const int index = grid->indexOf(narrowing_frame_);
    int row = 0;
    int column = 0;
    int rows = 0;
    int columns = 0;
    grid->getItemPosition(index, &row, &column, &rows, &columns);
    if ((row == 0) == one_row) {
        return;
    }
    grid->removeWidget(narrowing_frame_);
    grid->addWidget(narrowing_frame_, one_row ? 0 : 1, one_row ? 1 : 0, Qt::AlignHCenter);
}

void main_window::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (built_) {
        exit_application();
    } else {
        hide();
        deleteLater();
    }
}

// The mark says how old the rows are; its text follows each failed scan.
void main_window::place_stale_mark() {
    if (!stale_mark_->isVisible()) {
        return;
    }
    const status_facts& f = cycle_->status();
    const auto age =
        f.last_good ? std::chrono::duration_cast<std::chrono::seconds>(clock_->now() - *f.last_good)
                    : std::chrono::seconds(0);
    stale_mark_->setText(QStringLiteral("\u26A0 Stale: data ") + age_text(age) +
                         QStringLiteral(" old"));
    stale_mark_->adjustSize();
    const QWidget* area = stale_mark_->parentWidget();
    stale_mark_->move(std::max(0, area->width() - stale_mark_->width() - 6), 4);
    stale_mark_->raise();
}

bool main_window::eventFilter(QObject* watched, QEvent* event) {
    if (stale_mark_ != nullptr && watched == stale_mark_->parentWidget() &&
        event->type() == QEvent::Resize) {
        place_stale_mark();
    }
    if (watched == paned_ && event->type() == QEvent::Resize) {
        fit_panes();
    }
    if (watched == header_logo_ && event->type() == QEvent::MouseButtonPress &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        show_about_window(this);
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

}  // namespace tickmere::dashboard

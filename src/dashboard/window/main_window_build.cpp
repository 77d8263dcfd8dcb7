/*
 * Builds the main window's visible parts: the header with its logo, status line, buttons and
 * filters, then the body with its two panes. The header must come first, because it creates the
 * central widget that the body is added to and the search, filter and My Stocks widgets that the
 * body's panels are given. The body then makes the market table and the panels, and the button
 * step comes last and creates the scan cycle, which needs the status label and the pause button.
 * Steps hand widgets on through window members, or through two small structs for the side pane.
 * The table, the panels that show scan results and the scan cycle are all given the same
 * last_scan_ object.
 */
#include "dashboard/window/main_window.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSplitter>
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

// The label comes back without a parent; the layout it is added to gives it one. With a null
// colour the label keeps the colour it would have anyway.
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
    // The frame's object name is derived from the box's, so the box must be named before it comes
    // here: "weekly_box" gives "weekly_box_frame".
    auto* frame = new QFrame;
    frame->setObjectName(box->objectName() + QStringLiteral("_frame"));
    auto* layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 2, 8, 6);
    layout->addWidget(box);
    return frame;
}

// Read-only stops typing but not calls from code, so the panels can still fill the box, and the
// user can still select and copy its text.
QTextEdit* display_box(const char* name) {
    auto* box = named(new QTextEdit, name);
    box->setReadOnly(true);
    box->setFont(ui_font(text_role::body));
    return box;
}

// Finds the width by putting each text on the button in turn and asking for its size hint. The
// font and style sheet must already be set, since both change the hint. The texts tried are not
// painted, because control does not return to the event loop before the old one is back. An empty
// list would fix the width at 0.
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

// The calls below run in the order the rows stand from top to bottom in the right half: titles,
// status line, market context, buttons, filters. The button frame gets only its empty grid here.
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
    // Both halves have stretch 1, so they share the header's width evenly until the right half
    // needs more than its share.
    header_layout->addWidget(my_stocks_top_holder_, 1);

    auto* header_right = named(new QFrame, "header_right");
    auto* right = new QVBoxLayout(header_right);
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(0);
    right->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    header_layout->addWidget(header_right, 1);

    add_header_titles(right);
    add_status_row(right);
    context_bar_ = new market_context_bar;
    right->addWidget(context_bar_, 0, Qt::AlignHCenter);

    button_frame_ = named(new QFrame, "button_frame");
    // arrange_buttons, arrange_filters and build_buttons cast layouts back to QGridLayout without
    // a check, so this frame and the filter frame must keep a grid.
    auto* buttons = new QGridLayout(button_frame_);
    buttons->setContentsMargins(0, 2, 0, 2);
    right->addWidget(button_frame_, 0, Qt::AlignHCenter);

    add_filters(right);
}

void main_window::add_header_titles(QVBoxLayout* right) {
    // Without a logo image, a text label takes its place under the same object name and in the
    // same member, so the cursor, the click and the layout below work for either one.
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
    // A QLabel has no clicked signal. The window's eventFilter compares the watched object with
    // header_logo_ and opens the About window on a left press.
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
}

void main_window::add_status_row(QVBoxLayout* right) {
    // One line as wide as the header's column, whatever it says: a longer text is cut with "…"
    // (whole in its tool tip) and never widens the column or squeezes My Stocks. Error texts
    // carry addresses the portal chose; they are shown, never read as markup.
    status_label_ = named(new elided_line, "status_label");
    // This text stands until the scan cycle, which is given the label in build_buttons, has
    // something to report.
    status_label_->setText(QStringLiteral("Connection: Waiting..."));
    status_label_->setFont(ui_font(text_role::control_strong));
    ui_style::set_text_colour(status_label_, q(palette::caption_grey));
    status_label_->setContentsMargins(0, 1, 0, 0);
    status_label_->setAlignment(Qt::AlignCenter);
    // The full update's progress and its Cancel button sit beside the status line while it
    // runs, taking their room from the status line only.
    auto* status_row = named(new QFrame, "status_row");
    // Ignored makes the layout disregard the row's own width hint, so the row takes the column's
    // width instead of setting it. For the same reason it is added below without an alignment,
    // which would shrink it to its hint.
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
    // A fixed width keeps the status text beside the bar from shifting as the bar's own text
    // changes length.
    bar->setFixedWidth(260);
    progress_layout->addWidget(bar);
    auto* cancel = named(new QPushButton(QStringLiteral("Cancel")), "update_cancel_button");
    cancel->setFont(ui_font(text_role::body_strong));
    progress_layout->addWidget(cancel);
    // A hidden widget takes no room in a layout, so the status line has the whole row until an
    // update runs. Hiding it explicitly also keeps it hidden when the window itself is shown.
    progress->hide();
    status_layout->addWidget(progress);
    week52_controls_.progress_frame = progress;
    week52_controls_.progress_bar = bar;
    week52_controls_.cancel_button = cancel;
    right->addWidget(status_row);
    // The line under it is there from the start: the progress, taller than the status text,
    // must not make the header grow when it shows.
    status_row->setMinimumHeight(progress->sizeHint().height());
}

// Needs the central widget from build_header, and clock_ and settings_ from build(). The order
// inside matters too: the panes create the frames and labels, the table is built in one of those
// frames, and the intelligence panels and My Stocks are then given the table by reference.
void main_window::build_body() {
    auto* main_frame = named(new QFrame, "main_frame");
    auto* main_layout = new QHBoxLayout(main_frame);
    main_layout->setContentsMargins(8, 6, 8, 6);
    centralWidget()->layout()->addWidget(main_frame);
    // Stretch factors belong to box layouts, not to QLayout, hence the cast to the type
    // build_header installed. The body is the only row with a stretch, so extra height goes to it
    // and not to the header.
    static_cast<QVBoxLayout*>(centralWidget()->layout())->setStretchFactor(main_frame, 1);

    paned_ = named(new QSplitter(Qt::Horizontal), "paned");
    paned_->setHandleWidth(8);
    // A drag stops at a pane's minimum width instead of folding the pane away to nothing.
    paned_->setChildrenCollapsible(false);
    paned_->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; border: 1px outset %2; }")
            .arg(q(palette::splitter_handle), q(palette::splitter_edge)));
    main_layout->addWidget(paned_);

    build_left_pane();
    // These two structs only carry widget pointers from build_right_pane to the panels made below.
    // The widgets themselves belong to the panes, so the structs may go when this method returns.
    momentum_widgets momentum;
    intelligence_widgets gems;
    build_right_pane(momentum, gems);
    join_panes();
    build_market_table();

    tickers_ = new dashboard::tickers(watchlist_label_, alert_label_, this);
    log_ = new notification_log(notification_box_, *clock_, this);
    intelligence_ = new intelligence_panels(gems, last_scan_, *table_, search_entry_, this);
    momentum_ = new momentum_panel(momentum, *clock_, app_paths::history_db_file(), this);
    // Reads the My Stocks list; a double-click on the market table adds its selected symbol.
    my_stocks_ = new my_stocks_monitor(my_stocks_top_holder_, last_scan_, highs_, this);
    my_stocks_->connect_main_table(*table_);

    // The side pane's four boxes share its height: each keeps two lines on a short screen and
    // scrolls what it cannot show; a tall screen shares the height out among all four.
    for (QTextEdit* box :
         {momentum.weekly_box, notification_box_, gems.hidden_list, gems.best_box}) {
        ui_style::share_height(box, 2);
    }
    // For a window 1400 wide this asks for max(850, 1400 - 280) = 1120 and 280. At 1000 wide it
    // asks for 850 and 280, more than there is, and the splitter scales the two to fit; fit_panes
    // settles the widths at the next resize. setSizes does not emit splitterMoved, so
    // right_chosen_ keeps its default.
    paned_->setSizes({std::max(LEFT_PANE_MIN_WIDTH, width() - RIGHT_PANE_DEFAULT_WIDTH),
                      RIGHT_PANE_DEFAULT_WIDTH});
}

// Stacks the tickers, the counters and the market table. Only the table's frame has a stretch in
// this column, so it takes the spare height.
void main_window::build_left_pane() {
    left_frame_ = named(new QFrame, "left_frame");
    // This is the hard floor for the pane, both for a drag and for the window's own minimum width.
    // The larger LEFT_PANE_MIN_WIDTH is only a preference, applied by pane_widths.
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
}

// Fills both structs for the caller, so every pointer the panels use must be set before this
// returns. build_left_pane must have run first, since the counters' box made there is passed on
// here.
void main_window::build_right_pane(momentum_widgets& momentum_parts, intelligence_widgets& gems) {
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
    // The stretch pushes the title to the left edge and the period box to the right one.
    momentum->addStretch(1);
    momentum->addWidget(momentum_period_box);
    right->addWidget(momentum_header);
    auto* weekly_box = display_box("weekly_box");
    // Each of the four text boxes is added with stretch 1, which is what divides the height evenly
    // among them, while the titles keep their own height.
    right->addWidget(in_box_frame(weekly_box), 1);

    right->addSpacing(3);
    right->addWidget(text_label("notification_title", q("\U0001F4E2 Live Notification Center"),
                                ui_font(text_role::panel_title), palette::deep_purple));
    right->addSpacing(3);
    auto* notification_box_frame = named(new QFrame, "notification_box_frame");
    auto* nb = new QVBoxLayout(notification_box_frame);
    // These are the margins in_box_frame uses, repeated by hand; change both together or this box
    // will no longer line up with the other three.
    nb->setContentsMargins(8, 2, 8, 6);
    notification_box_ = display_box("notification_box");
    nb->addWidget(notification_box_);
    right->addWidget(notification_box_frame, 1);

    // The counters stand in the left pane but are filled by the same panels as the gems, so their
    // box travels in the same struct.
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
    // The values are matched by position, so their order here must follow the order the struct
    // declares.
    momentum_parts = {momentum_header, weekly_title, momentum_period_box, weekly_box};
}

// The order of adding fixes the indexes: 0 is the left pane and 1 the side pane. fit_panes,
// reset_default_layout and the handler below rely on that.
void main_window::join_panes() {
    paned_->addWidget(left_frame_);
    paned_->addWidget(right_frame_);
    // With stretch 1 against 0, a change in the window's width goes to the left pane first and the
    // side pane keeps its width.
    paned_->setStretchFactor(0, 1);
    paned_->setStretchFactor(1, 0);
    // The panes give way in their order whenever the window's width changes; a drag of the
    // divider is the user's choice for the side pane.
    paned_->installEventFilter(this);
    connect(paned_, &QSplitter::splitterMoved, this, [this] {
        const QList<int> sizes = paned_->sizes();
        if (sizes.size() == 2) {
            // Only a drag gets here, because setSizes emits no splitterMoved; a width that
            // fit_panes forces is therefore not taken for a choice. With 400 chosen and 1100
            // pixels for both panes, the side pane is cut to 1100 - 850 = 250 if its minimum
            // allows, but 400 stays remembered and comes back once the panes have 1250.
            right_chosen_ = sizes[1];
        }
    });
}

// Uses the search, filter, Sector and RVol boxes from the header and the table frame from the left
// pane, so both must exist by now.
void main_window::build_market_table() {
    table_ = new market_table(table_frame_, search_entry_, filter_box_, last_scan_, this);
    // The keeper is made with the scan cycle, whose writer it saves on (wire_cycle).
    table_->table_model()->set_rvol([this](const scan_row& row) {
        // The lambda looks at the member on each call instead of keeping the pointer. Rows asked
        // for before the keeper exists, or after the destructor has deleted it and set the member
        // to null, get an empty reading.
        return volume_profile_ != nullptr ? volume_profile_->rvol(row)
                                          : volume_profile::rvol_reading{};
    });
    table_->add_narrowing(sector_box_, rvol_box_);
    // The saved columns and their order are put in before the handlers below are connected. A
    // signal sent while restoring them would otherwise reach apply_settings, which uses cycle_,
    // and that is not created until build_buttons.
    table_->show_optional_columns(settings_.market_columns);
    table_->set_column_order(settings_.market_column_order);
    table_->set_top_list_min_value(settings_.top_list_min_value);
    connect(table_, &market_table::optional_columns_chosen, this, [this] {
        // Change a copy, not settings_ itself: apply_settings compares the two and returns early
        // when they are equal, so an edit made in place would not be saved.
        auto values = settings_;
        values.market_columns = table_->shown_optional_columns();
        apply_settings(values);
    });
    connect(table_, &market_table::column_order_changed, this, [this] {
        auto values = settings_;
        values.market_column_order = table_->column_order();
        apply_settings(values);
    });
}

// The grid has two places for the narrowing frame: row 0, column 1 beside the search, or row 1,
// column 0 under it. arrange_filters moves it between them and reads the current row from the
// grid, so no separate flag is kept.
void main_window::add_filters(QVBoxLayout* right) {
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
    // Room for about 15 average characters plus 10 pixels for the edges; an average of 7 pixels
    // gives 7 * 15 + 10 = 115. The font must be set first, because the width is measured from it.
    search_entry_->setFixedWidth(QFontMetrics(search_entry_->font()).averageCharWidth() * 15 + 10);
    filters->addWidget(search_entry_);
    filters->addWidget(
        text_label("filter_label", QStringLiteral("Filter:"), ui_font(text_role::control_strong)));
    filter_box_ = named(new QComboBox, "filter_box");
    filter_box_->setEditable(false);
    // Together with the policy on the next line, this sizes the box for 18 characters whatever its
    // entries are, so filling it later or adding a longer entry does not widen the row.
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
    // The frame starts in the first row. build() calls arrange_filters after the buttons are made,
    // and each resize calls it again, to move the frame down when the window is too narrow.
    filter_grid->addWidget(narrowing_frame_, 0, 1, Qt::AlignHCenter);
    right->addWidget(filter_frame, 0, Qt::AlignHCenter);
}

// Makes the buttons from a table, lays them out, then creates the scan cycle, which has to wait
// for the pause button.
void main_window::build_buttons() {
    struct button_row {
        const char* name;
        const char* text;
        const char* background;
    };
    // The order here is the order on screen and also the order of the names that unpack the array
    // below. The compiler checks that the number of names matches but not their order, so a row
    // moved here must be moved there as well.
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
        // A filled buttons_ also tells resizeEvent that there is something to arrange; until then
        // it leaves the button grid alone.
        buttons_.push_back(b);
    }
    // The first call always places the buttons, because the grid is still empty and its count
    // differs from buttons_.size(). In rows of three, the button at index 4 goes to row 4 / 3 = 1,
    // column 4 % 3 = 1; in a single row of six it goes to row 0, column 4.
    arrange_buttons();
    // The buttons whose text changes keep the width of their longer text, so the row does not
    // shift under the pointer.
    auto [refresh, toggle, clear, update, manual, reload] = made;
    week52_controls_.update_button = update;
    week52_controls_.manual_button = manual;
    week52_controls_.reload_button = reload;
    // The lists must name every caption the button can show. The width is fixed, so a longer
    // caption missing from its list would be cut off.
    hold_width_for(toggle, {q("Pause Auto Refresh"), q("Resume Auto Refresh")});
    hold_width_for(update, {q("Update 52W Data"), q("Updating 52W...")});
    cycle_ = new scan_cycle(*engine_, last_scan_, *clock_, status_label_, toggle, this);
    // The number of days comes from the settings as loaded; a later change reaches the cycle
    // through set_recording_days in apply_choices.
    cycle_->set_recorder(std::make_unique<recording::recorder>(app_paths::recordings_folder(),
                                                               settings_.recording_days));
    // The handlers go through the window's members at the time of the click. With the window as
    // context object, the connections end when it is destroyed.
    connect(refresh, &QPushButton::clicked, this, [this] { cycle_->refresh_table(); });
    connect(toggle, &QPushButton::clicked, this, [this] { cycle_->toggle_refresh(); });
    connect(clear, &QPushButton::clicked, this, [this] { tickers_->clear_watchlist(); });
}

}  // namespace tickmere::dashboard

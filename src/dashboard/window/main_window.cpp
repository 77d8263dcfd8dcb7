#include "dashboard/window/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSignalBlocker>
#include <QSplitter>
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

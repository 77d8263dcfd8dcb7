/*
 * Turns a scan's outcome into log entries, a pop-up, tray notifications and a beep, and keeps the
 * trader's own alerts in step with their file. A scan passes through in two calls: take_scan
 * decides what is new, writes the log and parks the result in pending_ and fired_; announce then
 * empties both and shows them. The settings stored by apply steer both calls, and apply is also
 * what creates or removes the tray icon. Each edit of the alert list is saved first and then
 * signalled with alerts_changed.
 */
#include "dashboard/panels/alert_center.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPainter>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QWidget>
#include <algorithm>
#include <utility>

#include "dashboard/panels/notification_log.h"
#include "dashboard/window/resources.h"
#include "dashboard/window/ui_style.h"
#include "engine/notifications.h"

namespace tickmere::dashboard {

// alerts_ is loaded through the member because the parameter has been moved from by then. This
// relies on alerts_file_ being declared before alerts_ in the class, since members are initialised
// in declaration order. There is no tray icon until apply runs.
alert_center::alert_center(QWidget* window, notification_log& log, clock& clk,
                           std::filesystem::path alerts_file, tray_actions actions, QObject* parent)
    : QObject(parent),
      window_(window),
      log_(log),
      clock_(clk),
      alerts_file_(std::move(alerts_file)),
      actions_(std::move(actions)),
      alerts_(user_alerts::load(alerts_file_)) {}

// Can be called again whenever settings change: set_tray keeps an icon that is already there, and
// the limits for breakouts are read from settings_ at the next take_scan.
void alert_center::apply(const user_settings::settings& s) {
    settings_ = s;
    log_.set_popups_enabled(s.breakout_popups);
    set_tray(s.tray_notifications);
}

namespace {

// Without the icon file (it is optional) the tray still needs something to click: a "T" in the
// brand's blue.
QIcon drawn_icon() {
    QPixmap pixmap(32, 32);
    // A new pixmap starts with undefined pixels, so it is cleared first; the corners around the
    // circle stay transparent.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(ui_style::colour(QString::fromUtf8(ui_style::palette::brand_blue)));
    p.setPen(Qt::NoPen);
    p.drawEllipse(1, 1, 30, 30);
    p.setPen(Qt::white);
    p.setFont(ui_style::ui_font(ui_style::text_role::section_title));
    p.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("T"));
    return QIcon(pixmap);
}

}  // namespace

void alert_center::set_tray(bool on) {
    // Where the desktop has no tray there is nothing to show and nothing to say about it.
    if (!on || !QSystemTrayIcon::isSystemTrayAvailable()) {
        // Deleting the icon resets the QPointer, so tray() returns null and a later switch-on
        // builds a new one. With no icon this deletes null, which does nothing.
        delete tray_.data();
        return;
    }
    if (tray_ != nullptr) {
        return;
    }
    QIcon icon = window_->windowIcon();
    if (icon.availableSizes().isEmpty()) {
        icon = drawn_icon();
    }
    tray_ = new QSystemTrayIcon(icon, this);
    tray_->setObjectName(QStringLiteral("alert_tray"));
    tray_->setToolTip(window_->windowTitle());
    auto* menu = new QMenu(window_);
    menu->setObjectName(QStringLiteral("tray_menu"));
    // setContextMenu takes no ownership and the menu's parent is the window, so without this every
    // switch off and on would leave one more menu alive until the window goes.
    connect(tray_, &QObject::destroyed, menu, &QObject::deleteLater);
    QAction* show = menu->addAction(QStringLiteral("Show"));
    show->setObjectName(QStringLiteral("tray_show"));
    connect(show, &QAction::triggered, this, [this] {
        window_->showNormal();
        window_->raise();
        window_->activateWindow();
    });
    pause_action_ = menu->addAction(QStringLiteral("Pause"));
    pause_action_->setObjectName(QStringLiteral("tray_pause"));
    connect(pause_action_, &QAction::triggered, this, [this] {
        if (actions_.toggle_refresh) {
            actions_.toggle_refresh();
        }
    });
    // The entry says what a click does now.
    connect(menu, &QMenu::aboutToShow, this, [this] {
        // Without an auto_refresh callback scanning counts as running and the entry reads "Pause".
        // Asking on each opening keeps the text right when scanning was switched outside this
        // menu.
        const bool running = !actions_.auto_refresh || actions_.auto_refresh();
        pause_action_->setText(running ? QStringLiteral("Pause") : QStringLiteral("Resume"));
    });
    menu->addSeparator();
    QAction* exit = menu->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("tray_exit"));
    connect(exit, &QAction::triggered, this, [this] {
        if (actions_.exit) {
            actions_.exit();
        }
    });
    tray_->setContextMenu(menu);
    connect(tray_, &QSystemTrayIcon::activated, this, [show](QSystemTrayIcon::ActivationReason r) {
        if (r == QSystemTrayIcon::Trigger || r == QSystemTrayIcon::DoubleClick) {
            show->trigger();
        }
    });
    tray_->show();
}

// Hidden or minimised decides first, so a minimised main window is away even while a chart of ours
// is active.
bool alert_center::window_away() const {
    // Any window of ours in front (the breakout box, a chart) counts as looking.
    return !window_->isVisible() || window_->isMinimized() ||
           QApplication::activeWindow() == nullptr;
}

void alert_center::take_scan(const scan_outcome& outcome) {
    const breakout_alerts::rules rules{std::chrono::minutes(settings_.breakout_cooldown_minutes),
                                       settings_.breakout_rearm_percent, settings_.min_value_traded,
                                       settings_.store_change_summary};
    // Replaces what the previous scan left: results that announce has not taken by now are
    // dropped, not added up.
    pending_ = announcer_.take(outcome.new_breakouts, clock_.steady_now(), rules);
    if (!pending_.summary.empty()) {
        log_.add_notification(breakout_alerts::store_change_log_text(pending_));
    }
    bool changed = false;
    fired_.clear();
    for (auto& f : user_alerts::check(alerts_, outcome.all_market_rows, changed)) {
        // The log reads the message before the next line moves it into fired_; the other way round
        // it would get a moved-from string.
        log_.add_notification(f.message);
        fired_.push_back(std::move(f.message));
    }
    if (changed) {
        save_alerts();
        emit alerts_changed();
    }
}

void alert_center::announce() {
    // Both results are taken out at once, so a second call without a scan in between finds them
    // empty and shows nothing twice.
    const auto announced = std::exchange(pending_, {});
    const auto fired = std::exchange(fired_, {});
    if (announced.empty() && fired.empty()) {
        return;
    }
    log_.show_announcement(announced);
    if (window_away()) {
        if (!announced.empty()) {
            std::vector<std::string> lines;
            if (!announced.summary.empty()) {
                lines.push_back(announced.summary);
            }
            for (const auto& e : announced.lines) {
                lines.push_back(notifications::breakout_line(e));
            }
            QString text;
            // At most three lines go into the tray text. A summary and four breakouts make five
            // lines: the summary and two breakouts are shown, followed by "And 2 more".
            for (std::size_t i = 0; i < lines.size() && i < 3; ++i) {
                text +=
                    (i > 0 ? QStringLiteral("\n") : QString()) + QString::fromStdString(lines[i]);
            }
            if (lines.size() > 3) {
                text += QStringLiteral("\nAnd %1 more").arg(lines.size() - 3);
            }
            notify(QString::fromUtf8(notifications::POPUP_TITLE), text);
        }
        for (const auto& message : fired) {
            notify(QStringLiteral("Tickmere Alert"), QString::fromStdString(message));
        }
    }
    // One beep for each call, however many alerts there are, and also when the window is in front.
    if (settings_.alert_sound) {
        // The platform's own alert sound, queued by the window system: it never waits here.
        QApplication::beep();
        ++sounds_played_;
    }
}

void alert_center::notify(const QString& title, const QString& text) {
    // Without a visible icon the message is dropped, and neither the last text nor the counter
    // changes.
    if (tray_ == nullptr || !tray_->isVisible()) {
        return;
    }
    tray_->showMessage(title, text, QSystemTrayIcon::Information, 10000);
    last_notification_ = title + QStringLiteral("\n") + text;
    ++notifications_sent_;
}

// A full list ignores the new alert without saving or signalling.
void alert_center::add_alert(const user_alerts::alert& a) {
    if (alerts_.size() >= user_alerts::MAX_ALERTS) {
        return;
    }
    alerts_.push_back(a);
    save_alerts();
    emit alerts_changed();
}

// An index past the end, such as one from before a removal, changes nothing.
void alert_center::replace_alert(std::size_t i, const user_alerts::alert& a) {
    if (i >= alerts_.size()) {
        return;
    }
    alerts_[i] = a;
    save_alerts();
    emit alerts_changed();
}

void alert_center::remove_alert(std::size_t i) {
    if (i >= alerts_.size()) {
        return;
    }
    alerts_.erase(alerts_.begin() + static_cast<std::ptrdiff_t>(i));
    save_alerts();
    emit alerts_changed();
}

void alert_center::save_alerts() {
    user_alerts::save(alerts_file_, alerts_);
}

}  // namespace tickmere::dashboard

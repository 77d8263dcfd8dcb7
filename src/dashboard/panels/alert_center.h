#pragma once
// Where a scan's alerts reach the trader: the breakout announcements (through the rules of
// engine/breakout_alerts), the trader's own alerts (engine/user_alerts, kept in
// config/alerts.json), the tray icon with its notifications while the window is not in front,
// and the optional sound.
#include <QObject>
#include <QPointer>
#include <QString>
#include <filesystem>
#include <functional>
#include <vector>

#include "core/clock.h"
#include "core/user_settings.h"
#include "engine/breakout_alerts.h"
#include "engine/user_alerts.h"

class QAction;
#include <QSystemTrayIcon>
class QWidget;

namespace tickmere::dashboard {

class notification_log;

class alert_center : public QObject {
    Q_OBJECT
  public:
    struct tray_actions {
        std::function<void()> toggle_refresh;
        std::function<bool()> auto_refresh;  // whether scanning runs (Pause) or not (Resume)
        std::function<void()> exit;
    };

    // window is the one the tray shows and whose activity decides whether notifications go to
    // the tray. Reads the alerts file.
    alert_center(QWidget* window, notification_log& log, clock& clk,
                 std::filesystem::path alerts_file, tray_actions actions,
                 QObject* parent = nullptr);

    void apply(const user_settings::settings& s);

    // The notification log's turn of a scan, before the log is redrawn: which breakouts are
    // announced, the store-change summary's log entry, and the trader's alerts that fire.
    void take_scan(const scan_outcome& outcome);
    // The pop-up's turn: the box, the tray notification and the sound for what take_scan found.
    void announce();

    const std::vector<user_alerts::alert>& alerts() const { return alerts_; }
    void add_alert(const user_alerts::alert& a);
    void replace_alert(std::size_t i, const user_alerts::alert& a);
    void remove_alert(std::size_t i);

    // Null where the desktop has no tray or tray notifications are off.
    QSystemTrayIcon* tray() const { return tray_; }
    // Whether the trader is looking elsewhere: the window minimised or hidden, or no window of
    // the application active.
    bool window_away() const;
    // The last tray notification's title and text (for tests; the tray keeps no record).
    const QString& last_notification() const { return last_notification_; }
    int notifications_sent() const { return notifications_sent_; }
    int sounds_played() const { return sounds_played_; }

  signals:
    void alerts_changed();

  private:
    void set_tray(bool on);
    void notify(const QString& title, const QString& text);
    void save_alerts();

    QWidget* window_;
    notification_log& log_;
    clock& clock_;
    std::filesystem::path alerts_file_;
    tray_actions actions_;
    user_settings::settings settings_;
    breakout_alerts::announcer announcer_;
    breakout_alerts::announcement pending_;
    std::vector<std::string> fired_;  // the trader's alerts that fired in this scan
    std::vector<user_alerts::alert> alerts_;
    QPointer<QSystemTrayIcon> tray_;
    QAction* pause_action_ = nullptr;
    QString last_notification_;
    int notifications_sent_ = 0;
    int sounds_played_ = 0;
};

}  // namespace tickmere::dashboard

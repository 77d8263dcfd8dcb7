#pragma once
// The live notification log box and the combined breakout pop-up.
#include <QObject>
#include <QPointer>
#include <QString>

#include <deque>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "engine/breakout_alerts.h"
#include "engine/notifications.h"
#include "engine/scan_row.h"

#include <QMessageBox>
class QTextEdit;
class QWidget;

namespace tickmere::dashboard {

class notification_log : public QObject {
    Q_OBJECT
  public:
    // Gives the box its look (Arial 9, black on white, word wrap, 7 lines high, read-only).
    // parent also owns the pop-up.
    notification_log(QTextEdit* notification_box, clock& clk, QWidget* parent = nullptr);

    // Adds one message with the clock's time; blank messages and repeats of the newest entry
    // are dropped.
    void add_notification(std::string_view message);
    // Rewrites the box from the log. The newest entries are written at once and the rest is
    // appended over the next turns of the event loop, a few entries a turn: laying out a full
    // box of 100 entries (their emoji above all) held the window for 6 to 25 ms in one piece,
    // while text added at the end lays out only itself. The lines in view are the same.
    void update_notification_center();
    // Whether part of the log is still to be appended to the box.
    bool writing() const { return !pending_.empty(); }
    // One information box for the breakouts announced, which never holds the caller (nor the
    // scan cycle): it is shown and left open. While it is open, later breakouts are written into
    // it (one line per symbol, the newest first), never into a second box; dismissing it empties
    // its list. With pop-ups turned off nothing is shown; while a modal window of the
    // application is open, a box not yet shown waits, and shows everything when that closes.
    void show_breakout_popup(const std::vector<breakout_event>& new_breakouts);
    void show_announcement(const breakout_alerts::announcement& a);

    void set_popups_enabled(bool on);
    bool popups_enabled() const { return popups_enabled_; }
    // Whether breakouts wait for a modal window to close before their box shows.
    bool popup_waiting() const { return !list_.empty() && popup_ == nullptr; }
    // The open pop-up, or null.
    QMessageBox* popup() const { return popup_; }

    const notifications::notification_history& history() const { return history_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void wait_for(QWidget* modal);
    void show_waiting();
    void append_pending(unsigned generation);

    QTextEdit* box_;
    clock& clock_;
    QWidget* popup_parent_;
    notifications::notification_history history_;
    // The rest of the last rewrite, in the order it is appended; a new rewrite drops it.
    std::deque<QString> pending_;
    unsigned generation_ = 0;
    bool popups_enabled_ = true;
    breakout_alerts::popup_list list_;
    QPointer<QMessageBox> popup_;
    QPointer<QWidget> blocking_;
};

}  // namespace tickmere::dashboard

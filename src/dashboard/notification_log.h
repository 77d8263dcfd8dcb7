#pragma once
// The live notification log box and the combined breakout pop-up.
#include <QObject>

#include <string_view>
#include <vector>

#include "core/clock.h"
#include "engine/notifications.h"
#include "engine/scan_row.h"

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
    // Rewrites the box whole from the log.
    void update_notification_center();
    // One modal information box for all of a scan's breakouts; nothing for an empty list.
    // Returns when the box has been dismissed.
    void show_breakout_popup(const std::vector<breakout_event>& new_breakouts);

    const notifications::notification_history& history() const { return history_; }

  private:
    QTextEdit* box_;
    clock& clock_;
    QWidget* popup_parent_;
    notifications::notification_history history_;
};

}  // namespace tickmere::dashboard

#pragma once
// The live notification log box and the combined breakout pop-up.
#include <QObject>
#include <QPointer>

#include <deque>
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
    // Brings the box up to the log: its text is always the log's render(). Only the entries
    // added since the last call are written (at the top) and those that fell off the end are
    // cut, since rewriting a full box of 100 entries held the window for 6 to 25 ms a scan.
    void update_notification_center();
    // One modal information box for all of a scan's breakouts; nothing for an empty list.
    // Returns when the box has been dismissed. With pop-ups turned off nothing is shown; while
    // another modal window of the application is open the breakouts wait, and one box shows all
    // of them when that window closes.
    void show_breakout_popup(const std::vector<breakout_event>& new_breakouts);

    void set_popups_enabled(bool on);
    bool popups_enabled() const { return popups_enabled_; }
    // Breakouts waiting for a modal window to close.
    const std::vector<breakout_event>& waiting_breakouts() const { return waiting_; }

    const notifications::notification_history& history() const { return history_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void wait_for(QWidget* modal);
    void show_waiting();
    void rewrite_box();
    // Writes the newest added entries at the top and cuts what the log dropped at the bottom.
    void replace_ends(std::size_t added);

    QTextEdit* box_;
    clock& clock_;
    QWidget* popup_parent_;
    notifications::notification_history history_;
    // What the box holds: the length (UTF-16) of each entry's text, newest first, and how many
    // entries the log gained since; empty lengths mean the box holds the empty-log text.
    std::deque<int> shown_lengths_;
    std::size_t added_since_shown_ = 0;
    bool popups_enabled_ = true;
    std::vector<breakout_event> waiting_;
    QPointer<QWidget> blocking_;
};

}  // namespace tickmere::dashboard

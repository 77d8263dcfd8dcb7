#pragma once
// The watchlist ticker (left, green) and the alerts ticker (right, blue): one step every
// 300 ms on a re-arming single-shot timer, both moved by one shared counter.
#include <QObject>
#include <QTimer>

#include "engine/notifications.h"
#include "engine/scan_row.h"

class QLabel;

namespace tickmere::dashboard {

class tickers : public QObject {
    Q_OBJECT
  public:
    // Gives both labels their look (Arial 11 bold, green / blue, left / right aligned) and
    // their initial texts.
    tickers(QLabel* watchlist_label, QLabel* alert_label, QObject* parent = nullptr);

    // The first step now; from then on a step every 300 ms for the life of this object.
    void start();
    // One ticker step (also what the timer runs).
    void update_ticker();
    // End of a successful scan: watch symbols join the watchlist, then both texts are composed.
    // The labels take them on the next step.
    void take_scan(const scan_outcome& outcome);
    // Empties the watchlist and shows "Watchlist: Waiting..." at once.
    void clear_watchlist();

    const notifications::ticker_state& state() const { return state_; }
    const QTimer& timer() const { return timer_; }

  private:
    QLabel* watchlist_label_;
    QLabel* alert_label_;
    notifications::ticker_state state_;
    QTimer timer_;
};

}  // namespace tickmere::dashboard

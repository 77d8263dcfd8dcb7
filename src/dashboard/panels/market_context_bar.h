#pragma once
// One line under the status line: the whole page's breadth (advancers, decliners, unchanged),
// its value-weighted change, a small line of the advance-decline difference through the day,
// and the day's totals (symbols listed, shares and rupees traded). Its own widget, so the
// header's layout takes it as one piece.
#include <QWidget>

#include <vector>

#include "core/clock.h"
#include "engine/market_breadth.h"
#include "engine/scan_row.h"
#include "engine/session_time.h"

class QLabel;

namespace tickmere::dashboard {

// The advance-decline difference through the day, drawn as a line around a zero line.
class breadth_line : public QWidget {
    Q_OBJECT
  public:
    explicit breadth_line(QWidget* parent = nullptr);
    void set_points(std::vector<int> points);
    const std::vector<int>& points() const { return points_; }
    QSize sizeHint() const override { return {120, 18}; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<int> points_;
};

class market_context_bar : public QWidget {
    Q_OBJECT
  public:
    explicit market_context_bar(QWidget* parent = nullptr);

    // Each successful scan; a new day starts the line afresh.
    void show_scan(const scan_outcome& scan, time_point now);
    const market_breadth::breadth& last() const { return last_; }
    QString breadth_text() const;
    QString totals_text() const;

  private:
    QLabel* breadth_;
    breadth_line* line_;
    QLabel* totals_;
    session_time::local_clock local_;
    int day_ = 0;
    std::vector<int> points_;
    market_breadth::breadth last_;
};

}  // namespace tickmere::dashboard

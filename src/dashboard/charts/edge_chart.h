#pragma once
// The scorecard's small chart: each event's edge over the Top 100 (share of rises, in points)
// at each horizon, one line per event, zero marked.
#include <QWidget>
#include <optional>
#include <vector>

#include "scorecard/scorecard.h"

namespace tickmere::dashboard {

class edge_chart : public QWidget {
    Q_OBJECT
  public:
    explicit edge_chart(QWidget* parent = nullptr);
    void show_result(const scorecard::result& r);
    void clear();
    // Per event kind, per horizon; empty where there is no figure.
    const std::vector<std::vector<std::optional<double>>>& points() const { return points_; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::vector<std::vector<std::optional<double>>> points_;
};

}  // namespace tickmere::dashboard

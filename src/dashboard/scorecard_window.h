#pragma once
// View > "Signal Scorecard": the scorecard of today's recording so far, of the last 5 or 20
// recorded sessions or of a chosen past day, computed off the window's thread (the pages parsed
// on every core) while a progress bar runs, so the window keeps scanning; it can be cancelled.
#include <QDialog>
#include <atomic>
#include <filesystem>
#include <memory>
#include <thread>
#include <vector>

#include "core/clock.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tickmere::dashboard {

class edge_chart;
struct scorecard_shown;

inline constexpr const char* SCORECARD_TITLE = "Signal Scorecard";

class scorecard_window : public QDialog {
    Q_OBJECT
  public:
    // Lists today (marked), the last 5 and 20 sessions and each day in recordings, and scores
    // the first at once.
    scorecard_window(std::filesystem::path recordings, clock& clk, QWidget* parent = nullptr);
    ~scorecard_window() override;

    // Scores the range chosen in the list, cancelling a computation still running.
    void compute();
    // Stops the computation running, if any; the figures shown stay cleared.
    void cancel();
    bool computing() const { return running_job_ != 0; }

  signals:
    // After a computation's result (or its failure) is shown.
    void computed();

  private:
    struct job {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> cancel;
        int id = 0;
    };
    void finish(int id);
    void show_result(const scorecard_shown& shown);
    void fill_days();

    std::filesystem::path recordings_;
    clock& clock_;
    QComboBox* day_box_ = nullptr;
    QPushButton* compute_button_ = nullptr;
    QPushButton* cancel_button_ = nullptr;
    QTableWidget* days_table_ = nullptr;
    edge_chart* chart_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
    std::vector<job> jobs_;
    int next_job_ = 1;
    int running_job_ = 0;
};

// Opens the window over root, or raises it when it is open already.
scorecard_window* show_scorecard_window(QWidget* root, clock& clk);

}  // namespace tickmere::dashboard

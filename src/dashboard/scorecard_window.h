#pragma once
// View > "Signal Scorecard": the scorecard of today's recording so far or of a chosen past day,
// computed off the window's thread while a progress bar runs, so the window keeps scanning.
#include <QDialog>
#include <filesystem>

#include "core/clock.h"
#include "dashboard/job_thread.h"

class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace tickmere::dashboard {

inline constexpr const char* SCORECARD_TITLE = "Signal Scorecard";

class scorecard_window : public QDialog {
    Q_OBJECT
  public:
    // Lists the days in recordings (today's first, marked) and scores the first at once.
    scorecard_window(std::filesystem::path recordings, clock& clk, QWidget* parent = nullptr);

    // Scores the day chosen in the list, cancelling a computation still running.
    void compute();
    bool computing() const { return computing_; }

  signals:
    // After a computation's result (or its failure) is shown.
    void computed();

  private:
    void fill_days();

    std::filesystem::path recordings_;
    clock& clock_;
    QComboBox* day_box_ = nullptr;
    QPushButton* compute_button_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* summary_ = nullptr;
    QTableWidget* table_ = nullptr;
    bool computing_ = false;
    // Last: a computation still running when the window goes is cancelled and joined first.
    job_thread jobs_{job_thread::at_exit::cancel};
};

// Opens the window over root, or raises it when it is open already.
scorecard_window* show_scorecard_window(QWidget* root, clock& clk);

}  // namespace tickmere::dashboard

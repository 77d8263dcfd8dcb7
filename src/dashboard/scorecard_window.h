#pragma once
// View > "Signal Scorecard": the scorecard of today's recording so far or of a chosen past day,
// computed on a thread of its own while a progress bar runs, so the window keeps scanning.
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

inline constexpr const char* SCORECARD_TITLE = "Signal Scorecard";

class scorecard_window : public QDialog {
    Q_OBJECT
  public:
    // Lists the days in recordings (today's first, marked) and scores the first at once.
    scorecard_window(std::filesystem::path recordings, clock& clk, QWidget* parent = nullptr);
    ~scorecard_window() override;

    // Scores the day chosen in the list, cancelling a computation still running.
    void compute();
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
    void fill_days();

    std::filesystem::path recordings_;
    clock& clock_;
    QComboBox* day_box_ = nullptr;
    QPushButton* compute_button_ = nullptr;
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

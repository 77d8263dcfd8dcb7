#pragma once
// View > "Signal Scorecard": the scorecard of today's recording so far, of the last 5 or 20
// recorded sessions or of a chosen past day, computed off the window's thread (the pages parsed
// on every core) while a progress bar runs, so the window keeps scanning; it can be cancelled.
#include <QDialog>
#include <filesystem>
#include <optional>

#include "core/clock.h"
#include "dashboard/scan/job_thread.h"

class QComboBox;
class QHBoxLayout;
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
    bool computing() const { return running_.has_value(); }

  signals:
    // After a computation's result (or its failure) is shown.
    void computed();

  private:
    // The row of the day box, the buttons and the progress bar.
    QHBoxLayout* build_controls();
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
    // The computation shown when it ends; none when nothing runs.
    std::optional<cancel_token> running_;
    // Last: it goes first, cancelling and joining what runs before the widgets go.
    job_thread scoring_{job_thread::at_exit::cancel};
};

// Opens the window over root, or raises it when it is open already.
scorecard_window* show_scorecard_window(QWidget* root, clock& clk);

}  // namespace tickmere::dashboard

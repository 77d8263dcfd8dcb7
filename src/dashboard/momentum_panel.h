#pragma once
// The momentum panel: the ten best momentum leaders of the history database for a period picked
// in a drop-down (3 days to 1 month). The period is not stored; every run starts at "7 Days".
#include <QObject>
#include <QString>

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.h"
#include "dashboard/job_thread.h"
#include "database/history_db.h"

class QComboBox;
class QFrame;
class QLabel;
class QTextEdit;

namespace tickmere::dashboard {

inline constexpr int MOMENTUM_LIMIT = 10;

// The drop-down's values in their order; "7 Days" is the start value.
inline constexpr std::array<std::string_view, 4> momentum_periods = {"3 Days", "7 Days", "2 Weeks",
                                                                     "1 Month"};
inline constexpr std::string_view DEFAULT_MOMENTUM_PERIOD = "7 Days";

// 3, 7, 14 or 30 for the four period texts; 7 for any other text.
int momentum_days_for(std::string_view period_text);

// The box's texts: the four lines of the ith entry (from 1) for a period label such as "7D",
// the empty-history text and the failure text.
std::string momentum_entry(int i, const std::string& period_label,
                           const history_db::momentum_item& item);
std::string momentum_empty_text(int days);
std::string momentum_failure_text(const std::string& error);

// The widgets the panel fills; the main window places them, tests may build them on plain parents.
struct momentum_widgets {
    QFrame* momentum_header = nullptr;
    QLabel* weekly_title = nullptr;
    QComboBox* momentum_period_box = nullptr;
    QTextEdit* weekly_box = nullptr;
};

class momentum_panel : public QObject {
    Q_OBJECT
  public:
    // Gives the widgets their look, fills the drop-down at "7 Days" and refreshes on every
    // period the user picks. Queries db_file at the clock's time.
    momentum_panel(const momentum_widgets& widgets, const clock& clk, std::filesystem::path db_file,
                   QObject* parent = nullptr);

    int get_selected_momentum_days() const;
    // Names the picked period in the title and queries the history off the window's thread; the
    // box is rewritten when the answer is back. A later refresh drops the answer of an earlier
    // one still running. A failed query shows its error in the box and prints nothing.
    void update_weekly_momentum_panel();
    // From a refresh until its answer is shown.
    bool busy() const { return query_.busy(); }

  private:
    void show_answer(job_outcome<std::string> answer);

    momentum_widgets w_;
    const clock& clock_;
    std::filesystem::path db_file_;
    std::optional<cancel_token> pending_;
    job_thread query_{job_thread::at_exit::cancel};  // last: joined before the rest goes
};

}  // namespace tickmere::dashboard

#pragma once
// The window's 52-week tools: the full update on a thread of its own, the reload of the saved
// store, and the manual entry of one symbol's range. Each ends with a scan so the table shows the
// new data.
#include <QObject>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/clock.h"
#include "scanner/breakout_52week_types.h"
#include "scanner/update_52week_database.h"

class QAction;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QWidget;

namespace tickmere {
class week52_highs;
}

namespace tickmere::dashboard {

// A manual entry's three field texts, read as the entry window reads them.
struct manual_entry_input {
    QString symbol;
    QString low;
    QString high;
};

// The outcome of checking a manual entry: the record to store, or the box that explains why not.
struct manual_entry_check {
    std::optional<breakout_52week::week52_record> record;  // updated_at and status left empty
    QString error_title;
    QString error_text;
};

// The checks in their fixed order: both numbers readable, a symbol, a positive range.
manual_entry_check check_manual_entry(const manual_entry_input& input);

// A field's number: "," removed, white space stripped, then the whole text one decimal number
// (sign, digits, optional point and fraction, optional exponent). One too small for a double
// reads as 0; one too large for it is refused.
std::optional<double> read_manual_number(const QString& text);

// The progress text of a full update: "{i} / {n} · about {m:ss} left". The time left is the
// time so far per finished symbol times the symbols still to come; before the first one it is
// the pauses alone.
QString update_progress_text(std::size_t done, std::size_t total,
                             std::chrono::milliseconds elapsed);

class week52_tools : public QObject {
    Q_OBJECT
  public:
    using scan_function = std::function<void()>;

    // window: parent of the boxes and the entry window. update_action: the Tools menu entry that
    // starts an update (may be null), disabled together with update_button while a run is on.
    week52_tools(QWidget* window, QLabel* status_label, QPushButton* update_button,
                 QAction* update_action, week52_highs& highs, clock& clk,
                 scan_function refresh_table, QObject* parent = nullptr);
    // Asks a running update to stop and waits briefly for it (see stop_update).
    ~week52_tools() override;

    void update_52week_database_from_dashboard();
    void reload_52week_cache();
    // The reload controls: reload, then a scan.
    void reload_and_refresh();
    // Opens the modal entry window (deleted when it closes) and returns it.
    QWidget* open_manual_52week_entry();

    bool update_running() const { return running_; }

    // The progress bar and its Cancel button beside the status line, shown while a run is on.
    void set_progress_widgets(QWidget* holder, QProgressBar* bar, QPushButton* cancel);
    // Cancel: the run stops after the page in flight, saves what it has and prints its footer;
    // the window then reloads the store and scans, without a box.
    void cancel_update();

    // The sleeper and per-page time-out that every run uses (tests pass a sleeper that does not
    // wait). The clock and the stop flag are the tools' own.
    void set_update_options(update_52week_database::update_options options);

    // Asks the run to stop before its next symbol (it then merges and saves what it has) and
    // waits at most `grace` for it. A run that ends in time is joined; one that does not is left
    // to finish on its own and posts nothing back. True when no run is left behind.
    bool stop_update(std::chrono::milliseconds grace);

  private:
    struct run_state;
    // The update thread's body: the run, then the outcome posted back.
    static void worker(const std::shared_ptr<run_state>& state,
                       const update_52week_database::update_options& options);

    void save_manual_entry(QWidget* entry_window, QLineEdit* symbol, QLineEdit* low,
                           QLineEdit* high);
    void set_update_controls(bool running);
    void set_status(const QString& text, const char* colour);
    void completed();
    void failed(const QString& error);
    void show_progress(std::size_t done, std::size_t total);

    // The worker posts this by name: the call carries no data across threads, the outcome is
    // read from the run's state under its lock.
    Q_INVOKABLE void run_finished();

    QWidget* window_;
    QLabel* status_label_;
    QPushButton* update_button_;
    QAction* update_action_;
    week52_highs& highs_;
    clock& clock_;
    scan_function refresh_table_;
    update_52week_database::update_options options_;

    QWidget* progress_holder_ = nullptr;
    QProgressBar* progress_bar_ = nullptr;
    QPushButton* cancel_button_ = nullptr;

    bool running_ = false;
    bool cancelled_ = false;
    time_point started_at_{};
    std::shared_ptr<run_state> run_;
    std::thread worker_;
};

}  // namespace tickmere::dashboard

#pragma once
// The window's 52-week tools: the full update and the reload of the saved store, each off the
// window's thread, and the manual entry of one symbol's range. Each ends with a scan so the table
// shows the new data.
#include <QObject>
#include <QString>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/clock.h"
#include "dashboard/scan/job_thread.h"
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
    // A running update gives up its page in flight, saves what it has and is joined.
    ~week52_tools() override;

    void update_52week_database_from_dashboard();
    // Reads the store on the loader thread; the map is replaced, the count shown and then run
    // once that is done.
    void reload_52week_cache(std::function<void()> then = {});
    // The reload controls: reload, then a scan.
    void reload_and_refresh();
    bool reloading() const { return loader_.busy(); }
    // Opens the modal entry window (deleted when it closes) and returns it.
    QWidget* open_manual_52week_entry();

    // From the start of an update until its reload, box and scan are done.
    bool update_running() const { return running_; }

    // The progress bar and its Cancel button beside the status line, shown while a run is on.
    void set_progress_widgets(QWidget* holder, QProgressBar* bar, QPushButton* cancel);
    // Cancel: the run stops after the page in flight, saves what it has and prints its footer;
    // the window then reloads the store and scans, without a box.
    void cancel_update();

    // The sleeper and per-page time-out that every run uses (tests pass a sleeper that does not
    // wait). The clock and the stop flag are the tools' own.
    void set_update_options(update_52week_database::update_options options);

  private:
    void save_manual_entry(QWidget* entry_window, QLineEdit* symbol, QLineEdit* low,
                           QLineEdit* high);
    void set_update_controls(bool running);
    void set_status(const QString& text, const char* colour);
    void completed();
    void failed(const QString& error);
    void show_progress(std::size_t done, std::size_t total);
    void run_finished(const std::exception_ptr& failure);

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
    // The Cancel button's request: the run stops before its next page. Shared with the run.
    std::shared_ptr<std::atomic<bool>> stop_;
    // Last: destroyed first, while everything a job's result reaches still exists.
    job_thread loader_{job_thread::at_exit::cancel};
    job_thread updater_{job_thread::at_exit::cancel};
};

}  // namespace tickmere::dashboard

#pragma once
// Keeps the volume profile as the application scans: every listed symbol's volume goes into
// the profile on the window's thread (a hash look-up each), and each time a five-minute slot
// closes the day's rows are handed to the scan cycle's writer, which saves them after the
// history snapshot and the appends already given to it: the history file has one writer. The
// stored sessions are read there too, first, and merged in when they arrive.
//
// The profile can be made again from the recordings: they are read on a thread of the keeper's
// own, and only a rebuild that finished replaces the profile, in memory and then in storage.
#include <QObject>
#include <QString>

#include <filesystem>
#include <optional>

#include "core/clock.h"
#include "dashboard/scan/job_thread.h"
#include "engine/scan_row.h"
#include "engine/volume_profile.h"

namespace tickmere::dashboard {

class volume_profile_keeper : public QObject {
    Q_OBJECT
  public:
    // writer must outlive the keeper: what the keeper hands it at the end is written then.
    volume_profile_keeper(std::filesystem::path db_file, int sessions_wanted, job_thread& writer,
                          QObject* parent = nullptr);
    // Hands the day as it stands to the writer and gives up a rebuild that is running.
    ~volume_profile_keeper() override;
    volume_profile_keeper(const volume_profile_keeper&) = delete;
    volume_profile_keeper& operator=(const volume_profile_keeper&) = delete;

    // Every row of one scan, whose rows were built at scan_time (the time its recording keeps).
    void take_scan(const scan_outcome& scan, time_point scan_time);
    // A row's RVol at the last scan's time of day.
    volume_profile::rvol_reading rvol(const scan_row& row) const;

    bool stored_loaded() const { return loaded_; }
    // True while the start-up read or a save is with the writer.
    bool busy() const { return writer_jobs_ > 0; }
    const volume_profile::profile& profile() const { return feed_.held(); }

    // Makes the profile again from the recording days in folder, off the window's thread, with
    // rebuild_progress on the way and rebuild_finished at the end. False when one runs already.
    bool start_rebuild(std::filesystem::path recordings_folder);
    // The running rebuild gives up and the profile stays as it was; too late once the rebuilt
    // profile is in use and being stored.
    void cancel_rebuild();
    bool rebuilding() const { return rebuild_running_; }
    // The recordings are still being read, also for a rebuild cancelled a moment ago.
    bool rebuild_reading() const { return rebuild_thread_.busy(); }

  signals:
    void stored_sessions_loaded();
    // The share of the recordings read, in thousandths.
    void rebuild_progress(int permille);
    // replaced: the rebuilt profile is in use and stored. text says what happened, for the user.
    void rebuild_finished(bool replaced, const QString& text);

  private:
    struct rebuild_result;
    void save_day(int day_key);
    void apply_rebuild(rebuild_result result);
    void end_rebuild(bool replaced, const QString& text);

    std::filesystem::path db_file_;
    int sessions_wanted_;
    job_thread& writer_;
    volume_profile::scan_feed feed_;
    bool loaded_ = false;
    int writer_jobs_ = 0;  // handed to the writer and not yet done
    bool rebuild_running_ = false;
    bool rebuild_storing_ = false;  // past cancelling: the rebuilt profile is in use
    cancel_token rebuild_token_;
    // A rebuild that ended before the stored sessions were in waits for them.
    std::shared_ptr<rebuild_result> rebuild_waiting_;
    // Last: joined first, so a rebuild never outlives what it reports to.
    job_thread rebuild_thread_{job_thread::at_exit::cancel};
};

}  // namespace tickmere::dashboard

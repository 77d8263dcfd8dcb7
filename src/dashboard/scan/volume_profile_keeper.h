#pragma once
// Keeps the volume profile as the application scans: every listed symbol's volume goes into
// the profile on the window's thread (a hash look-up each), and each time a five-minute slot
// closes the day's rows are written to the history database on a thread of its own. The stored
// sessions are read on that thread at start-up and merged in when they arrive.
#include <QObject>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/clock.h"
#include "engine/scan_row.h"
#include "engine/session_time.h"
#include "engine/volume_profile.h"

namespace tickmere::dashboard {

class volume_profile_keeper : public QObject {
    Q_OBJECT
  public:
    volume_profile_keeper(std::filesystem::path db_file, int sessions_wanted,
                          QObject* parent = nullptr);
    // Writes the day as it stands and joins the writer.
    ~volume_profile_keeper() override;
    volume_profile_keeper(const volume_profile_keeper&) = delete;
    volume_profile_keeper& operator=(const volume_profile_keeper&) = delete;

    // Every row of one scan, read at now.
    void take_scan(const scan_outcome& scan, time_point now);
    // A row's RVol at the last scan's time of day.
    volume_profile::rvol_reading rvol(const scan_row& row) const;

    bool stored_loaded() const { return loaded_; }
    // True while the start-up read or a save runs on the keeper's thread.
    bool busy() const { return !writer_done_; }
    const volume_profile::profile& profile() const { return profile_; }

  signals:
    void stored_sessions_loaded();

  private:
    void save_day(bool wait);

    std::filesystem::path db_file_;
    int sessions_wanted_;
    volume_profile::profile profile_;
    session_time::local_clock local_;
    int day_ = 0;
    int slot_ = -1;
    bool loaded_ = false;
    std::thread writer_;
    std::atomic<bool> writer_done_{true};
};

}  // namespace tickmere::dashboard

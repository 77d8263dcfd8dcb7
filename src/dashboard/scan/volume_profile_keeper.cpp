#include "dashboard/scan/volume_profile_keeper.h"

#include <cmath>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/console_log.h"
#include "core/text_format.h"
#include "database/volume_profile_db.h"
#include "engine/scan_engine.h"
#include "scorecard/volume_profile_rebuild.h"

namespace tickmere::dashboard {

namespace {

void say_save_error(const std::string& what) {
    console_log::write(console_log::topic::volume_profile_error,
                       "Volume profile save error: " + what);
}

// The day files that could not be read, one line each under the text.
QString with_notes(QString text, const std::vector<std::string>& notes) {
    for (const std::string& note : notes) {
        text += QStringLiteral("\n") + QString::fromStdString(note);
    }
    return text;
}

}  // namespace

// What a finished rebuild hands the window's thread, all made on the rebuild's thread: the
// profile to use (the stored one with the recorded days replaced; held), what it read, and the
// recorded days' rows as storage takes them.
struct volume_profile_keeper::rebuild_result {
    volume_profile::rebuilt profile;
    std::vector<std::pair<int, volume_profile_db::session_rows>> rows;
};

volume_profile_keeper::volume_profile_keeper(std::filesystem::path db_file, int sessions_wanted,
                                             job_thread& writer, QObject* parent)
    : QObject(parent),
      db_file_(std::move(db_file)),
      sessions_wanted_(sessions_wanted),
      writer_(writer) {
    ++writer_jobs_;
    writer_.run(
        this, [file = db_file_](const cancel_token&) { return volume_profile_db::load(file); },
        [this](job_outcome<volume_profile::profile> stored) {
            --writer_jobs_;
            if (stored.value) {
                feed_.held().merge_stored(*stored.value);
            } else {
                console_log::write(console_log::topic::volume_profile_error,
                                   "Volume profile read error: " + failure_text(stored.failure));
            }
            loaded_ = true;
            emit stored_sessions_loaded();
            if (auto waiting = std::move(rebuild_waiting_)) {
                apply_rebuild(std::move(*waiting));
            }
        });
}

volume_profile_keeper::~volume_profile_keeper() {
    rebuild_token_.cancel();
    if (feed_.day() != 0) {
        save_day(feed_.day());
    }
}

void volume_profile_keeper::take_scan(const scan_outcome& scan, time_point scan_time) {
    // A slot closed (or the day turned): what the day holds so far goes to storage.
    if (const std::optional<int> closed = feed_.start_scan(scan_time)) {
        save_day(*closed);
    }
    for (const scan_row& row : scan.all_market_rows) {
        feed_.observe(text_format::upper(row.symbol), row.volume);
    }
    feed_.end_scan(SYMBOL_MEMORY_LIMIT);
}

volume_profile::rvol_reading volume_profile_keeper::rvol(const scan_row& row) const {
    return feed_.held().rvol(text_format::upper(row.symbol), row.volume, feed_.day(), feed_.slot(),
                             sessions_wanted_);
}

void volume_profile_keeper::save_day(int day_key) {
    // Before the stored sessions are in, the day's earlier slots would be written over.
    if (!loaded_) {
        return;
    }
    auto work = [file = db_file_, day_key,
                 rows = feed_.held().session_rows(day_key)](const cancel_token&) {
        try {
            volume_profile_db::save_session(file, day_key, rows);
        } catch (const std::exception& e) {
            say_save_error(e.what());
        }
    };
    ++writer_jobs_;
    writer_.run(this, std::move(work), [this](const std::exception_ptr&) { --writer_jobs_; });
}

bool volume_profile_keeper::start_rebuild(std::filesystem::path recordings_folder) {
    if (rebuild_running_) {
        return false;
    }
    rebuild_running_ = true;
    auto work = [this, folder = std::move(recordings_folder),
                 file = db_file_](const cancel_token& token) -> std::shared_ptr<rebuild_result> {
        int shown = -1;
        auto progress = [&](double share) {
            const int permille = static_cast<int>(std::lround(share * 1000.0));
            if (permille != shown) {
                shown = permille;
                rebuild_thread_.post_back(token,
                                          [this, permille] { emit rebuild_progress(permille); });
            }
            return !token.cancelled();
        };
        auto rebuilt = volume_profile::rebuild_from_recordings(
            folder, static_cast<std::size_t>(volume_profile_db::KEPT_SESSIONS), progress);
        if (!rebuilt) {
            return nullptr;
        }
        auto result = std::make_shared<rebuild_result>();
        for (int day : rebuilt->days) {
            result->rows.emplace_back(day, rebuilt->held.session_rows(day));
        }
        // The days no recording holds are taken as stored; the day being scanned is brought
        // up to date on the window's thread.
        volume_profile::profile next = volume_profile_db::load(file);
        next.replace_sessions(rebuilt->held);
        result->profile = std::move(*rebuilt);
        result->profile.held = std::move(next);
        return result;
    };
    rebuild_token_ = rebuild_thread_.run(
        this, std::move(work), [this](job_outcome<std::shared_ptr<rebuild_result>> outcome) {
            if (outcome.failure) {
                end_rebuild(false, QStringLiteral("The volume profile could not be rebuilt: ") +
                                       QString::fromStdString(failure_text(outcome.failure)));
            } else if (!*outcome.value) {
                end_rebuild(false, QStringLiteral("Rebuild cancelled: the volume profile is as "
                                                  "it was."));
            } else if ((*outcome.value)->profile.days.empty()) {
                end_rebuild(false, with_notes(QStringLiteral("No recorded pages to rebuild the "
                                                             "volume profile from; it is as it "
                                                             "was."),
                                              (*outcome.value)->profile.notes));
            } else if (!loaded_) {
                rebuild_waiting_ = std::move(*outcome.value);
            } else {
                apply_rebuild(std::move(**outcome.value));
            }
        });
    return true;
}

void volume_profile_keeper::cancel_rebuild() {
    if (!rebuild_running_ || rebuild_storing_) {
        return;
    }
    // The job's result is dropped with its token, so the end is said here.
    rebuild_token_.cancel();
    rebuild_waiting_.reset();
    end_rebuild(false, QStringLiteral("Rebuild cancelled: the volume profile is as it was."));
}

void volume_profile_keeper::apply_rebuild(rebuild_result result) {
    rebuild_storing_ = true;
    const int today = feed_.day();
    volume_profile::profile& next = result.profile.held;
    // The day being scanned keeps its newest readings: the rebuild may have read its recording
    // before the last scans were appended to it.
    next.overlay_day(feed_.held(), today);
    std::swap(feed_.held(), next);
    // The profile replaced is freed on the rebuild's thread: tens of thousands of sessions
    // would hold this thread longer than a frame.
    rebuild_thread_.run([replaced = std::make_shared<volume_profile::profile>(std::move(next))](
                            const cancel_token&) {});
    for (auto& [day, rows] : result.rows) {
        if (day == today) {
            rows = feed_.held().session_rows(day);
        }
    }
    const QString text = with_notes(
        QStringLiteral("Volume profile rebuilt from %1 recorded %2 (%3 pages).")
            .arg(result.profile.files)
            .arg(result.profile.files == 1 ? QStringLiteral("day") : QStringLiteral("days"))
            .arg(QString::fromStdString(text_format::thousands(result.profile.pages))),
        result.profile.notes);
    auto work = [file = db_file_, rows = std::move(result.rows)](const cancel_token&) {
        volume_profile_db::replace_sessions(file, rows);
    };
    ++writer_jobs_;
    writer_.run(this, std::move(work), [this, text](const std::exception_ptr& failure) {
        --writer_jobs_;
        if (failure) {
            say_save_error(failure_text(failure));
            end_rebuild(true, QStringLiteral("The rebuilt volume profile is in use, but it could "
                                             "not be stored: ") +
                                  QString::fromStdString(failure_text(failure)));
        } else {
            end_rebuild(true, text);
        }
    });
}

void volume_profile_keeper::end_rebuild(bool replaced, const QString& text) {
    rebuild_running_ = false;
    rebuild_storing_ = false;
    emit rebuild_finished(replaced, text);
}

}  // namespace tickmere::dashboard

#include "dashboard/scan/volume_profile_keeper.h"

#include <QMetaObject>

#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "core/text_format.h"
#include "database/volume_profile_db.h"
#include "engine/scan_engine.h"

namespace tickmere::dashboard {

volume_profile_keeper::volume_profile_keeper(std::filesystem::path db_file, int sessions_wanted,
                                             QObject* parent)
    : QObject(parent), db_file_(std::move(db_file)), sessions_wanted_(sessions_wanted) {
    writer_done_ = false;
    writer_ = std::thread([this] {
        auto stored = std::make_shared<volume_profile::profile>();
        try {
            *stored = volume_profile_db::load(db_file_);
        } catch (const std::exception& e) {
            std::cout << "Volume profile read error: " << e.what() << std::endl;
        }
        // Delivered on the window's thread; dropped with this object if it is gone by then.
        QMetaObject::invokeMethod(
            this,
            [this, stored] {
                profile_.merge_stored(*stored);
                loaded_ = true;
                emit stored_sessions_loaded();
            },
            Qt::QueuedConnection);
        writer_done_ = true;
    });
}

volume_profile_keeper::~volume_profile_keeper() {
    save_day(true);
    if (writer_.joinable()) {
        writer_.join();
    }
}

void volume_profile_keeper::take_scan(const scan_outcome& scan, time_point now) {
    const session_time::local_clock::reading local = local_.read(now);
    const int slot = volume_profile::slot_of(local.minute);
    // A slot closed (or the day turned): what the day holds so far goes to storage.
    if (slot_ >= 0 && (slot != slot_ || local.day_key != day_)) {
        save_day(false);
    }
    day_ = local.day_key;
    slot_ = slot;
    for (const scan_row& row : scan.all_market_rows) {
        profile_.observe(day_, slot_, text_format::upper(row.symbol), row.volume);
    }
    // Bounded as the engine's memories are.
    profile_.forget_unlisted(day_, slot_, SYMBOL_MEMORY_LIMIT);
}

volume_profile::rvol_reading volume_profile_keeper::rvol(const scan_row& row) const {
    return profile_.rvol(text_format::upper(row.symbol), row.volume, day_, slot_, sessions_wanted_);
}

void volume_profile_keeper::save_day(bool wait) {
    if (day_ == 0) {
        return;
    }
    if (!writer_done_) {
        if (!wait) {
            return;  // the last write (or the start-up read) still runs; the next slot saves
        }
    }
    if (writer_.joinable()) {
        writer_.join();
    }
    // Before the stored sessions are in, the day's earlier slots would be written over.
    if (!loaded_) {
        return;
    }
    writer_done_ = false;
    writer_ = std::thread([this, day = day_, rows = profile_.session_rows(day_)] {
        try {
            volume_profile_db::save_session(db_file_, day, rows);
        } catch (const std::exception& e) {
            std::cout << "Volume profile save error: " << e.what() << std::endl;
        }
        writer_done_ = true;
    });
    if (wait) {
        writer_.join();
    }
}

}  // namespace tickmere::dashboard

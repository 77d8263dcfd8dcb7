#pragma once
// Start-up and the application's life: data folders, the welcome screen inside the hidden main
// window, the window's build, the first scan's start and the event loop until the window is
// destroyed.
#include <functional>

#include "core/clock.h"

namespace tickmere::dashboard {

class main_window;

struct startup_options {
    // The time every part reads; the system clock when none is given.
    clock* time_source = nullptr;
    // Called once the main window exists, just before the welcome screen opens.
    std::function<void(main_window&)> on_welcome;
    // Older files are copied into the per-user folders unless the data folder is one of the
    // user's choosing (--data-dir).
    bool migrate_legacy_files = true;
    // Called once the first scan has started (its download runs beside the event loop), just
    // before the event loop runs.
    std::function<void(main_window&)> on_running;
};

// Called first in main, before any thread starts. glibc gives each thread that allocates its
// own heap arena (up to eight per core), and the pages freed in each stay resident: with Qt's
// thread pool and the application's workers a day's scanning held some 30 MB more in 11 to 15
// arenas. Two arenas serve the few threads that allocate. Nothing elsewhere.
void limit_heap_arenas();

// Needs a QApplication. Returns the exit status: 0 when the window has been destroyed, the
// welcome screen was closed or another instance holds the data folder ("Tickmere is already
// running."), 1 when the data folders cannot be created or the lock file cannot be made.
int run_application(const startup_options& options = {});

}  // namespace tickmere::dashboard

/*
 * Takes one start from the data folders to the destruction of the main window. The order matters:
 * the folders must exist before the lock file can be made in them, and the lock is a local of
 * run_application, so it is held until that function returns, event loop included. Failures before
 * the window exists end in a message box and status 1.
 */
#include "dashboard/window/application.h"

#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <exception>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "core/app_paths.h"
#include "dashboard/dialogs/message_boxes.h"
#include "dashboard/dialogs/welcome_screen.h"
#include "dashboard/window/instance_lock.h"
#include "dashboard/window/main_window.h"

namespace tickmere::dashboard {

void limit_heap_arenas() {
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, 2);
#endif
}

int run_application(const startup_options& options) {
    // The windows end the application themselves; a closing dialog must not quit a nested loop.
    QApplication::setQuitOnLastWindowClosed(false);

    try {
        app_paths::ensure_user_folders();
    } catch (const std::exception& e) {
        message_boxes::error(nullptr, QStringLiteral("Tickmere"), QString::fromStdString(e.what()));
        return 1;
    }
    // Before the migration, so two starts never copy files in at the same time.
    const instance_lock lock(app_paths::user_data_root());
    // Tested before acquired(), which is false in this case too: a lock file that cannot be
    // created would otherwise be reported as a running instance.
    if (!lock.failure().empty()) {
        message_boxes::error(nullptr, QStringLiteral("Tickmere"),
                             QString::fromStdString(lock.failure()));
        return 1;
    }
    if (!lock.acquired()) {
        message_boxes::information(nullptr, QStringLiteral("Tickmere"),
                                   QStringLiteral("Tickmere is already running."));
        return 0;
    }
    try {
        if (options.migrate_legacy_files) {
            app_paths::migrate_legacy_files();
        }
    } catch (const std::exception& e) {
        message_boxes::error(nullptr, QStringLiteral("Tickmere"), QString::fromStdString(e.what()));
        return 1;
    }

    clock system_clock;
    clock& clk = options.time_source != nullptr ? *options.time_source : system_clock;

    // Becomes null when the window is destroyed, which may happen inside the calls below, so it is
    // tested again after start() and on_running.
    QPointer<main_window> root = new main_window;
    root->hide();
    if (options.on_welcome) {
        options.on_welcome(*root);
    }
    if (!show_welcome_screen(root)) {
        delete root.data();
        return 0;
    }
    root->show();
    root->build(clk);
    root->start();
    if (root.isNull()) {
        return 0;
    }
    if (options.on_running) {
        options.on_running(*root);
    }
    // A window already gone would never emit destroyed again, and the loop would wait for ever.
    if (!root.isNull()) {
        QEventLoop loop;
        QObject::connect(root.data(), &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return 0;
}

}  // namespace tickmere::dashboard

// The command line is read first, with no display needed; the window comes after.
#include <QApplication>
#include <iostream>
#include <optional>

#include "dashboard/window/application.h"
#include "dashboard/window/command_line.h"

int main(int argc, char** argv) {
    using namespace tickmere::dashboard;
    limit_heap_arenas();
    std::optional<command_line> parsed;
    {
        // Only for the arguments (wide ones on Windows); gone before the window's application.
        QCoreApplication reading(argc, argv);
        parsed = parse_command_line(QCoreApplication::arguments());
    }
    if (parsed->exit_status) {
        (*parsed->exit_status == 0 ? std::cout : std::cerr) << parsed->message << std::flush;
        return *parsed->exit_status;
    }
    startup_options options;
    options.migrate_legacy_files = apply_command_line(*parsed);

    QApplication app(argc, argv);
    return run_application(options);
}

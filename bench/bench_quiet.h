#pragma once
// Quiet output for the window benchmarks: the application's console lines (status, saves) would
// run through the benchmark's table, and the offscreen platform notes what it cannot do.
#include <benchmark/benchmark.h>
#include <QApplication>
#include <QString>
#include <QtGlobal>

#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

namespace tickmere::bench {

// Drops standard output for its lifetime.
class quiet_console {
  public:
    quiet_console() : old_(std::cout.rdbuf(nullptr)) {}
    ~quiet_console() { std::cout.rdbuf(old_); }
    quiet_console(const quiet_console&) = delete;
    quiet_console& operator=(const quiet_console&) = delete;

  private:
    std::streambuf* old_;
};

inline QtMessageHandler& previous_qt_handler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

inline void drop_platform_notes(QtMsgType type, const QMessageLogContext& context,
                                const QString& text) {
    if (type == QtWarningMsg && text.startsWith(QStringLiteral("This plugin does not support"))) {
        return;
    }
    if (previous_qt_handler() != nullptr) {
        previous_qt_handler()(type, context, text);
    } else {
        std::cerr << text.toStdString() << std::endl;
    }
}

// Installs drop_platform_notes in front of Qt's handler.
inline void quiet_platform_notes() {
    previous_qt_handler() = qInstallMessageHandler(drop_platform_notes);
}

// The main of a window benchmark: the offscreen platform unless another is set, a fresh data
// folder of its own named after the program (LOCALAPPDATA), quiet platform notes, then the
// benchmarks inside a QApplication; the folder is removed at the end. in_app runs once the
// application exists. With work_in_data the folder is also the working folder (where legacy
// files are looked for) while the benchmarks run.
inline int run_window_benchmarks(int argc, char** argv, const std::string& name,
                                 const std::function<void()>& in_app = {},
                                 bool work_in_data = false) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const auto data =
        std::filesystem::temp_directory_path() /
        ("tickmere-bench-" + name + "-" + std::to_string(QCoreApplication::applicationPid()));
    std::filesystem::create_directories(data);
    qputenv("LOCALAPPDATA", QByteArray::fromStdString(data.string()));
    if (work_in_data) {
        std::filesystem::current_path(data);
    }
    int status = 0;
    quiet_platform_notes();
    {
        QApplication app(argc, argv);
        if (in_app) {
            in_app();
        }
        benchmark::Initialize(&argc, argv);
        if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
            status = 1;
        } else {
            benchmark::RunSpecifiedBenchmarks();
            benchmark::Shutdown();
        }
    }
    if (work_in_data) {
        std::filesystem::current_path(std::filesystem::temp_directory_path());
    }
    std::filesystem::remove_all(data);
    return status;
}

}  // namespace tickmere::bench

#pragma once
// Quiet output for the window benchmarks: the application's console lines (status, saves) would
// run through the benchmark's table, and the offscreen platform notes what it cannot do.
#include <QString>
#include <QtGlobal>

#include <iostream>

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

}  // namespace tickmere::bench

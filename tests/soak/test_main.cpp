// The dashboard tests need a QApplication; they run on the offscreen platform unless told
// otherwise.
#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

#include "dashboard/window/application.h"

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Prices must never be read or written with a decimal comma.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
    // What the application's main does first; the day is measured as it ships.
    tickmere::dashboard::limit_heap_arenas();
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

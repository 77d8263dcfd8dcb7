// The dashboard tests need a QApplication; they run on the offscreen platform unless told
// otherwise.
#include <QApplication>
#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    // Prices must never be read or written with a decimal comma.
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
#if defined(__GLIBC__)
    // The simulated portal serves from threads of this process, and glibc gives each thread that
    // allocates its own arena (up to 8 per core), whose freed pages stay resident: memory the
    // application alone would not hold. Two arenas keep the measure about the application.
    mallopt(M_ARENA_MAX, 2);
#endif
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

// The application takes no arguments; everything it needs comes from its data folder and the
// portal.
#include <QApplication>

#include "dashboard/application.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    return tickmere::dashboard::run_application();
}

// Takes the application's instance lock on a data folder and holds it until its standard input
// ends, so a test has a second, real process on the same folder. Argument: the folder.
// Prints "locked" or "busy".
#include <QCoreApplication>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include "dashboard/window/instance_lock.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        return 2;
    }
    QCoreApplication app(argc, argv);
    const tickmere::dashboard::instance_lock lock{std::filesystem::path(argv[1])};
    std::cout << (lock.acquired() ? "locked" : "busy") << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
    }
    return 0;
}

// A program for QuitSignalsTest: installs the quit-signal handling and
// prints "ready", then either turns its event loop ("loop") or keeps its main
// thread busy for good ("stuck"), as a main thread caught in a library does.
#include "platform/foundation/QuitSignals.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::QuitSignals::install(500);
    std::printf("ready\n");
    std::fflush(stdout);
    if (argc > 1 && std::strcmp(argv[1], "stuck") == 0) {
        for (volatile unsigned long spin = 0;; spin = spin + 1) {}
    }
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] {
        std::printf("quitting\n");
        std::fflush(stdout);
    });
    return app.exec();
}

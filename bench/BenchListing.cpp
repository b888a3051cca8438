// Lists a folder the way the local browser does (reading every entry's
// attributes into listing records) and sorts it by name. Prints the number of
// entries, the time taken and the first and last names.
#include "app/BrevaneIdentity.h"
#include "browser/FileSorter.h"
#include "browser/LocalFolderReader.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    auto cpuMs = [] {
        timespec t;
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
    };
    const qint64 cpuStart = cpuMs();
    QElapsedTimer timer;
    timer.start();
    LocalFolderReading reading = LocalFolderReader::read(args[1], {});
    if (reading.error) {
        std::fprintf(stderr, "%s\n", qPrintable(reading.error.description));
        return 1;
    }
    const qint64 readMs = timer.elapsed();
    const qint64 readCpu = cpuMs() - cpuStart;
    const FileSorter sorter;
    sorter.sort(reading.files, FileSorter::NameAscending);
    const qint64 totalMs = timer.elapsed();
    const qint64 sortCpu = cpuMs() - cpuStart - readCpu;
    std::printf("%lld entries, read %lld ms (cpu %lld ms), sorted %lld ms (cpu %lld ms, locale %s): %s ... %s\n",
                static_cast<long long>(reading.files.size()), static_cast<long long>(readMs),
                static_cast<long long>(readCpu), static_cast<long long>(totalMs - readMs),
                static_cast<long long>(sortCpu), qPrintable(sorter.locale().name()),
                reading.files.isEmpty() ? "" : qPrintable(reading.files.first()->displayName),
                reading.files.isEmpty() ? "" : qPrintable(reading.files.last()->displayName));
    // The records would be freed here; like ls, leave that to the end of the process.
    std::fflush(stdout);
    std::_Exit(0);
}

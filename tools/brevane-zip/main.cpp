// brevane-zip: drives the zip engine from the command line.
//   brevane-zip create ARCHIVE PATH...   archive files and folders
//   brevane-zip extract ARCHIVE DIR      extract into the new folder DIR
#include "app/BrevaneIdentity.h"
#include "components/zip/ZipArchive.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cstdio>

using brevane::zip::ZipArchive;
using brevane::zip::ZipOptions;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 3 || (args[0] != QLatin1String("create") && args[0] != QLatin1String("extract"))
        || (args[0] == QLatin1String("extract") && args.size() != 3)) {
        std::fprintf(stderr, "usage: brevane-zip create ARCHIVE PATH...\n"
                             "       brevane-zip extract ARCHIVE DIR\n");
        return 2;
    }
    ZipOptions options;
    // The working file goes beside the archive: the command line has no app home.
    options.workDirectory = QFileInfo(args[1]).absolutePath();
    const platform::Error error = args[0] == QLatin1String("create")
                                      ? ZipArchive::create(args.mid(2), args[1], options)
                                      : ZipArchive::extract(args[1], args[2], options);
    if (error) {
        std::fprintf(stderr, "brevane-zip: %s\n", qPrintable(error.description));
        return 1;
    }
    return 0;
}

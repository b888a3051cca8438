// brevane-zip: drives the zip engine from the command line.
//   brevane-zip create ARCHIVE PATH...   archive files and folders
//   brevane-zip extract ARCHIVE DIR      extract into the new folder DIR
//   brevane-zip list ARCHIVE             names, sizes and dates of the entries
//   brevane-zip test ARCHIVE             read every entry and check its checksum
#include "app/BrevaneIdentity.h"
#include "components/zip/ZipArchive.h"
#include "components/zip/ZipExtractPlan.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFileInfo>

#include <cstdio>

using brevane::zip::ZipArchive;
using brevane::zip::ZipEntry;
using brevane::zip::ZipExtractPlan;
using brevane::zip::ZipOptions;

namespace {

// Printed to stdout for a help request and to stderr after any command line that is rejected.
const char kUsage[] = "usage: brevane-zip create ARCHIVE PATH...   archive files and folders\n"
                      "       brevane-zip extract ARCHIVE DIR      extract into the new folder DIR\n"
                      "       brevane-zip list ARCHIVE             list the entries with sizes and dates\n"
                      "       brevane-zip test ARCHIVE             check every entry, writing nothing\n"
                      "       brevane-zip --help                   show this text\n";

// Every failing archive operation ends here, printing "brevane-zip: ARCHIVE: description" and
// giving exit status 1; usage errors return 2 instead.
int fail(const QString &archive, const platform::Error &error)
{
    std::fprintf(stderr, "brevane-zip: %s: %s\n", qPrintable(archive), qPrintable(error.description));
    return 1;
}

// Control characters in a name would move the cursor or start escape sequences.
QByteArray printable(QByteArray name)
{
    for (char &c : name) {
        if (uchar(c) < 0x20 || uchar(c) == 0x7f)
            c = '?';
    }
    return name;
}

// All entries are read before anything is printed, so a listing error gives status 1 with no
// header. Each row shows the uncompressed size, the local date and the decoded, printable name.
int list(const QString &archive)
{
    std::vector<ZipEntry> entries;
    if (const platform::Error error = ZipArchive::list(archive, entries))
        return fail(archive, error);
    std::printf("%12s  %-16s  %s\n", "Length", "Date", "Name");
    std::printf("%12s  %-16s  %s\n", "------------", "----------------", "----");
    uint64_t total = 0;
    for (const ZipEntry &e : entries) {
        const int64_t time = e.modificationTime();
        // A negative modification time means the entry has none, and its row shows "-".
        const QString date = time >= 0
            ? QDateTime::fromSecsSinceEpoch(time).toString(QStringLiteral("yyyy-MM-dd HH:mm"))
            : QStringLiteral("-");
        std::printf("%12llu  %-16s  %s\n", static_cast<unsigned long long>(e.uncompressedSize), qPrintable(date),
                    printable(ZipExtractPlan::decodedName(e)).constData());
        // The sum is kept in 64 bits, so archives whose entries add up to more than 4 GiB still
        // total correctly.
        total += e.uncompressedSize;
    }
    std::printf("%12s  %-16s  %s\n", "------------", "", "----");
    // The footer chooses the singular only for exactly one entry, so an empty archive prints "0
    // entries".
    std::printf("%12llu  %-16s  %zu %s\n", static_cast<unsigned long long>(total), "", entries.size(),
                entries.size() == 1 ? "entry" : "entries");
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    platform::AppIdentity::set(brevaneIdentity());
    const QStringList args = app.arguments().mid(1);
    const QString command = args.value(0);
    // Any of the three help spellings prints the usage text to stdout and exits 0, before the
    // arguments are checked.
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // create needs the archive and at least one path, extract exactly the archive and a folder,
    // list and test only the archive; "brevane-zip extract a.zip" has two arguments and is
    // refused.
    const bool valid = (command == QLatin1String("create") && args.size() >= 3) ||
        (command == QLatin1String("extract") && args.size() == 3) ||
        ((command == QLatin1String("list") || command == QLatin1String("test")) && args.size() == 2);
    if (!valid) {
        // With no arguments at all only the usage text appears; otherwise the rejected line is
        // echoed first. Both cases exit 2.
        if (!command.isEmpty())
            std::fprintf(stderr, "brevane-zip: wrong command or arguments: %s\n",
                         qPrintable(args.join(QLatin1Char(' '))));
        std::fputs(kUsage, stderr);
        return 2;
    }
    const QString archive = args[1];
    if (command == QLatin1String("list"))
        return list(archive);
    if (command == QLatin1String("test")) {
        // A failed check exits 1; on success the archive is listed again only to count the entries
        // for the message.
        if (const platform::Error error = ZipArchive::verify(archive))
            return fail(archive, error);
        std::vector<ZipEntry> entries;
        ZipArchive::list(archive, entries);
        std::printf("%s: no errors in %zu %s\n", qPrintable(archive), entries.size(),
                    entries.size() == 1 ? "entry" : "entries");
        return 0;
    }
    ZipOptions options;
    // The working file goes beside the archive: the command line has no app home.
    options.workDirectory = QFileInfo(archive).absolutePath();
    // create archives every argument after the archive name; extract takes the third argument as
    // the destination folder.
    const platform::Error error = command == QLatin1String("create") ? ZipArchive::create(args.mid(2), archive, options)
                                                                     : ZipArchive::extract(archive, args[2], options);
    if (error)
        return fail(archive, error);
    return 0;
}

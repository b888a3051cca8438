// The program behind bench/share; runs in the app home $BREVANE_HOME. Modes:
//   copy FOLDER     opens the share sheet for every file of FOLDER (as one
//                   selection) and chooses "Copy"; prints the seconds until
//                   all the files' URLs are on the clipboard
//   mailzip FOLDER  prepares FOLDER for mail (always zipped); prints the
//                   seconds and the archive's path
#include "BenchSupport.h"
#include "app/BVAppDelegate.h"
#include "app/BVDelegate.h"
#include "app/BrevaneIdentity.h"
#include "platform/foundation/AppIdentity.h"
#include "platform/ui/ActivityViewController.h"
#include "platform/ui/Application.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QMimeData>

#include <cstdio>
#include <functional>

using bench::pumpUntil;
using bench::threadCpuMs;

namespace {

// Gathers the folder's regular files, sorted by name, into one selection of FileInfo entries, then
// times from opening the share sheet until the clipboard holds one URL per file. It returns 0
// after printing the seconds, or 1 when either wait runs out after 20 seconds.
int copy(BVDelegate *bv, const QString &folder)
{
    QList<FileInfoPtr> selection;
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files, QDir::Name)) {
        FileInfoPtr entry = FileInfo::create();
        entry->URL = QUrl::fromLocalFile(info.absoluteFilePath());
        selection << entry;
    }
    // Clearing first keeps URLs left from an earlier copy from ending the clipboard wait below
    // early.
    QApplication::clipboard()->clear();
    QElapsedTimer t;
    t.start();
    bv->showActivityViewController(nullptr, QVariant::fromValue(selection));
    // The sheet counts as open once the delegate holds an activity controller and no HUD is shown.
    if (!pumpUntil([&] { return bv->activityController() && !bv->hudShown(); }, 20000)) {
        std::fprintf(stderr, "the sheet did not open\n");
        return 1;
    }
    bv->activityController()->chooseActivity(platform::ActivityViewController::TypeCopyToPasteboard);
    // The copy counts as done only when the clipboard's URL count equals the selection's size. The
    // seconds are taken after this wait, but on a timeout they are never printed.
    const bool copied = pumpUntil(
        [&] {
            const QMimeData *data = QApplication::clipboard()->mimeData();
            return data && data->urls().size() == selection.size();
        },
        20000);
    const double seconds = t.nsecsElapsed() / 1e9;
    if (!copied) {
        std::fprintf(stderr, "the clipboard did not get the files\n");
        return 1;
    }
    std::printf("%.3f\n", seconds);
    return 0;
}

// Presents a sheet for the folder as a whole and times only the mail items request. Success needs
// exactly one item, whose local path is printed after the seconds.
int mailzip(BVDelegate *bv, const QString &folder)
{
    auto *sheet = new platform::ActivityViewController(bv, 1, {}, {QUrl::fromLocalFile(folder)});
    bv->controller()->present(sheet, false);
    QElapsedTimer t;
    t.start();
    const std::optional<QVariantList> items =
        bv->itemsForActivityType(sheet, platform::ActivityViewController::TypeMail);
    // Timing stops before the dismissal, so closing the sheet is not counted.
    const double seconds = t.nsecsElapsed() / 1e9;
    sheet->dismiss(false);
    if (!items || items->size() != 1) {
        std::fprintf(stderr, "the folder was not zipped\n");
        return 1;
    }
    std::printf("%.3f %s\n", seconds, qPrintable(items->first().toUrl().toLocalFile()));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    platform::AppIdentity::set(brevaneIdentity());
    QApplication qapp(argc, argv);
    const QStringList args = qapp.arguments();
    // Exactly a mode and a folder are accepted; anything else exits with 2.
    if (args.size() != 3 || (args[1] != "copy" && args[1] != "mailzip")) {
        std::fprintf(stderr, "usage: %s copy|mailzip FOLDER\n", argv[0]);
        return 2;
    }
    platform::Application::shared().setAnimationsEnabled(false);
    BVAppDelegate app;
    if (!app.didFinishLaunching())
        return 1;
    BVDelegate *bv = BVDelegate::sharedBrevane();
    // Lets the launch's HUD go away (up to 10 seconds, result ignored) before any timing starts.
    pumpUntil([&] { return !bv->hudShown(); }, 10000);
    return args[1] == "copy" ? copy(bv, args[2]) : mailzip(bv, args[2]);
}

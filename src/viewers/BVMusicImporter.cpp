/*
 * Imports songs picked from the media library into the browser's folder. chooseSongs presents a
 * picker; a pick leads to importItems, which builds a shared Run, asks for confirmation above
 * QuestionAbove songs, shows the progress overlay and starts the run on a background queue. The
 * Run exports one song at a time, moves each result into the folder under a free name and advances
 * index; messages about missing or failed songs are shown on the main queue, and the run resumes
 * when they are dismissed. finish reports the last imported path to the table, a notification and
 * runFinished.
 */
#include "BVMusicImporter.h"

#include "platform/foundation/AppHome.h"
#include "platform/foundation/Dispatch.h"
#include "platform/media/AssetExportSession.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/Notifications.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

using platform::AssetExportSession;
using platform::Dispatch;
using platform::MediaItem;

// One import run. Its steps run on a background queue, one song after the
// other; the screens it talks to are reached on the main queue.
struct BVMusicImporter::Run : std::enable_shared_from_this<Run> {
    // Guarded pointers: the run can outlive a deleted importer or screen and then stops reaching
    // them.
    QPointer<BVMusicImporter> importer;
    QPointer<platform::ViewController> screen;
    QVariant notificationObject;
    QString folder;
    QList<MediaItem> items;
    // Atomic because the background queue, the main queue and the overlay's cancel block all touch
    // these.
    std::atomic<int> index{0};
    std::atomic<bool> cancelled{false};
    std::atomic<bool> running{true};
    bool isMP3 = false;
    // The last successfully moved file; stays empty when nothing was imported, and finish scrolls
    // to it.
    QString currentPath;

    void next()
    {
        // Checked before each song, so a cancel takes effect between songs and never inside an
        // export.
        if (index < items.size() && !cancelled) {
            importOne(items[index]);
            return;
        }
        finish();
    }

    void continueOnQueue()
    {
        // Each deferred closure holds the run by shared pointer, so it lives until its last step
        // has run, even after the importer is gone.
        auto self = shared_from_this();
        // Used after a main-queue message, to move the next export back off the main thread.
        Dispatch::global([self] { self->next(); }, platform::QueuePriority::Background);
    }

    void importOne(const MediaItem &item)
    {
        auto self = shared_from_this();
        BVCoordinator *coordinator = BVCoordinator::shared();
        isMP3 = false;
        // A song without a local asset cannot be exported: the overlay gives way to a message, and
        // dismissing it restores the overlay and skips the song.
        if (!item.hasAsset()) {
            coordinator->hideHUD(nullptr);
            const QString title = item.title;
            Dispatch::main([self, title] {
                BVCoordinator::shared()->showMessageCompletion(
                    self->screen, QStringLiteral("Cannot Import Song"),
                    QStringLiteral("%1 is not stored on your device.").arg(title), [self] {
                        BVCoordinator::shared()->showHUD(nullptr, QStringLiteral("Importing"), QString(), false, 0);
                        ++self->index;
                        self->continueOnQueue();
                    });
            });
            return;
        }
        const QString title = item.title;
        // The coordinator's overlay calls may come from any thread; it changes the overlay on the main one.
        coordinator->setHUDTitleWithBlock(QStringLiteral("Importing"), title, [self] { self->cancelled = true; });
        const QString source = item.assetURL.toLocalFile();
        // MP3 sources are passed through into a QuickTime container, yet the final file keeps the
        // .mp3 extension; everything else becomes M4A with the session's preferred extension.
        isMP3 = QFileInfo(source).suffix() == QLatin1String("mp3");
        const QString type = isMP3 ? AssetExportSession::FileTypeQuickTimeMovie : AssetExportSession::FileTypeAppleM4A;
        const QString ext = AssetExportSession::preferredFilenameExtension(type);
        const QString safeTitle = safeFileName(item.title);
        // Our own temporary folder, never the system's.
        const QString temp = QDir(platform::AppHome::temporaryDirectory()).filePath(safeTitle + QLatin1Char('.') + ext);
        QDir().mkpath(platform::AppHome::temporaryDirectory());
        // Removes a leftover file under the same title before exporting to this path.
        QFile::remove(temp);
        AssetExportSession session(source, AssetExportSession::Preset::Passthrough);
        session.setOutputFileType(type);
        session.setOutputPath(temp);
        // Blocks this background thread until the export ends.
        session.exportSynchronously();
        switch (session.status()) {
        case AssetExportSession::Status::Completed: {
            // Advanced first, so the direct next() call starts the following song.
            ++index;
            const QString name = safeTitle + QLatin1Char('.') + (isMP3 ? QStringLiteral("mp3") : ext);
            const QString target = freePath(folder, name);
            // A failed move leaves the export where it is; the run goes on.
            if (QFile::rename(temp, target) || (QFile::copy(temp, target) && QFile::remove(temp)))
                currentPath = target;
            else
                qWarning().noquote() << "The song could not be moved to" << target;
            next();
            break;
        }
        // A failed export discards its partial output, reports the session's error and skips the
        // song once the message is dismissed.
        case AssetExportSession::Status::Failed: {
            QFile::remove(temp);
            coordinator->hideHUD(nullptr);
            const platform::Error error = session.error();
            Dispatch::main([self, error] {
                BVCoordinator::shared()->showMessageCompletion(self->screen, error.description,
                                                               error.recoverySuggestion, [self] {
                                                                   ++self->index;
                                                                   self->continueOnQueue();
                                                               });
            });
            break;
        }
        // Any other final status skips the song without a message.
        default:
            ++index;
            next();
            break;
        }
    }

    void finish()
    {
        auto self = shared_from_this();
        // The run ends on the main queue; running is cleared there, so isRunning stays true until
        // the table and the notification are updated.
        Dispatch::main([self] {
            BVCoordinator *coordinator = BVCoordinator::shared();
            coordinator->scrollTableToFile(self->currentPath);
            coordinator->setBatchActionActive(false);
            self->running = false;
            BatchActionFinished::post(self->notificationObject, BatchAction::Created);
            // No signal once the importer is gone.
            if (self->importer)
                Q_EMIT self->importer->runFinished(self->currentPath);
        });
    }
};

BVMusicImporter::BVMusicImporter(QObject *parent) : QObject(parent) {}

BVMusicImporter::~BVMusicImporter()
{
    // The current export is not interrupted; the run stops before the next song, and finish no
    // longer reaches this object.
    if (m_run)
        m_run->cancelled = true;
}

bool BVMusicImporter::isRunning() const { return m_run && m_run->running; }

QString BVMusicImporter::safeFileName(const QString &title)
{
    QString name;
    name.reserve(title.size());
    for (QChar c : title) {
        // Path separators and NUL become dashes; control characters become spaces.
        if (c == QLatin1Char('/') || c == QChar(0) || c == QLatin1Char('\\'))
            name += QLatin1Char('-');
        else if (c.category() == QChar::Other_Control)
            name += QLatin1Char(' ');
        else
            name += c;
    }
    name = name.trimmed();
    // Example: "", "." and ".." become "Untitled Song", "/etc" becomes "-etc", and ".mix" becomes
    // "_mix" below.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        name = QStringLiteral("Untitled Song");
    // A leading dot would hide the file.
    if (name.startsWith(QLatin1Char('.')))
        name.replace(0, 1, QLatin1Char('_'));
    // Room for " 123" and the extension within the 255 bytes a name may have.
    while (name.toUtf8().size() > 230)
        name.chop(1);
    return name;
}

QString BVMusicImporter::freePath(const QString &folder, const QString &fileName)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(fileName);
    const QFileInfo info(fileName);
    // completeBaseName keeps inner dots: "a.b.mp3" splits into "a.b" and "mp3".
    const QString base = info.completeBaseName(), ext = info.suffix();
    // A dangling link also counts as taken, since exists() follows links and would call it free.
    // Numbering starts at 1: "Song.m4a", then "Song 1.m4a", "Song 2.m4a".
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = dir.filePath(ext.isEmpty() ? QStringLiteral("%1 %2").arg(base).arg(n)
                                               : QStringLiteral("%1 %2.%3").arg(base).arg(n).arg(ext));
    return candidate;
}

void BVMusicImporter::chooseSongs(BVTableSender *browser)
{
    // Remembered even when no picker can be shown; it is the browser the pick is imported into.
    m_browser = browser;
    if (!browser || !browser->senderScreen())
        return;
    m_picker = new SongPickerViewController;
    m_picker->setPrompt(QStringLiteral("Choose Song to Import"));
    m_picker->setAllowsPickingMultipleItems(true);
    m_picker->setDelegate(this);
    m_picker->loadLibrary();
    // When the screen does not present the picker, the picker is scheduled for deletion.
    if (!browser->senderScreen()->present(m_picker, true))
        m_picker->deleteLater();
}

void BVMusicImporter::songPickerDidCancel(SongPickerViewController *picker) { picker->dismiss(true); }

void BVMusicImporter::songPickerDidPick(SongPickerViewController *picker, const QList<MediaItem> &items)
{
    QPointer<BVMusicImporter> self(this);
    // The import starts only after the dismissal finishes, and only if the importer still exists.
    picker->dismiss(true, [self, browser = m_browser, items] {
        if (self)
            self->importItems(browser.get(), items);
    });
}

void BVMusicImporter::importItems(BVTableSender *browser, const QList<MediaItem> &items)
{
    // A second import is refused while a run, or its confirmation question, is still open.
    if (items.isEmpty() || !browser || isRunning())
        return;
    auto run = std::make_shared<Run>();
    run->importer = this;
    run->screen = browser->senderScreen();
    run->notificationObject = browser->notificationObject();
    run->folder = browser->path().toLocalFile();
    run->items = items;
    // Stored before the question, so isRunning already holds while it is asked.
    m_run = run;
    auto start = [run] {
        // The overlay appears on the main queue while the export loop starts on a background one,
        // where the batch action is also marked active.
        Dispatch::main([] { BVCoordinator::shared()->showHUD(nullptr, QStringLiteral("Importing"), QString(), false, 0); });
        Dispatch::global(
            [run] {
                BVCoordinator::shared()->setBatchActionActive(true);
                run->next();
            },
            platform::QueuePriority::Background);
    };
    // Larger batches need a yes first; declining clears running, so a new import may start.
    if (items.size() > QuestionAbove) {
        BVCoordinator::shared()->askAction(
            run->screen, QStringLiteral("Are you sure you want to import %1 Songs?").arg(items.size()), QString(),
            QStringLiteral("Yes"), false, [run, start](bool yes) {
                if (yes)
                    start();
                else
                    run->running = false;
            });
        return;
    }
    start();
}

// The coordinator's share sheet: which activities it offers for an item,
// what each chosen target receives (BVDelegate is the sheet's item source),
// the subject of messages, and the web-page target.
#include "BVDelegate.h"
#include "vocabulary/BVWebBrowser.h"
#include "platform/ubiquity/CloudDrive.h"

#include "BVActivityBridge.h"

#include "activities/FullScreenPreviewActivity.h"
#include "activities/OpenInActivity.h"
#include "activities/OpenInBrowserActivity.h"
#include "activities/PhotoAppPostActivity.h"
#include "activities/RBAudioCropActivity.h"
#include "activities/RBDeleteActivity.h"
#include "activities/RBDuplicateActivity.h"
#include "activities/RBEditActivity.h"
#include "activities/RBExportActivity.h"
#include "activities/RBIWebArchiveActivity.h"
#include "activities/RBLocalMoveActivity.h"
#include "activities/RBMoveActivity.h"
#include "activities/RBMusicActivity.h"
#include "activities/RBPDFActivity.h"
#include "activities/RBRenameActivity.h"
#include "activities/RBShareActivity.h"
#include "activities/RBUnZipActivity.h"
#include "activities/RBVideoActivity.h"
#include "activities/RBZipActivity.h"
#include "components/preview/DesktopApplications.h"
#include "components/zip/ZipArchive.h"
#include "icloud/RBiCloud.h"
#include "vocabulary/BVTableSender.h"
#include "vocabulary/PreferenceKeys.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/SecurityScope.h"
#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>

#include <atomic>
#include <condition_variable>

using platform::ActivityViewController;
using platform::Dispatch;
using platform::Error;
using platform::FileManager;
using platform::L;

namespace {

// Path fragment that marks a document held in another provider's shared container; it sets
// `routing.provider` for bare URLs and makes `prepareShareItem` read the document through the
// store rather than from disk.
const QString kProviderMark = QStringLiteral("Containers/Shared/");
// Lowercase words looked for in an activity type; `itemsForActivityType` keeps those the type
// contains, so a type whose lowercase form contains "mail" and no other word gives {"mail"} and
// makes `mailOnly()` true.
const QStringList kTargetWords{QStringLiteral("mail"),    QStringLiteral("print"),
                               QStringLiteral("message"), QStringLiteral("copytopasteboard"),
                               QStringLiteral("safari"),  QStringLiteral("webarchive"),
                               QStringLiteral("music"),   QStringLiteral("pdf"),
                               QStringLiteral("edit"),    QStringLiteral("video")};

// A null entry is never counted as the app's own; otherwise only the text of its container name
// decides.
bool ownEntry(const FileInfoPtr &entry)
{
    return entry && entry->containerName.contains(QLatin1String("Brevane"));
}

// The entries of a selection item (a list of entries, as a typed list or as
// QVariants); false when the item is not one.
bool entriesOf(const QVariant &item, QList<FileInfoPtr> *entries)
{
    // A typed list is taken whole, with no check of its size or its entries.
    if (item.metaType() == QMetaType::fromType<QList<FileInfoPtr>>()) {
        *entries = item.value<QList<FileInfoPtr>>();
        return true;
    }
    // Any other kind of item that is not a QVariantList is not a selection.
    if (item.typeId() != QMetaType::QVariantList)
        return false;
    const QVariantList list = item.toList();
    // An empty QVariantList is rejected here, unlike an empty typed list.
    if (list.isEmpty())
        return false;
    for (const QVariant &v : list) {
        // One element that is not a non-null FileInfoPtr rejects the whole item; entries appended
        // before it stay in `*entries`, but callers ignore them on false.
        if (v.metaType() != QMetaType::fromType<FileInfoPtr>() || !v.value<FileInfoPtr>())
            return false;
        *entries << v.value<FileInfoPtr>();
    }
    return true;
}

// A fresh folder in the app's temporary folder for one prepared item, so
// that two items (or two shares) of one name never meet.
QString freshFolder(const QString &tmp)
{
    // The parent must exist before `mkdtemp` can make a folder in it.
    QDir().mkpath(tmp);
    // The name is appended directly, so `tmp` is expected to end with a separator; `mkdtemp`
    // replaces the six X's in place, e.g. "…/tmp/share-XXXXXX" becomes "…/tmp/share-k3Fz9Q".
    QByteArray pattern = QFile::encodeName(tmp + QStringLiteral("share-XXXXXX"));
    // An empty result means no folder; callers check for it before writing.
    if (!::mkdtemp(pattern.data()))
        return {};
    // The trailing slash lets callers append a file name directly.
    return QFile::decodeName(pattern) + QLatin1Char('/');
}

} // namespace

// ---- Which activities

QStringList BVDelegate::activityNamesFor(const ShareRouting &r)
{
    // These six names lead every list that has files; only the no-files list orders them
    // differently.
    const QStringList head{QStringLiteral("Crop"), QStringLiteral("Music"), QStringLiteral("Video"),
                           QStringLiteral("PDF"),  QStringLiteral("OpenIn"), QStringLiteral("Preview")};
    // Turns a space-separated literal into a list of names.
    const auto list = [](const char *names) { return QString::fromLatin1(names).split(QLatin1Char(' ')); };
    // No file URLs could be taken from the item, so the sheet offers no file-management
    // activities.
    if (!r.files)
        return list("Crop Music Video OpenIn PDF Preview WebArch Browser Photo");
    // Entries outside the app's own container: the list depends on whether they are ubiquitous,
    // how many there are, and whether the path lies in a provider's container.
    if (!r.own) {
        // Not ubiquitous: local management with LMove and Dup, but no Move or Share.
        if (!r.ubique)
            return head + list("WebArch Browser Photo Edit Export LMove Rename Dup Zip UnZip Delete");
        // Two or more ubiquitous entries lose Export, both moves and Dup.
        if (r.count >= 2)
            return head + list("WebArch Browser Photo Edit Rename Share Zip UnZip Delete");
        // A single provider document only gets Edit, Export and Move after the common items.
        if (r.provider)
            return head + list("WebArch Browser Photo Edit Export Move");
        return head + list("WebArch Browser Photo Edit Export LMove Move Rename Share Zip UnZip Delete");
    }
    // Own entries found by a search, thinned by count. For example, 30 entries drop WebArch and
    // Photo, and 51 entries also drop Export and Dup.
    if (r.search) {
        if (r.count <= 1)
            return head + list("WebArch Browser Photo Edit Export Rename Dup Share Zip UnZip Delete");
        if (r.count <= 50)
            return head + list("Browser Edit Export Rename Dup Share Zip UnZip Delete");
        return head + list("Browser Edit Rename Share Zip UnZip Delete");
    }
    // The same 1 and 50 thresholds outside a search, with LMove kept in each list.
    if (r.count <= 1)
        return head + list("WebArch Browser Photo Edit Export Move LMove Rename Dup Share Zip UnZip Delete");
    if (r.count <= 50)
        return head + list("Browser Edit Export LMove Rename Dup Share Zip UnZip Delete");
    return head + list("Browser Edit LMove Rename Share Zip UnZip Delete");
}

QStringList BVDelegate::excludedTypesForManyFiles()
{
    // Posting and messaging targets are hidden from the sheet once the file count reaches
    // `manyFilesForMail`.
    return {ActivityViewController::TypeMessage,         ActivityViewController::TypeMail,
            ActivityViewController::TypePostToTwitter,   ActivityViewController::TypePostToFacebook,
            ActivityViewController::TypePostToFlickr,    ActivityViewController::TypePostToVimeo,
            ActivityViewController::TypePostToTencentWeibo, ActivityViewController::TypePostToWeibo};
}

// Maps a short name from `activityNamesFor` to a new activity. An unknown name returns null, and
// `showActivityViewController` then drops the whole sheet.
platform::Activity *BVDelegate::makeActivity(const QString &name)
{
    // The bridge is made once and shared by every RBActivity as its view controller.
    if (!m_activityBridge)
        m_activityBridge = std::make_unique<BVActivityBridge>(this);
    // OpenIn and Preview work against the controller itself and are not given the bridge.
    if (name == QLatin1String("OpenIn"))
        return new OpenInActivity(m_controller, m_activityItem);
    if (name == QLatin1String("Preview"))
        return new FullScreenPreviewActivity(m_controller);
    RBActivity *activity = nullptr;
    if (name == QLatin1String("Crop"))
        activity = new RBAudioCropActivity;
    else if (name == QLatin1String("Music"))
        activity = new RBMusicActivity;
    else if (name == QLatin1String("Video"))
        activity = new RBVideoActivity;
    else if (name == QLatin1String("PDF"))
        activity = new RBPDFActivity;
    else if (name == QLatin1String("WebArch"))
        activity = new RBIWebArchiveActivity;
    else if (name == QLatin1String("Browser"))
        activity = new OpenInBrowserActivity;
    else if (name == QLatin1String("Photo"))
        activity = new PhotoAppPostActivity;
    else if (name == QLatin1String("Edit"))
        activity = new RBEditActivity;
    else if (name == QLatin1String("Export"))
        activity = new RBExportActivity;
    else if (name == QLatin1String("Move"))
        activity = new RBMoveActivity;
    else if (name == QLatin1String("LMove"))
        activity = new RBLocalMoveActivity;
    else if (name == QLatin1String("Rename"))
        activity = new RBRenameActivity;
    else if (name == QLatin1String("Dup"))
        activity = new RBDuplicateActivity;
    else if (name == QLatin1String("Share"))
        activity = new RBShareActivity;
    else if (name == QLatin1String("Zip"))
        activity = new RBZipActivity;
    else if (name == QLatin1String("UnZip"))
        activity = new RBUnZipActivity;
    else if (name == QLatin1String("Delete"))
        activity = new RBDeleteActivity;
    if (activity)
        activity->setViewController(m_activityBridge.get());
    return activity;
}

// ---- Opening the sheet

void BVDelegate::showActivityViewController(QObject *sender, const QVariant &item)
{
    // The signal is emitted before any work, on the caller's thread.
    Q_EMIT activitySheetRequested(sender, item);
    // A QPointer turns a sender destroyed before the main queue runs into null, so `browser` is
    // null rather than dangling.
    Dispatch::runOnMain([this, sender = QPointer<QObject>(sender), item] {
        BVTableSender *browser = dynamic_cast<BVTableSender *>(sender.data());
        setTableSender(browser);
        QWidget *view = m_controller ? m_controller->view() : nullptr;
        // A title-less overlay stays up while the sheet is built; each path below hides it.
        showHUD(view, QStringLiteral("     "), QString(), false, 0);
        m_fileChosen = false;
        // The sheet is built 0.1 s later, after the overlay has been shown.
        Dispatch::after(0.1, [this, item] {
            m_activityController = nullptr;
            m_ubiqueAction = false;
            BVTableSender *browser = tableSender();
            ShareRouting routing;
            // Search results get their own thinned activity lists in `activityNamesFor`.
            routing.search = browser && browser->isSearchController();
            QVariantList fileUrls;
            QVariant single = item;
            QList<FileInfoPtr> entries;
            // A selection counts as own only if every entry is own: one foreign entry among ten
            // makes `own` false. The ubiquity flag comes from the first entry only.
            if (entriesOf(item, &entries)) {
                m_ubiqueAction = entries.first()->ubique;
                routing.own = true;
                for (const FileInfoPtr &entry : std::as_const(entries)) {
                    routing.own = routing.own && ownEntry(entry);
                    fileUrls << entry->URL;
                }
            } else if (item.metaType() == QMetaType::fromType<FileInfoPtr>() && item.value<FileInfoPtr>()) {
                const FileInfoPtr entry = item.value<FileInfoPtr>();
                routing.own = ownEntry(entry);
                m_ubiqueAction = entry->ubique;
                single = entry->URL;
                fileUrls << entry->URL;
            } else if (item.typeId() == QMetaType::QUrl) {
                const QUrl url = item.toUrl();
                m_ubiqueAction = true;
                const FileInfoPtr entry = browser ? browser->infoOfEntryWithFileURL(url) : nullptr;
                if (entry)
                    routing.own = ownEntry(entry);
                else
                    routing.provider = url.path().contains(kProviderMark);
                fileUrls << url;
            }
            // Any other kind of item leaves `fileUrls` empty, so routing uses the no-files list
            // and the item itself becomes the only placeholder.
            routing.files = !fileUrls.isEmpty();
            routing.ubique = m_ubiqueAction;
            routing.count = int(fileUrls.size());

            QList<platform::Activity *> activities;
            bool complete = true;
            for (const QString &name : activityNamesFor(routing)) {
                platform::Activity *activity = makeActivity(name);
                // One missing activity spoils the whole set, not just its own slot.
                complete = complete && activity;
                if (activity)
                    activities << activity;
            }
            QWidget *view = m_controller ? m_controller->view() : nullptr;
            // No sheet is built: the activities made so far are freed and the overlay is hidden.
            if (!complete || !m_controller) {
                qDeleteAll(activities);
                hideHUD(view);
                return;
            }
            const QVariantList placeholders = routing.files ? fileUrls : QVariantList{single};
            auto *sheet = new ActivityViewController(this, routing.files ? int(fileUrls.size()) : 1, activities,
                                                     placeholders);
            sheet->setObjectName(QStringLiteral("activitySheet"));
            if (fileUrls.size() >= manyFilesForMail)
                sheet->setExcludedActivityTypes(excludedTypesForManyFiles());
            m_activityController = sheet;
            // On a pad, the sheet opens as a popover anchored at the activity button.
            const bool pad = platform::Device::idiom() == platform::Device::Idiom::Pad;
            if (pad) {
                sheet->setModalPresentationStyle(platform::ViewController::PresentationStyle::Popover);
                sheet->setPopoverSource(m_activityItem);
            }
            // The completion may run after the view is gone, so a QPointer is captured for the
            // overlay.
            QPointer<QWidget> hudView(view);
            // When presenting fails, the sheet is deleted here and the overlay hidden at once. On
            // success, the completion hides the overlay.
            if (!m_controller->present(sheet, true, [this, hudView] { hideHUD(hudView); })) {
                delete sheet;
                hideHUD(view);
            }
        });
    });
}

QString BVDelegate::subjectForActivityType(ActivityViewController *, const QString &type)
{
    // Any type whose lowercase form contains "mail" or "message" gets the signature line; every
    // other type gets an empty subject.
    const QString lower = type.toLower();
    if (lower.contains(QLatin1String("mail")) || lower.contains(QLatin1String("message")))
        return L("  Sent from Brevane");
    return QString();
}

// ---- Preparing the items

struct BVDelegate::SharePreparation {
    QStringList words; // the target words the type contains
    QString tmp;       // the app's temporary folder
    ActivityViewController *sheet = nullptr;
    // True only when "mail" is the sole word matched; a type that also contains "message" is not
    // mail-only.
    bool mailOnly() const { return words == QStringList{QStringLiteral("mail")}; }
    // Tests for a matched word by exact list membership, not by substring.
    bool has(const char *word) const { return words.contains(QLatin1String(word)); }
};

// Returns the items the chosen target receives. A null result stops the share; otherwise URL items
// are converted one by one for the matched words.
std::optional<QVariantList> BVDelegate::itemsForActivityType(ActivityViewController *sheet, const QString &type)
{
    const QVariantList placeholders = sheet ? sheet->placeholderItems() : QVariantList();
    QVariantList items;
    // A single placeholder that is itself a list is unwrapped, so [[u1, u2]] is handled as [u1,
    // u2].
    if (placeholders.size() == 1 && placeholders.first().typeId() == QMetaType::QVariantList)
        items = placeholders.first().toList();
    else
        items = placeholders;
    // Copies and archives from an earlier share are removed before new ones are made in the same
    // folder.
    clearTmpDirectory();
    SharePreparation run;
    run.sheet = sheet;
    run.tmp = temporaryDirectory();
    const QString lower = type.toLower();
    for (const QString &word : kTargetWords)
        if (lower.contains(word))
            run.words << word;
    // No target word matched: the placeholders go out unchanged, with no preparation and no
    // overlay cleanup.
    if (run.words.isEmpty())
        return items;
    // The compression preference is read afresh for each share.
    m_compressAttachments = platform::UserDefaults::standard().boolForKey(Pref::CompressAttachments);
    m_hudCanceled = false;

    QVariantList results;
    bool failed = false;
    for (const QVariant &item : std::as_const(items)) {
        // Items that are not URLs pass through untouched.
        if (item.typeId() != QMetaType::QUrl) {
            results << item;
            continue;
        }
        QVariant prepared;
        // One failed item discards everything prepared so far.
        if (!prepareShareItem(run, item.toUrl(), &prepared)) {
            failed = true;
            break;
        }
        results << prepared;
        // A cancel from the overlay stops after the current item, and the items prepared so far
        // are returned.
        if (m_hudCanceled)
            break;
    }
    // The overlay, the cloud access and the sheet pointer are cleared on success and failure
    // alike.
    hideHUD(nullptr);
    setCloudAccess(nullptr);
    m_activityController = nullptr;
    if (failed)
        return std::nullopt;
    return results;
}

// Reads `url` under coordination and converts it for the target; the main
// loop keeps turning meanwhile. False ends the preparation with nothing.
bool BVDelegate::prepareShareItem(SharePreparation &run, const QUrl &url, QVariant *out)
{
    // The state is shared through a shared_ptr between the worker and this thread. `done` is
    // atomic because this thread reads it while the worker writes it; `ok` and `item` are set
    // before `done`.
    struct State {
        std::atomic<bool> done{false};
        bool ok = false;
        QVariant item;
    };
    auto state = std::make_shared<State>();
    // The file name from the original URL names the copies and archives made below.
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    QPointer<ActivityViewController> sheet(run.sheet);
    // The lambda captures a copy of `run`, so it does not depend on the caller's object.
    const SharePreparation target = run;

    // Runs on the worker inside the coordinated read. Every early return leaves `ok` false, which
    // ends the whole preparation.
    const auto convert = [this, state, target, sheet, name](const QUrl &coordinated) {
        QString path = coordinated.toLocalFile();
        // Another provider's document: a copy read through the store.
        if (path.contains(kProviderMark)) {
            const QString folder = freshFolder(target.tmp);
            // These locals live on the worker's stack; the worker waits below until `finish` has
            // run, so the references captured with & stay valid.
            std::mutex m;
            std::condition_variable cv;
            bool finished = false;
            QUrl copy;
            // The retrieval is started on the main thread, and its completions come back there
            // while this worker blocks.
            Dispatch::main([&, folder] {
                RBiCloud::sharedCloud()->retrieveCloudDocumentWithURL(
                    coordinated, [&, folder](std::shared_ptr<platform::Document>, const QByteArray &content,
                                             const Error &error) {
                        const auto finish = [&](const QUrl &result) {
                            std::lock_guard lock(m);
                            copy = result;
                            finished = true;
                            cv.notify_all();
                        };
                        // A retrieval error or a folder that could not be made gives an empty
                        // copy, which becomes `ok == false`.
                        if (error || folder.isEmpty()) {
                            finish({});
                            return;
                        }
                        const QUrl destination = QUrl::fromLocalFile(folder + name);
                        // The retrieved content is saved under the original name in the fresh
                        // folder, and the resulting URL is passed to `finish`.
                        RBiCloud::sharedCloud()->saveAndCloseDocumentWithURL(
                            destination, content,
                            [finish, destination](std::shared_ptr<platform::Document>, const QByteArray &,
                                                  const Error &e) { finish(e ? QUrl() : destination); });
                    });
            });
            std::unique_lock lock(m);
            // The predicate keeps a spurious wake-up from ending the wait early.
            cv.wait(lock, [&] { return finished; });
            state->ok = !copy.isEmpty();
            state->item = copy;
            return;
        }

        const QFileInfo info(path);
        const qint64 size = info.size();
        // With the compression preference on, any target that includes mail is zipped without
        // asking.
        bool mailZip = target.has("mail") && m_compressAttachments;
        // Only a mail-only target with a file over `zipQuestionThreshold` is asked. Answer 0
        // cancels, answer 2 zips, and any other answer sends the file as it is.
        if (size > zipQuestionThreshold && target.mailOnly() && !mailZip) {
            // The overlay is hidden so the question can be shown.
            hideHUD(m_controller ? m_controller->view() : nullptr);
            const int answer = askForZip(sheet, coordinated, size);
            if (answer == 0) {
                // Cancel: the target gets nothing.
                return;
            }
            showHUD(nullptr, QString(), QString(), true, 0);
            mailZip = answer == 2;
        }
        // For a mail-only target, a folder is zipped whatever the answer was.
        if (target.mailOnly() && (info.isDir() || mailZip)) {
            setHUDTitle(stringWithFormat(QStringLiteral("%@ %@"), {L("Zipping"), name}), getMagicWord(), false);
            const QString folder = freshFolder(target.tmp);
            const QString extension = info.suffix().toLower();
            // These extensions are treated as packages and get the copy-and-rename route below.
            const bool package = extension == QLatin1String("pages") || extension == QLatin1String("numbers") ||
                                 extension == QLatin1String("key");
            Error error;
            QString archive = folder + name + QStringLiteral(".zip");
            // No fresh folder means no archive; this is reported through the same error path as a
            // failed zip.
            if (folder.isEmpty()) {
                error = Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                                    QStringLiteral("no folder could be made in %1").arg(target.tmp));
            } else if (package) {
                // The archive keeps the package's name; it is made from a copy.
                const QString copy = folder + name;
                // For a package, the copy is renamed to ".tmp" and zipped to the copy's old path.
                // "Report.pages" becomes folder/"Report.pages", not "Report.pages.zip", and the
                // ".tmp" copy is removed whether or not the steps succeeded.
                const QString moved = copy + QStringLiteral(".tmp");
                error = FileManager::copyItem(path, copy);
                if (!error)
                    error = FileManager::moveItem(copy, moved);
                if (!error) {
                    archive = copy;
                    error = info.isDir() ? brevane::zip::ZipArchive::createFromFolderContents(moved, archive)
                                         : brevane::zip::ZipArchive::create({moved}, archive);
                }
                FileManager::removeItem(moved);
            } else if (info.isDir()) {
                error = brevane::zip::ZipArchive::createFromFolderContents(path, archive);
            } else {
                error = brevane::zip::ZipArchive::create({path}, archive);
            }
            // A failed compression is logged, and the item ends with `ok` false.
            if (error) {
                qWarning("%s %s", qPrintable(stringWithFormat(L("Compressing of %@ failed."), {name})),
                         qPrintable(error.description));
                return;
            }
            // The later steps work on the archive, not the original.
            path = archive;
        }
        // Web-capable targets get the address the file holds, when `getWebURL` finds one.
        if (target.has("safari") || target.has("webarchive") || target.has("message") || target.has("mail")) {
            const QString web = getWebURL(path);
            if (!web.isEmpty()) {
                state->item = QUrl(web);
            } else if (target.has("safari") || target.has("webarchive")) {
                if (!coordinated.toString().contains(QLatin1String("http"))) {
                    qWarning("%s", qPrintable(stringWithFormat(L("No web url found in %@."), {name})));
                    return;
                }
                state->item = coordinated;
            } else {
                // Mail and messages without an address get the local file, or the archive made
                // above.
                state->item = QUrl::fromLocalFile(path);
            }
        } else {
            state->item = QUrl::fromLocalFile(path);
        }
        state->ok = true;
    };

    // The read runs on a worker under a reading intent (waiting for writers
    // of the file), while the main loop keeps turning for the zip question,
    // the overlay and the store's completions. The wait does not poll, so a
    // thousand small items cost no more than their reads.
    const QString path = url.toLocalFile();
    // The security scope is opened and closed around the read, on the worker.
    Dispatch::global([this, state, convert, path] {
        const bool scoped = platform::SecurityScope::startAccessing(path);
        platform::FileCoordinator coordinator;
        const Error error =
            coordinator.coordinateReading(path, [&](const QString &coordinated) { convert(QUrl::fromLocalFile(coordinated)); });
        if (scoped)
            platform::SecurityScope::stopAccessing(path);
        // A coordination error marks the item failed even if `convert` set `ok`.
        if (error) {
            state->ok = false;
            reportCoordinationError(error);
        }
        // `done` is set last, so `ok` and `item` are complete when this thread sees it.
        state->done = true;
        // An empty task is posted so the blocked `processEvents` returns and rechecks `done`.
        Dispatch::main([] {}); // wakes the wait below
    });
    // This nested loop lets the main-thread work started by `convert` run, such as the zip
    // question, the overlay and the store completions. Without it, the worker would wait on the
    // main thread forever.
    QEventLoop wait;
    while (!state->done)
        wait.processEvents(QEventLoop::WaitForMoreEvents);
    *out = state->item;
    return state->ok;
}

// ---- The web-page target

bool BVDelegate::openBrowser(const QUrl &url)
{
    // Only local files are checked: a local file that is not a page returns false, and remote URLs
    // go straight to `showPage`.
    if (!url.isEmpty() && url.isLocalFile()) {
        const QString extension = QFileInfo(url.path()).suffix().toLower();
        static const QStringList pages{QStringLiteral("webarchive"), QStringLiteral("html"), QStringLiteral("htm"),
                                       QStringLiteral("url"), QStringLiteral("webloc")};
        if (!pages.contains(extension))
            return false;
        // A page in the drive is brought to the device through the store first.
        const platform::CloudDrive *drive = platform::CloudDrive::current();
        // A ubiquitous page is fetched first and shown in the completion. True is returned at
        // once, and the QPointer drops the completion if the delegate is gone.
        if (drive && drive->isUbiquitousItem(url.toLocalFile())) {
            showHUD(m_controller ? m_controller->view() : nullptr, QString(), QString(), false, 0);
            const QPointer<BVDelegate> self(this);
            RBiCloud::sharedCloud()->retrieveCloudDocumentWithURL(
                url, [self, url](std::shared_ptr<platform::Document>, const QByteArray &, const Error &error) {
                    if (!self)
                        return;
                    self->hideHUD(nullptr);
                    if (error) {
                        self->showMessage(self->m_controller, L("Error"),
                                          stringWithFormat(L("Error retrieveing document: %@"), {error.description}));
                        return;
                    }
                    self->showPage(url);
                });
            return true;
        }
    }
    return showPage(url);
}

bool BVDelegate::showPage(const QUrl &url)
{
    // When the in-app browser exists, its result is returned and the code below is not reached.
    if (BVWebBrowser::available())
        return openInAppBrowser(url);
    // A build without the web engine: the desktop's browser shows the page.
    if (url.isEmpty())
        return true;
    // Link files are resolved to the address they hold before the desktop browser is called.
    const QString extension = QFileInfo(url.path()).suffix().toLower();
    QUrl page = url;
    if (url.isLocalFile() && (extension == QLatin1String("url") || extension == QLatin1String("webloc"))) {
        page = QUrl(getWebURL(url.toLocalFile()));
        // A link file without an address shows an error, and still returns true, as every path
        // from here on does.
        if (page.isEmpty()) {
            showMessage(m_controller, L("Error"), stringWithFormat(L("No web url found in %@."), {url.fileName()}));
            return true;
        }
    }
    const Error error = DesktopApplications::openInWebBrowser(page);
    if (error)
        showMessage(m_controller, L("Error"), error.description);
    return true;
}

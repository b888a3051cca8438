// Opening what the user taps: a folder pushes its browser, a file goes to the
// viewer its type asks for (FileOpening), a search result leads to its
// folder. Cloud drive files are read through the iCloud store first; one in
// conflict opens the screen that resolves it.

#include "BVTableViewController.h"

#include "FileOpening.h"
#include "icloud/ConflictViewController.h"
#include "icloud/RBiCloud.h"
#include "viewers/ImageDocumentViewController.h"
#include "viewers/MediaPlayback.h"
#include "viewers/TextDocumentViewController.h"
#include "vocabulary/BVCoordinator.h"
#include "vocabulary/BVWebBrowser.h"
#include "vocabulary/PreferenceKeys.h"

#include "components/pdfviewer/PdfReaderViewController.h"
#include "components/preview/PreviewController.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/media/MediaProbe.h"
#include "platform/ubiquity/Document.h"
#include "platform/ui/CollectionView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Storyboard.h"
#include "platform/ui/TabBarController.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>

using platform::L;
using platform::UserDefaults;

namespace {

// A single, process-wide callback, empty until `setOpenedFileAction` sets it.
std::function<void(const FileInfo &)> &openedFileSlot()
{
    static std::function<void(const FileInfo &)> action;
    return action;
}

// The screen viewers are presented from: the coordinator's (the tab screen),
// else the browser itself.
platform::ViewController *presenterFor(platform::ViewController *browser)
{
    // Falls back to the browser when the coordinator has no controller.
    platform::ViewController *controller = BVCoordinator::shared()->controller();
    return controller ? controller : browser;
}

void presentFullScreen(platform::ViewController *presenter, platform::ViewController *screen)
{
    screen->setModalPresentationStyle(platform::ViewController::PresentationStyle::FullScreen);
    screen->setModalTransitionStyle(platform::ViewController::TransitionStyle::CrossDissolve);
    // If the screen could not be presented, nothing owns it, so it is deleted later.
    if (!presenter->present(screen, true))
        screen->deleteLater();
}

} // namespace

void BVTableViewController::setOpenedFileAction(std::function<void(const FileInfo &)> action)
{
    openedFileSlot() = std::move(action);
}

void BVTableViewController::recordOpenedFile(const FileInfo &entry)
{
    // Does nothing while no callback is set.
    if (openedFileSlot())
        openedFileSlot()(entry);
}

// `editFile` and `presentPreview` read the type and URL back from `m_docInteraction`, so it is set
// before either uses it.
void BVTableViewController::setupDocumentControllerWithURL(const QUrl &url) { m_docInteraction.setURL(url); }

// ---- the tap ----------------------------------------------------------------------

void BVTableViewController::didSelectRow(platform::CollectionView *view, const platform::IndexPath &path)
{
    // A null entry ends the tap.
    const FileInfoPtr entry = m_listing.at(path.row);
    if (!entry)
        return;
    // In editing mode a tap only marks the entry selected and refreshes the action button; the row
    // stays selected.
    if (view->isEditing()) {
        {
            std::lock_guard guard(m_listing.lock());
            entry->selected = true;
        }
        updateActionButton();
        return;
    }
    if (entry->deleted)
        return;
    view->deselectRow(path);
    if (isSearchController()) {
        // A result leads to its place; a file opens there unless the user
        // asked for its location only, or it is not on this device yet.
        const bool locationOnly = UserDefaults::standard().boolForKey(Pref::SearchShowLocation) ||
                                  entry->isDirectory || entry->downstate == 2 || entry->downstate == 3;
        // A search result opens only if it is a file on this device and the location preference is
        // off. A folder, or a file with downstate 2 or 3, only shows its place.
        advanceToFolder(entry, !locationOnly);
        return;
    }
    if (entry->isDirectory) {
        // A folder goes through `editFile`, which pushes a browser for it.
        editFile(entry->URL, path.row, true);
        return;
    }
    // With the swap preference on, a tap does what a long press does, at the cell's centre (or a
    // null point if the cell is not built).
    if (UserDefaults::standard().boolForKey(Pref::SwapLongpress)) {
        platform::Cell *cell = view->cellForRow(path);
        handleLongPress(entry, cell ? cell->mapToGlobal(cell->rect().center()) : QPoint());
        return;
    }
    // The callback hears of the file before it is opened.
    if (openedFileSlot())
        openedFileSlot()(*entry);
    editFile(entry->URL, path.row, true);
}

// ---- opening by type ----------------------------------------------------------------

bool BVTableViewController::editFile(const QUrl &url, int row, bool preview)
{
    Q_UNUSED(row);
    const QFileInfo info(url.toLocalFile());
    // A local document package (an RTFD text) opens as one document; in the
    // cloud drive it is a folder, whose files are fetched one by one.
    if (info.isDir() && (m_ubique || !FileOpening::opensAsDocument(url))) {
        platform::NavigationController *nav = navigationController();
        // Without a navigation stack the folder cannot be shown, and false is returned.
        if (!nav)
            return false;
        nav->pushViewController(makeBrowser(QUrl::fromLocalFile(info.absoluteFilePath())), true);
        return true;
    }
    setupDocumentControllerWithURL(url);
    UserDefaults &defaults = UserDefaults::standard();
    FileOpening::Settings settings;
    settings.iosVideoPlayer = defaults.boolForKey(Pref::IosVideoPlayer);
    settings.advPDFReader = defaults.boolForKey(Pref::AdvPDFReader);
    // Web pages, archives and link files go to the in-app browser when the
    // program has one; otherwise they show in the preview.
    const FileOpening::Viewer viewer =
        FileOpening::viewerFor(url, m_docInteraction.typeClosure(), settings, preview,
                               BVWebBrowser::available() ? &BVWebBrowser::accepts : nullptr);

    BVCoordinator *coordinator = BVCoordinator::shared();
    switch (viewer) {
    // Cloud files are fetched first. A local PDF goes straight to the reader, under the HUD shown
    // here.
    case FileOpening::Viewer::PdfViewer:
        coordinator->showHUD(nullptr, QString(), QString(), false, 0);
        if (m_ubique) {
            retrieveAndOpen(url, int(viewer));
            return true;
        }
        openEasyPDF(url); // hides the overlay once the document is loaded
        return true;
    case FileOpening::Viewer::ImageEditor: {
        coordinator->showHUD(nullptr, QString(), QString(), false, 0);
        if (m_ubique) {
            retrieveAndOpen(url, int(viewer));
            return true;
        }
        // Decoded on a worker: the overlay stays up until the editor is there
        // (or has said why it cannot open the picture).
        const QPointer<BVTableViewController> self(this);
        ImageDocumentViewController::openFile(url.toLocalFile(), presenterFor(this),
                                              [self](ImageDocumentViewController *screen) {
                                                  BVCoordinator::shared()->hideHUD(nullptr);
                                                  if (screen && self)
                                                      screen->setBrowser(self.data());
                                              });
        return true;
    }
    case FileOpening::Viewer::TextEditor: {
        coordinator->showHUD(nullptr, QString(), QString(), false, 0.5);
        if (m_ubique) {
            retrieveAndOpen(url, int(viewer));
            return true;
        }
        // Read on a worker: the overlay stays up until the editor is there.
        const QPointer<BVTableViewController> self(this);
        TextDocumentViewController::openFile(url.toLocalFile(), presenterFor(this),
                                             [self](TextDocumentViewController *editor) {
                                                 BVCoordinator::shared()->hideHUD(nullptr);
                                                 if (editor && self)
                                                     editor->setBrowser(self.data());
                                             });
        return true;
    }
    // The coordinator's answer is passed on as this method's result.
    case FileOpening::Viewer::WebBrowser: return coordinator->openBrowser(url);
    case FileOpening::Viewer::VideoPlayer: playVideo(url, row); return true;
    case FileOpening::Viewer::MusicPlayer: playAudio(url, row); return true;
    // Only the preview, and a folder with no navigation stack, return false; every other path
    // returns true.
    case FileOpening::Viewer::Preview: presentPreview(url); return false;
    default: return true;
    }
}

// Fetches a drive document, then opens it in the viewer that `editFile` chose. If the browser is
// gone by then, only the HUD is hidden.
void BVTableViewController::retrieveAndOpen(const QUrl &url, int viewer)
{
    const QPointer<BVTableViewController> self(this);
    RBiCloud::sharedCloud()->retrieveCloudDocumentWithURL(
        url, [self, url, viewer](std::shared_ptr<platform::Document> document, const QByteArray &data,
                                 const platform::Error &error) {
            BVCoordinator *coordinator = BVCoordinator::shared();
            if (!self) {
                coordinator->hideHUD(nullptr);
                return;
            }
            // The text and image editors open from the fetched bytes. The PDF reader reopens the
            // file from its URL.
            const bool needsData = viewer == int(FileOpening::Viewer::ImageEditor) ||
                                   viewer == int(FileOpening::Viewer::TextEditor);
            // An empty drive text file, for example, stops here with "The document has no
            // content."
            if (error || !document || (needsData && data.isEmpty())) {
                coordinator->hideHUD(nullptr);
                const QString why = error ? error.description : L("The document has no content.");
                coordinator->showMessage(nullptr, L("Error"),
                                         platform::stringWithFormat(L("Error retrieveing document: %@"), {why}));
                return;
            }
            // A conflict is checked only after a successful fetch. It opens the resolver instead
            // of the viewer.
            if (document->documentState() & platform::Document::InConflict) {
                coordinator->hideHUD(nullptr);
                self->showConflictScreen(url.toLocalFile());
                return;
            }
            if (viewer == int(FileOpening::Viewer::PdfViewer)) {
                self->openEasyPDF(url); // hides the overlay once the document is loaded
                return;
            } else if (viewer == int(FileOpening::Viewer::TextEditor)) {
                TextDocumentViewController::openCloudData(url, data, presenterFor(self),
                                                          [self](TextDocumentViewController *editor) {
                                                              BVCoordinator::shared()->hideHUD(nullptr);
                                                              if (editor && self)
                                                                  editor->setBrowser(self.data());
                                                          });
                return;
            }
            // The remaining case, the image editor, opens from the fetched bytes.
            ImageDocumentViewController::openCloudData(url, data, presenterFor(self),
                                                       [self](ImageDocumentViewController *screen) {
                                                           BVCoordinator::shared()->hideHUD(nullptr);
                                                           if (screen && self)
                                                               screen->setBrowser(self.data());
                                                       });
        });
}

void BVTableViewController::showConflictScreen(const QString &path)
{
    // The resolver comes from the "Main" storyboard. If the cast fails, nothing is shown.
    auto *resolver = qobject_cast<ConflictViewController *>(
        platform::Storyboard(QStringLiteral("Main")).instantiateViewController(QStringLiteral("ConflictResolver")));
    if (!resolver)
        return;
    resolver->setDocumentName(path);
    auto *nav = new platform::NavigationController(resolver);
    // The resolver is parented to its navigation stack, so deleting `nav` below deletes both.
    resolver->setParent(nav);
    if (!presenterFor(this)->present(nav, true))
        delete nav;
}

void BVTableViewController::playVideo(const QUrl &url, int row)
{
    // A local file goes straight to the stream probe.
    if (!m_ubique) {
        playByStreams(url, row);
        return;
    }
    // A drive file plays once it is on this device.
    BVCoordinator::shared()->showHUD(nullptr, L("Downloading"), QFileInfo(url.toLocalFile()).fileName(), true, 0);
    const QPointer<BVTableViewController> self(this);
    // A failed download only hides the HUD; nothing plays.
    RBiCloud::sharedCloud()->ensureDownloaded(url, [self, url, row](const platform::Error &error) {
        BVCoordinator::shared()->hideHUD(nullptr);
        if (self && !error)
            self->playByStreams(url, row);
    });
}

void BVTableViewController::playByStreams(const QUrl &url, int row)
{
    // The type table sends every Ogg, MP4 and Matroska file here; many hold
    // sound only (Ogg Vorbis, M4A named .mp4). The streams decide. A file
    // that cannot be read in time goes to the video player, which says why.
    platform::MediaProbe::probeAsync(url.toLocalFile(), this, [this, url, row](const platform::MediaProbe &streams) {
        // Only a file the probe reports as sound only goes to the music player; all others go to
        // the video player.
        if (streams.isAudioOnly())
            playAudio(url, row);
        else
            MediaPlayback::presentVideoPlayer(url.toLocalFile(), presenterFor(this));
    });
}

void BVTableViewController::playAudio(const QUrl &url, int row)
{
    // Passing `row` -1 (no row) leaves the listing empty and turns off play-all.
    const bool playAll = UserDefaults::standard().boolForKey(Pref::PlayAllAudio);
    const QString folder = QDir::cleanPath(m_path.toLocalFile());
    QList<QUrl> listing;
    if (row >= 0)
        for (const FileInfoPtr &entry : getFileList())
            listing << entry->URL;
    int selected = 0;
    const QList<QUrl> playlist = MediaPlayback::audioPlaylist(listing, url, folder, playAll && row >= 0, &selected);
    BVCoordinator *coordinator = BVCoordinator::shared();
    // With more than one track, the HUD subtitle reads "Loading All Audio Files in " followed by
    // the folder name.
    const bool all = playlist.size() > 1;
    const QString loading = platform::stringWithFormat(QStringLiteral("%@%@"),
                                                       {L("Loading All Audio Files in "), QFileInfo(folder).fileName()});
    if (!m_ubique) {
        if (all)
            coordinator->showHUD(nullptr, QFileInfo(url.toLocalFile()).fileName(), loading, false, 0);
        // Locally the player opens at once, and the HUD is hidden straight after.
        MediaPlayback::presentMusicPlayer(playlist, selected, folder, presenterFor(this));
        coordinator->hideHUD(nullptr);
        return;
    }
    // Drive files: each one brought to this device, one after the other;
    // the first error ends it.
    coordinator->showHUD(nullptr, QFileInfo(url.toLocalFile()).fileName(), all ? loading : QString(), true, 0);
    const QPointer<BVTableViewController> self(this);
    // `next` refers to itself through the `shared_ptr`, forming a cycle. It is broken by setting
    // it to nullptr when the player is shown or a download fails.
    auto next = std::make_shared<std::function<void(int)>>();
    *next = [self, playlist, selected, folder, next](int index) {
        if (!self) {
            BVCoordinator::shared()->hideHUD(nullptr);
            return;
        }
        if (index >= playlist.size()) {
            MediaPlayback::presentMusicPlayer(playlist, selected, folder, presenterFor(self));
            BVCoordinator::shared()->hideHUD(nullptr);
            *next = nullptr; // ends the cycle of the shared function
            return;
        }
        // Downloads happen one at a time. For three tracks: index 0, then 1, then 2, then index 3
        // shows the player.
        RBiCloud::sharedCloud()->ensureDownloaded(playlist.at(index), [next, index](const platform::Error &error) {
            if (error) {
                BVCoordinator::shared()->hideHUD(nullptr);
                *next = nullptr;
                return;
            }
            // Recurses only while the cycle has not been broken.
            if (*next)
                (*next)(index + 1);
        });
    };
    (*next)(0);
}

bool BVTableViewController::openEasyPDF(const QUrl &url)
{
    auto *reader = new PdfReaderViewController;
    // Export and mail are turned off in the reader; printing stays on.
    reader->setExportEnabled(false);
    reader->setMailEnabled(false);
    reader->setPrintEnabled(true);
    const QPointer<BVTableViewController> self(this);
    // Closing goes through the browser while it lives; otherwise the reader dismisses itself.
    reader->setCloseHandler([self](PdfReaderViewController *r) {
        if (self)
            self->dismissReaderViewController(r);
        else
            r->dismiss(true);
    });
    // The reader may be deleted before the callbacks run, so they reach it through a `QPointer`.
    const QPointer<PdfReaderViewController> guarded(reader);
    // Presents the reader full screen, or deletes it when no browser is left to present from.
    const auto show = [self, guarded] {
        if (!guarded)
            return;
        platform::ViewController *presenter = self ? presenterFor(self) : nullptr;
        if (presenter)
            presentFullScreen(presenter, guarded);
        else
            guarded->deleteLater();
    };
    // Checked and loaded in the background, under the overlay (the one the
    // opening put up, or one of its own).
    BVCoordinator::shared()->showHUD(nullptr, QString(), QString(), false, 0);
    // Every outcome hides the HUD first. The reader is then shown, asks for a password, or reports
    // its error and is deleted.
    reader->open(url.toLocalFile(), [self, guarded, show](PdfReaderViewController::OpenResult result) {
        BVCoordinator::shared()->hideHUD(nullptr);
        if (!guarded)
            return;
        switch (result) {
        case PdfReaderViewController::OpenResult::Opened: show(); break;
        case PdfReaderViewController::OpenResult::NeedsPassword:
            if (!self) {
                guarded->deleteLater();
                break;
            }
            // A wrong or refused password deletes the reader; a correct one shows it.
            guarded->askForPassword(presenterFor(self), [show, guarded](bool opened) {
                if (opened)
                    show();
                else if (guarded)
                    guarded->deleteLater();
            });
            break;
        case PdfReaderViewController::OpenResult::Failed:
            BVCoordinator::shared()->showMessage(nullptr, L("Error"), guarded->errorText());
            guarded->deleteLater();
            break;
        }
    });
    return true;
}

void BVTableViewController::dismissReaderViewController(platform::ViewController *reader)
{
    if (reader)
        reader->dismiss(true);
}

void BVTableViewController::presentPreview(const QUrl &url)
{
    setupDocumentControllerWithURL(url);
    // The preview reads its file from the URL just set on `m_docInteraction`.
    auto *preview = new PreviewController(m_docInteraction.URL().toLocalFile());
    preview->setDoneHandler([](PreviewController *p) { p->dismiss(true); });
    presentFullScreen(presenterFor(this), preview);
}

// ---- a search result's place ----------------------------------------------------------

void BVTableViewController::advanceToFolder(const FileInfoPtr &entry, bool open)
{
    // An external entry is found through its local copy. The path is cleaned so it can be compared
    // as a string below.
    const QString target = QDir::cleanPath(entry->external ? entry->localURL.toLocalFile() : entry->path());
    // A result that is no longer on disk leads nowhere.
    if (target.isEmpty() || !QFileInfo::exists(target))
        return;
    QString folder = QFileInfo(target).path();
    // A directory that the interaction types as `public.data` is itself the folder, unless the
    // location preference is on; anything else goes to its parent.
    if (QFileInfo(target).isDir() &&
        platform::DocumentInteraction::typeForURL(QUrl::fromLocalFile(target)) == QLatin1String("public.data") &&
        !UserDefaults::standard().boolForKey(Pref::SearchShowLocation))
        folder = target;

    BVCoordinator *coordinator = BVCoordinator::shared();
    platform::ViewController *controller = coordinator->controller();
    // The current tab's navigation stack (this browser's own outside the tab screen).
    platform::NavigationController *nav = nullptr;
    // The tab screen's selected stack is used; otherwise the browser's own stack.
    if (auto *tabs = qobject_cast<platform::TabBarController *>(controller))
        nav = qobject_cast<platform::NavigationController *>(tabs->selectedViewController());
    if (!nav)
        nav = navigationController();
    // An empty or missing stack ends the move.
    if (!nav || nav->viewControllers().isEmpty())
        return;
    if (controller && controller->presentedViewController())
        controller->dismiss(false); // the search screen
    coordinator->showHUD(nullptr, L("Moving to folder"), QFileInfo(folder).fileName(), false, 0);
    // The stack is rebuilt from its root, which must be a browser.
    nav->popToRootViewController(false);
    auto *root = qobject_cast<BVTableViewController *>(nav->viewControllers().first());
    if (!root) {
        coordinator->hideHUD(nullptr);
        return;
    }
    // Loading the view sets the root's folder, which the prefix test below needs.
    root->view(); // loaded, so its folder is known
    const QString rootPath = QDir::cleanPath(root->path().toLocalFile());
    BVTableViewController *last = root;
    // For root `/D` and folder `/D/a/b`, browsers for `/D/a` and `/D/a/b` are pushed, and the last
    // one gets the scroll. A folder outside the root leaves the root showing.
    if (folder.startsWith(rootPath + QLatin1Char('/'))) {
        QString sofar = rootPath;
        for (const QString &component : folder.mid(rootPath.size()).split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            sofar += QLatin1Char('/') + component;
            BVTableViewController *next = root->makeBrowser(QUrl::fromLocalFile(sofar));
            nav->pushViewController(next, false);
            last = next;
        }
    }
    coordinator->hideHUD(nullptr);
    const QPointer<BVTableViewController> shown(last);
    // The scroll waits for the next main-queue turn, after the pushes. The browser may be gone by
    // then, which the `QPointer` checks.
    platform::Dispatch::main([shown, target, open] {
        if (!shown)
            return;
        shown->setScrollTableToFile(target);
        shown->setSearchResult(true);
        // `open` decides whether the file is opened after the scroll or only shown.
        shown->doScrollTableToFile(open);
    });
}

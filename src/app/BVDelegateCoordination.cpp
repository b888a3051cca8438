// The coordinator's start-up, its coordinated accesses and the actions that
// need no more than one of them: download check, edit, delete forwarding,
// public link; and the two notifications every file action ends with.
#include "BVDelegate.h"

#include "vocabulary/BVTableSender.h"

#include "components/fileaccess/TimedFileAccess.h"
#include "icloud/RBiCloud.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/Localization.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/SecurityScope.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLocale>

#include <cstdlib>
#include <ctime>

using platform::Dispatch;
using platform::Error;
using platform::L;
using platform::SecurityScope;

// Resets the per-session state, then begins watching reachability. The main window is taken from
// the application's key window only when none is set yet, so a window set earlier is kept.
void BVDelegate::initBVDelegate(platform::ViewController *screen)
{
    m_controller = screen;
    m_theUrl.clear();
    m_fileChosen = false;
    m_hud = nullptr;
    m_hudGesture = nullptr;
    m_compressAttachments = false;
    // Seeds std::rand, which getMagicWord draws from, so the waiting words differ from one launch
    // to the next.
    std::srand(unsigned(std::time(nullptr)));
    if (!m_mainWindow)
        m_mainWindow = platform::Application::shared().keyWindow();
    m_netWarningShown = false;
    // The current network state is stored as the previous one before watching starts, so the first
    // reachabilityChanged compares against the present state rather than against false defaults.
    const auto status = platform::Reachability::shared().status();
    m_prevNet = status.networkAvailable;
    m_prevWifi = status.wifi;
    // Drops any access left from an earlier coordination.
    setCloudAccess(nullptr);
    m_sendURL.clear();
    {
        // Every read and write of m_scrollToFile and m_cloudAccess in these files holds
        // m_fieldsMutex.
        std::lock_guard lock(m_fieldsMutex);
        m_scrollToFile.clear();
    }
    m_batchActionActive = false;
    // Comes last, so the reachability handler sees every field above already set.
    startWatchingReachability(); // runs reachabilityChanged once
}

// Returns a copy of the shared pointer, so the caller keeps that access alive even if a new
// coordination replaces it.
std::shared_ptr<TimedFileAccess> BVDelegate::cloudAccess() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_cloudAccess;
}

void BVDelegate::setCloudAccess(std::shared_ptr<TimedFileAccess> access)
{
    // old is declared before the lock, so the lock is released first and the replaced access is
    // destroyed outside the mutex.
    std::shared_ptr<TimedFileAccess> old;
    std::lock_guard lock(m_fieldsMutex);
    old = std::exchange(m_cloudAccess, std::move(access));
}

QString BVDelegate::scrollToFile() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_scrollToFile;
}

QString BVDelegate::stringWithFormat(const QString &format, const QStringList &args)
{
    return platform::stringWithFormat(format, args);
}

// ---- Coordinated access

namespace {

// Starts security-scoped access to each path; stop() ends the ones granted.
struct ScopedAccess {
    // Holds only the paths whose startAccessing succeeded, so stop never ends access that was not
    // begun.
    QStringList granted;
    explicit ScopedAccess(const QStringList &paths)
    {
        for (const QString &p : paths)
            if (SecurityScope::startAccessing(p))
                granted << p;
    }
    void stop()
    {
        for (const QString &p : std::as_const(granted))
            SecurityScope::stopAccessing(p);
        // Clearing makes a second stop call do nothing.
        granted.clear();
    }
};

} // namespace

// Returns whether a message was shown. It returns false for no error, for a coordination the
// overlay cancelled, and for a user-cancelled error. The text comes from the
// NSLocalizedDescription entry, falling back to the error's description, and the overlay is hidden
// before the message appears.
bool BVDelegate::reportCoordinationError(const Error &error)
{
    if (!error || m_coordinationCanceled || error.code == Error::UserCancelled)
        return false;
    const QString text = error.userInfo.value(QStringLiteral("NSLocalizedDescription"), error.description).toString();
    hideHUD(nullptr);
    showMessage(m_controller, L("Error!"), text);
    return true;
}

void BVDelegate::coordReadFileAction(QObject *, const QUrl &url, int, CoordMethod method, CoordCompletion completion)
{
    // Shared so that the completion lambda's copy keeps the same granted list until it runs.
    auto scope = std::make_shared<ScopedAccess>(QStringList{url.toLocalFile()});
    auto access = std::make_shared<TimedFileAccess>();
    // The new access becomes the current one; the previous one is released in setCloudAccess.
    setCloudAccess(access);
    // Reset before each coordination, since hudWasCancelled sets it and would otherwise hide this
    // coordination's errors.
    m_coordinationCanceled = false;
    // The int options argument is ignored, and 0 is passed instead.
    access->coordinateRead(url, 0, std::move(method), [this, scope, completion](const Error &e) {
        scope->stop();
        // The result is ignored. The error still reaches the completion, so callers see it even
        // after a message was shown.
        reportCoordinationError(e);
        if (completion)
            completion(e);
    });
}

void BVDelegate::coordWriteFileAction(QObject *, const QUrl &url, int, CoordMethod method, CoordCompletion completion)
{
    auto scope = std::make_shared<ScopedAccess>(QStringList{url.toLocalFile()});
    auto access = std::make_shared<TimedFileAccess>();
    setCloudAccess(access);
    m_coordinationCanceled = false;
    access->coordinateWrite(url, 0, std::move(method), [this, scope, completion](const Error &e) {
        scope->stop();
        reportCoordinationError(e);
        if (completion)
            completion(e);
    });
}

void BVDelegate::coordReadWriteFileAction(QObject *, const QUrl &fromUrl, int, const QUrl &toUrl, int,
                                          CoordMethod2 method, CoordCompletion completion)
{
    // Access is started on both ends, source first.
    auto scope = std::make_shared<ScopedAccess>(QStringList{fromUrl.toLocalFile(), toUrl.toLocalFile()});
    auto access = std::make_shared<TimedFileAccess>();
    setCloudAccess(access);
    m_coordinationCanceled = false;
    access->coordinateReadWrite(fromUrl, toUrl, 0, std::move(method), [this, scope, completion](const Error &e) {
        scope->stop();
        reportCoordinationError(e);
        if (completion)
            completion(e);
    });
}

// ---- Download check, edit, delete

int BVDelegate::checkDownload(const QUrl &url, const QString &detail, bool cancel)
{
    RBiCloud *cloud = RBiCloud::sharedCloud();
    // Codes 0 and 1 leave the overlay alone. Any higher code shows "Downloading <name>", and only
    // code 2 also requests the download; code 3, for example, shows the overlay without a request.
    const int code = cloud->checkFileDownloadState(url);
    if (code > 1) {
        const QString title = QStringLiteral("%1 %2").arg(L("Downloading"), QFileInfo(url.toLocalFile()).fileName());
        // An overlay that is up is retitled, because showHUD on an active overlay keeps its old
        // texts.
        if (m_hudActive)
            setHUDTitle(title, detail, cancel);
        else
            showHUD(nullptr, title, detail, cancel, 0);
        if (code == 2)
            cloud->downloadFileIfNotAvailable(url);
    }
    return code;
}

void BVDelegate::editDocument(const QUrl &url, QObject *)
{
    // Shows a cancelable overlay if the file is not local yet. The returned code is not used.
    checkDownload(url, QString(), true);
    Dispatch::main([this, url] {
        BVTableSender *browser = tableSender();
        // The overlay is hidden only when there is no browser or editFile fails; on success it is
        // left up.
        if (!browser || !browser->editFile(url, -1, false))
            hideHUD(nullptr);
    });
}

void BVDelegate::deleteDocuments(QObject *, const QList<QUrl> &items)
{
    // Without a browser, nothing is deleted.
    if (BVTableSender *browser = tableSender())
        browser->deleteDocuments(items);
}

// ---- Public link

void BVDelegate::shareDocument(const QUrl &url, QObject *sender)
{
    const QString name = QFileInfo(url.toLocalFile()).fileName();
    // A grace time of 0.5 lets a quick share finish without the overlay ever being drawn.
    showHUD(nullptr, L("Sharing"), stringWithFormat(L("Generating public URL for %@"), {name}), false, 0.5);
    coordReadFileAction(
        sender, url, ReadingWithoutChanges,
        [this, name](const QUrl &coordinated) {
            // Shares the coordinated URL, which may differ from the one asked for.
            RBiCloud::sharedCloud()->shareDocument(
                coordinated.toLocalFile(), [this, name](const QUrl &link, const QDateTime &expires, const Error &e) {
                    if (e) {
                        hideHUD(nullptr);
                        showMessage(m_controller, L("Error"), stringWithFormat(L("Sharing of %@ failed."), {name}));
                        return;
                    }
                    // The locale's form of weekday, day and abbreviated month.
                    const QString date = QLocale().toString(expires.toLocalTime().date(), QStringLiteral("ddd, MMM d"));
                    const QString text = stringWithFormat(
                        L("iCloud Document, %@, shared to public URL:\n\n%@\n\nShare expiration date: %@"),
                        {name, link.toString(), date});
                    // The sheet is requested before the overlay is hidden.
                    showActivityViewController(nullptr, text);
                    hideHUD(nullptr);
                });
        },
        [this](const Error &e) {
            // This also hides the overlay for cancellations, which reportCoordinationError skips.
            if (e)
                hideHUD(nullptr);
        });
}

void BVDelegate::showActivityViewController(QObject *sender, const QVariant &item)
{
    // Besides the signal, the text is always copied to the clipboard and confirmed with a message
    // on the main thread.
    Q_EMIT activitySheetRequested(sender, item);
    // A URL item is copied in its string form; any other item is copied through toString.
    const QString text = item.typeId() == QMetaType::QUrl ? item.toUrl().toString() : item.toString();
    Dispatch::runOnMain([this, text] {
        QGuiApplication::clipboard()->setText(text);
        showMessage(m_controller, L("Copied to Clipboard"), text);
    });
}

// ---- Notifications

void BVDelegate::scrollTableToFile(const QString &path)
{
    // An empty path posts nothing.
    if (path.isEmpty())
        return;
    // The path is stored only while the post runs, so observers calling scrollToFile() during the
    // notification see it; afterwards it reads empty again.
    Dispatch::runOnMain([this, path] {
        {
            std::lock_guard lock(m_fieldsMutex);
            m_scrollToFile = path;
        }
        // The lock is not held across the post, so a handler can call scrollToFile() without
        // blocking on it.
        platform::NotificationCenter::defaultCenter().post(Notify::ScrollTableToFile, path);
        std::lock_guard lock(m_fieldsMutex);
        m_scrollToFile.clear();
    });
}

void BVDelegate::postBatchActionFinished(BatchAction action)
{
    Dispatch::runOnMain([this, action] {
        BVTableSender *browser = tableSender();
        // The notification's object is the browser's notificationObject, or an empty QVariant when
        // there is no browser.
        BatchActionFinished::post(browser ? browser->notificationObject() : QVariant(), action);
    });
}

void BVDelegate::postBatchActionFinished(BatchAction action, const QList<FileInfoPtr> &files)
{
    Dispatch::runOnMain([this, action, files] {
        BVTableSender *browser = tableSender();
        BatchActionFinished::post(browser ? browser->notificationObject() : QVariant(), action, files);
    });
}

// The iCloud store: documents read and written whole, paths and files, and
// the document operations by path (state, conflicts, rename, share, delete).
#include "RBiCloud.h"

#include "RBiCloudDocument.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/SecurityScope.h"
#include "platform/ubiquity/CloudDrive.h"
#include "platform/ubiquity/UbiquityKeys.h"

#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFileInfo>

using namespace platform;
namespace keys = platform::ubiquity;

namespace {

Error emptyURLError()
{
    return Error::make(QStringLiteral("The specified url was empty / blank and could not be saved. Specify a document "
                                      "name next time."),
                       1, QStringLiteral("The specified url was empty / blank and could not be saved."));
}

Error documentError(int code, const QString &text, const QUrl &url)
{
    Error e = Error::make(text, code, text);
    e.userInfo.insert(QStringLiteral("FileURL"), url);
    return e;
}

// Signed in means a non-empty identity token; every document and file operation below checks this
// before touching the drive.
bool available() { return !CloudDrive::shared().identityToken().isEmpty(); }

// Without an account nothing is read or written, but the caller still hears
// back (on the main thread), so whatever waits on it ends.
void failSignedOut(const QUrl &url, const RBiCloud::DocumentCompletion &completion, const QString &action)
{
    // Code 300 marks the signed-out case, and the message reads, for example, "Could not read the
    // document, a.txt: …".
    const Error e = documentError(
        300, QStringLiteral("Could not %1 the document, %2: iCloud is not available (no account is signed in).")
                 .arg(action, url.fileName()),
        url);
    // The completion always goes through the main queue, so it runs after the caller returns even
    // when called from main; an empty URL, by contrast, is answered at once on the caller's
    // thread.
    Dispatch::main([completion, e] { completion(nullptr, {}, e); });
}

} // namespace

// ---- documents -------------------------------------------------------------------

void RBiCloud::whenDownloaded(const QUrl &url, QDeadlineTimer deadline, bool seenWorking,
                              std::function<void(const platform::Error &)> then)
{
    // Polls until the file is here: codes 0 and 1 mean the bytes are on this device, even if not
    // the latest, which is enough.
    const int state = checkFileDownloadState(url);
    if (state == 0 || state == 1) {
        then({});
        return;
    }
    const QVariantMap values = CloudDrive::shared().resourceValues(url.toLocalFile());
    // Working means downloading (3) or a download requested. Each poll passes this flag on as
    // seenWorking, so a download that was seen working and then neither runs nor is requested
    // counts as stopped.
    const bool working = state == 3 || values.value(keys::URLUbiquitousItemDownloadRequestedKey).toBool();
    QString why;
    // Checked in this order: account gone, item gone (state below zero), download stopped, then
    // the deadline. A file that stays at 2 without a request keeps waiting until the deadline.
    if (!available())
        why = QStringLiteral("iCloud is not available (no account is signed in).");
    else if (state < 0)
        why = QStringLiteral("it is no longer on iCloud Drive.");
    else if (seenWorking && !working)
        why = QStringLiteral("its download stopped.");
    else if (deadline.hasExpired())
        why = QStringLiteral("its download takes too long.");
    if (!why.isEmpty()) {
        // Code 200, e.g. "Could not download the document, a.txt: its download takes too long."
        then(documentError(200, QStringLiteral("Could not download the document, %1: %2").arg(url.fileName(), why),
                           url));
        return;
    }
    // Retries after 0.1 seconds with the same deadline; with DownloadWaitMs of 600000 that is at
    // most about 6000 polls.
    Dispatch::after(0.1, [this, url, deadline, working, then = std::move(then)]() mutable {
        whenDownloaded(url, deadline, working, std::move(then));
    });
}

void RBiCloud::ensureDownloaded(const QUrl &url, std::function<void(const platform::Error &)> completion)
{
    const int state = checkFileDownloadState(url);
    // Only code 2 starts a download; at 3 one is already running.
    if (state == 2)
        downloadFileIfNotAvailable(url);
    // Drive items all go through the poll, which answers at once for 0 and 1.
    if (state == 0 || state == 1 || state == 2 || state == 3) {
        whenDownloaded(url, QDeadlineTimer(DownloadWaitMs), false, std::move(completion));
        return;
    }
    // Not a drive item (or undetermined): as it is, when it is there at all.
    const Error error = QFileInfo::exists(url.toLocalFile())
                            ? Error()
                            : documentError(200, QStringLiteral("%1 is not there.").arg(url.fileName()), url);
    Dispatch::main([completion = std::move(completion), error] { completion(error); });
}

void RBiCloud::retrieveCloudDocumentWithURL(const QUrl &url, DocumentCompletion completion)
{
    // An empty URL is answered synchronously on the caller's thread, with no document.
    if (url.isEmpty()) {
        completion(nullptr, {}, emptyURLError());
        return;
    }
    if (!available()) {
        failSignedOut(url, completion, QStringLiteral("read"));
        return;
    }
    const int downloadState = checkFileDownloadState(url);
    if (downloadState == 2 || downloadState == 3) {
        // On the drive but not on this device: fetch it first. Making an
        // empty document in its place would replace the drive's copy.
        downloadFileIfNotAvailable(url);
        // After the download the call starts over and finds 0 or 1, reaching the read below; a
        // failed download ends with no document, so the completion still runs once.
        whenDownloaded(url, QDeadlineTimer(DownloadWaitMs), false, [this, url, completion](const Error &error) {
            if (error)
                completion(nullptr, {}, error);
            else
                retrieveCloudDocumentWithURL(url, completion);
        });
        return;
    }
    const QString path = url.toLocalFile();
    // scoped records whether access started, so the callbacks below end only access that was
    // actually started.
    const bool scoped = SecurityScope::startAccessing(path);
    auto document = std::make_shared<RBiCloudDocument>(path);
    // A missing file is saved as a new, empty document; the save result is ignored and the
    // completion gets no error.
    if (!QFileInfo::exists(path)) {
        document->saveToURL(path, Document::SaveOperation::ForCreating, [document, completion, path, scoped](bool) {
            if (scoped)
                SecurityScope::stopAccessing(path);
            Dispatch::main([document, completion] { completion(document, document->contents(), {}); });
        });
        return;
    }
    if (document->isClosed()) {
        // No callback queue is given, so this block runs on the document's queue and itself moves
        // each completion to main.
        document->dataWithCallbackQueue(
            {}, [document, completion, url, path, scoped](const QByteArray &data, const Error &error) {
                if (!error) {
                    Dispatch::main([document, completion, data, path, scoped] {
                        // The completion runs before the scoped access ends.
                        completion(document, data, {});
                        if (scoped)
                            SecurityScope::stopAccessing(path);
                    });
                    return;
                }
                // A failed read still returns the document and whatever contents it holds, with
                // code 200 naming the URL.
                const Error e = documentError(200,
                                              QStringLiteral("%1 error while retrieving document, %2, from iCloud")
                                                  .arg(QStringLiteral("Coordinated read"), url.toString()),
                                              url);
                Dispatch::main([document, completion, e] { completion(document, document->contents(), e); });
            });
        return;
    }
    const int state = document->documentState();
    // An open document in conflict is returned with its contents and an error, so the caller can
    // show it but is told to resolve first.
    if (state & Document::InConflict) {
        const Error e = documentError(200,
                                      QStringLiteral("The iCloud document, %1, is in conflict. Please resolve this "
                                                     "conflict before editing the document.")
                                          .arg(url.fileName()),
                                      url);
        Dispatch::main([document, completion, e] { completion(document, document->contents(), e); });
    } else {
        Dispatch::main([document, completion] { completion(document, document->contents(), {}); });
    }
}

void RBiCloud::saveAndCloseDocumentWithURL(const QUrl &url, const QByteArray &content, DocumentCompletion completion)
{
    if (url.isEmpty()) {
        completion(nullptr, {}, emptyURLError());
        return;
    }
    if (!available()) {
        failSignedOut(url, completion, QStringLiteral("save"));
        return;
    }
    const QString path = url.toLocalFile();
    // A plain Document is used for writing; the change count marks the new contents as an edit
    // before the save.
    auto document = std::make_shared<Document>(path);
    document->setContents(content);
    document->updateChangeCount(Document::ChangeKind::Done);
    const bool exists = QFileInfo::exists(path);
    // An existing path is overwritten, a missing one created; the choice also picks the failure
    // text, e.g. "Save for overwriting error while writing to the document, …" with code 100.
    const auto operation = exists ? Document::SaveOperation::ForOverwriting : Document::SaveOperation::ForCreating;
    // Unlike reading, these completions are called directly from the save and close handlers, not
    // dispatched to main.
    document->saveToURL(path, operation, [document, completion, url, exists](bool saved) {
        if (!saved) {
            const QString text = exists ? QStringLiteral("%1 error while writing to the document, %2, in iCloud")
                                        : QStringLiteral("%1 error while creating the document, %2, in iCloud");
            completion(document, document->contents(),
                       documentError(100,
                                     text.arg(exists ? QStringLiteral("Save for overwriting")
                                                     : QStringLiteral("Save for creating"),
                                              url.toString()),
                                     url));
            return;
        }
        // The document is closed only after a successful save; a failed close gives code 110.
        document->closeWithCompletionHandler([document, completion, url](bool closed) {
            if (closed)
                completion(document, document->contents(), {});
            else
                completion(document, document->contents(),
                           documentError(110,
                                         QStringLiteral("%1 error while saving the document, %2, to iCloud")
                                             .arg(QStringLiteral("Close"), url.toString()),
                                         url));
        });
    });
}

// ---- paths and files -------------------------------------------------------------

QUrl RBiCloud::ubiquitousDocumentsDirectoryURL()
{
    // The container URL is cached; an empty folder leaves it empty, so the next call tries again.
    if (m_containerURL.isEmpty()) {
        // The app's own container is known here; the server is not asked.
        CloudDrive &drive = CloudDrive::shared();
        drive.chooseDefaultContainer(DefaultContainerIdentifier, DefaultContainerName);
        const QString folder = drive.knownContainerFolder();
        m_containerURL = folder.isEmpty() ? QUrl() : QUrl::fromLocalFile(folder);
    }
    if (m_containerURL.isEmpty())
        return {};
    const QString documents = m_containerURL.toLocalFile() + QStringLiteral("/Documents");
    const QFileInfo info(documents);
    // A missing Documents path, not even a dangling link, is created. Anything there that is not a
    // directory is removed and made again; isDir follows links, so a link to a directory is kept.
    if (!info.exists() && !info.isSymLink()) {
        FileManager::createDirectory(documents, true);
    } else if (!info.isDir()) {
        FileManager::removeItem(documents);
        FileManager::createDirectory(documents, true);
    }
    qDebug() << "Documents URL:" << documents;
    return QUrl::fromLocalFile(documents);
}

QString RBiCloud::ubiRelativeFileName(const QUrl &url)
{
    const QUrl folder = ubiquitousDocumentsDirectoryURL();
    if (folder.isEmpty())
        return {};
    // Cuts the Documents path off the front: folder /C/Documents and url /C/Documents/a.txt give
    // "/a.txt". The url is assumed to lie under the folder.
    return url.toLocalFile().mid(folder.toLocalFile().size());
}

QUrl RBiCloud::getDocURL(const QString &name)
{
    const QUrl folder = ubiquitousDocumentsDirectoryURL();
    if (folder.isEmpty())
        return {};
    return QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + name);
}

bool RBiCloud::fileInAppContainer(const QUrl &url)
{
    const QUrl folder = ubiquitousDocumentsDirectoryURL();
    if (folder.isEmpty() || !QFileInfo(folder.toLocalFile()).isDir())
        return false;
    // A substring test: true when the Documents path appears anywhere in the url's path.
    return url.toLocalFile().contains(folder.toLocalFile());
}

std::optional<quint64> RBiCloud::fileSize(const QString &path)
{
    // Each of the three date and size queries gives nullopt when signed out or when the file is
    // missing; only the created date skips the log.
    if (!available())
        return std::nullopt;
    const FileAttributes a = FileManager::attributes(path);
    if (!a.exists) {
        qDebug().noquote() << QStringLiteral("[iCloud] File not found: %1").arg(path);
        return std::nullopt;
    }
    return quint64(a.size);
}

std::optional<QDateTime> RBiCloud::fileModifiedDate(const QString &path)
{
    if (!available())
        return std::nullopt;
    const FileAttributes a = FileManager::attributes(path);
    if (!a.exists) {
        qDebug().noquote() << QStringLiteral("[iCloud] File not found: %1").arg(path);
        return std::nullopt;
    }
    return a.modified;
}

std::optional<QDateTime> RBiCloud::fileCreatedDate(const QString &path)
{
    if (!available())
        return std::nullopt;
    const FileAttributes a = FileManager::attributes(path);
    if (!a.exists)
        return std::nullopt;
    return a.created;
}

// False when signed out, even for a file that exists on disk.
bool RBiCloud::doesFileExistInCloud(const QString &path) { return available() && FileManager::exists(path); }

std::optional<QList<QUrl>> RBiCloud::listCloudFiles()
{
    if (!available())
        return std::nullopt;
    const QUrl folder = ubiquitousDocumentsDirectoryURL();
    if (folder.isEmpty())
        return std::nullopt;
    QList<QUrl> out;
    // Each directory entry name is joined to the Documents path, giving full file URLs.
    for (const QString &name : FileManager::contentsOfDirectory(folder.toLocalFile()))
        out << QUrl::fromLocalFile(folder.toLocalFile() + QLatin1Char('/') + name);
    return out;
}

bool RBiCloud::docNameExistsIniCloudURLs(const QList<QUrl> &urls, const QString &name)
{
    // Compares the last path component exactly and case-sensitively.
    for (const QUrl &u : urls)
        if (u.fileName() == name)
            return true;
    return false;
}

QString RBiCloud::getDocFilename(const QList<QUrl> &urls, const QString &prefix, bool uniqueInObjects,
                                 const QString &extension)
{
    QString candidate = QStringLiteral("%1.%2").arg(prefix, extension);
    // With uniqueInObjects the plain name is returned without looking at urls.
    if (uniqueInObjects)
        return candidate;
    // Counts up until a name is free: prefix "Note", extension "txt" and urls holding Note.txt and
    // Note 1.txt give "Note 1.txt", then "Note 2.txt", which is returned.
    for (int counter = 1; docNameExistsIniCloudURLs(urls, candidate); ++counter)
        candidate = QStringLiteral("%1 %2.%3").arg(prefix).arg(counter).arg(extension);
    return candidate;
}

// ---- document operations by path -------------------------------------------------

void RBiCloud::documentStateForFile(const QString &path, const StateCompletion &completion)
{
    // A missing or empty path gives no state and a 404 error, with the same text.
    if (path.isEmpty() || !FileManager::exists(path)) {
        completion(std::nullopt, QStringLiteral("No document available"),
                   Error::make(Error::CocoaDomain, 404, QStringLiteral("No document available")));
        return;
    }
    // The state the document has once opened (cells ask for many files, so
    // nothing is read): only a file that cannot be read stays closed.
    auto document = std::make_shared<Document>(path);
    int state = document->documentState();
    // A readable file is reported without the Closed bit, as the state it would have once opened.
    if (QFileInfo(path).isReadable())
        state &= ~Document::Closed;
    // The texts of set bits are joined without separators; a readable file in conflict gives just
    // "Document is in conflict".
    QString text;
    if (state & Document::Closed)
        text += QStringLiteral("Document is closed");
    if (state & Document::InConflict)
        text += QStringLiteral("Document is in conflict");
    if (state & Document::SavingError)
        text += QStringLiteral("Document is experiencing saving error");
    if (state & Document::EditingDisabled)
        text += QStringLiteral("Document editing is disabled");
    // Zero replaces any text with the normal message.
    if (state == 0)
        text = QStringLiteral("Document state is normal");
    completion(state, text, {});
}

namespace {
// A file of the drive, on this device or only on the server.
bool inDrive(const QString &path)
{
    // A file only on the server has no local path yet, so the sync item is checked as well.
    return FileManager::exists(path) || CloudDrive::shared().syncItem(path).has_value();
}
} // namespace

std::optional<QList<FileVersion>> RBiCloud::findUnresolvedConflictingVersionsOfFile(const QString &path)
{
    // nullopt only when signed out, the path is empty or the file is not in the drive; otherwise a
    // list, possibly empty.
    if (!available() || path.isEmpty())
        return std::nullopt;
    if (!inDrive(path)) {
        qDebug().noquote() << QStringLiteral("[iCloud] File not found: %1").arg(path);
        return std::nullopt;
    }
    QList<FileVersion> versions;
    // The current version comes first when there is one, then all the others.
    if (const auto current = FileVersion::currentVersionOfItem(path))
        versions << *current;
    versions << FileVersion::otherVersionsOfItem(path);
    return versions;
}

void RBiCloud::resolveConflictForFile(const QString &path, const FileVersion &version)
{
    if (!available() || path.isEmpty() || !inDrive(path))
        return;
    // Only a version other than the current one replaces the file; a failed replacement is logged
    // and the clean-up still runs.
    if (!version.isCurrent())
        if (const Error e = version.replaceItem(path))
            qDebug() << "[iCloud] could not replace" << path << e.description;
    // Other versions are removed first, then every conflict version still unresolved is marked
    // resolved.
    FileVersion::removeOtherVersionsOfItem(path);
    for (FileVersion v : FileVersion::unresolvedConflictVersionsOfItem(path))
        v.setResolved(true);
}

void RBiCloud::renameOriginalDocument(const QString &path, const QString &newName,
                                      const std::function<void(const Error &)> &completion)
{
    // The new name stays in the same folder as the original.
    const QString target = QFileInfo(path).absolutePath() + QLatin1Char('/') + newName;
    Error e;
    // Checks in order: account, name (empty or with a slash), existing target, then the move. The
    // completion runs synchronously on the caller's thread.
    if (!available())
        e = Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("iCloud is not available."));
    else if (newName.isEmpty() || newName.contains(QLatin1Char('/')))
        e = Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("The name is not valid."));
    else if (FileManager::exists(target))
        e = Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                        QStringLiteral("A document named %1 already exists.").arg(newName));
    else
        e = CloudDrive::shared().moveItem(path, target);
    if (completion)
        completion(e);
}

void RBiCloud::shareDocument(const QString &path,
                             const std::function<void(const QUrl &, const QDateTime &, const Error &)> &completion)
{
    // The link comes from the server: asked on a worker, answered on the main queue.
    CloudDrive::runNetworked([path, completion] {
        // The link lasts 30 days. When signed out, the link is empty and the completion receives
        // FileNoSuchFile on main.
        const ShareLink link = available() ? CloudDrive::shared().publicLink(path, 30) : ShareLink{};
        // Without a completion the server is still asked, but nothing is reported.
        if (!completion)
            return;
        Dispatch::main([path, completion, link] {
            if (link.url.isEmpty())
                completion({}, {},
                           Error::make(Error::CocoaDomain, Error::FileNoSuchFile,
                                       QStringLiteral("No link could be made for %1.").arg(path)));
            else
                completion(link.url, link.expiration, {});
        });
    });
}

void RBiCloud::deleteDocument(const QString &path, const std::function<void(const Error &)> &completion)
{
    // Signed out gives FileWriteUnknown without touching the file; the completion runs
    // synchronously.
    const Error e = available()
        ? CloudDrive::shared().removeItem(path)
        : Error::make(Error::CocoaDomain, Error::FileWriteUnknown, QStringLiteral("iCloud is not available."));
    if (completion)
        completion(e);
}

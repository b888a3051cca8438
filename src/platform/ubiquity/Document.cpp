/*
 * Keeps a document's content in one byte buffer under a mutex and moves it to and from its file
 * under file coordination. Opening runs openNow, then a coordinated read, then readFromURL,
 * loadFromContents and setContents. Saving runs writeNow, which takes contentsForType and writes
 * it under coordination to a temporary file renamed over the target, then calls noteLocalChange on
 * the cloud drive. The asynchronous calls do the file work on the global queue and call their
 * completion on the main queue, holding a shared pointer to the document throughout. The open
 * flag, saving-error flag and change count are atomics read by documentState() and
 * hasUnsavedChanges().
 */
#include "Document.h"

#include "CloudDrive.h"
#include "EmbeddedCloudServer.h"
#include "platform/foundation/Dispatch.h"
#include "platform/foundation/FileCoordinator.h"
#include "platform/foundation/UTType.h"
#include "platform/foundation/PathName.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>

namespace platform {

Document::Document(const QString &path) : m_path(path) {}
Document::~Document() = default;

QString Document::fileType() const
{
    return UTType::preferredIdentifierForExtension(PathName::extension(QFileInfo(m_path).fileName()));
}

int Document::documentState() const
{
    // The flags combine. For example, an open document with unresolved conflicts in a read-only
    // file gives 0 | 2 | 8 = 10.
    int state = m_open ? Normal : Closed;
    CloudDrive &drive = CloudDrive::shared();
    const QString rel = drive.relativePath(m_path);
    // An empty relative path means the file lies outside the cloud drive, so no sync record is
    // looked up.
    if (!rel.isEmpty()) {
        // The engine's record knows of conflicts: the server is not asked.
        const auto item = drive.syncItem(m_path);
        if (item && item->unresolvedConflicts > 0)
            state |= InConflict;
    }
    if (m_savingError)
        state |= SavingError;
    const QFileInfo info(m_path);
    if (info.exists() && !info.isWritable())
        state |= EditingDisabled;
    return state;
}

QByteArray Document::contents() const
{
    std::lock_guard lock(m_mutex);
    return m_contents;
}

void Document::setContents(const QByteArray &contents)
{
    std::lock_guard lock(m_mutex);
    m_contents = contents;
}

void Document::updateChangeCount(ChangeKind kind)
{
    switch (kind) {
    case ChangeKind::Done: ++m_changes; break;
    case ChangeKind::Undone:
        // Undoing never takes the count below zero.
        if (m_changes > 0)
            --m_changes;
        break;
    case ChangeKind::Cleared: m_changes = 0; break;
    }
}

Error Document::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

QByteArray Document::contentsForType(const QString &, Error *) { return contents(); }

bool Document::loadFromContents(const QByteArray &contents, const QString &, Error *)
{
    setContents(contents);
    return true;
}

bool Document::readFromURL(const QString &path, Error *error)
{
    QFile f(path);
    // A missing file reports FileNoSuchFile, and one that exists but cannot be opened reports
    // FileReadUnknown.
    if (!f.open(QIODevice::ReadOnly)) {
        const Error e =
            Error::make(Error::CocoaDomain, f.exists() ? Error::FileReadUnknown : Error::FileNoSuchFile,
                        QStringLiteral("The file \"%1\" couldn't be opened.").arg(QFileInfo(path).fileName()));
        if (error)
            *error = e;
        return false;
    }
    return loadFromContents(f.readAll(), fileType(), error);
}

void Document::handleError(const Error &error, bool)
{
    {
        std::lock_guard lock(m_mutex);
        m_lastError = error;
    }
    qWarning() << "[document]" << m_path << error.description;
}

bool Document::openNow(Error *error)
{
    Error e;
    bool ok = false;
    const Error c = FileCoordinator().coordinateReading(m_path, [&](const QString &p) { ok = readFromURL(p, &e); });
    // A coordination failure overrides whatever the read returned, even success.
    if (c)
        e = c, ok = false;
    if (!ok) {
        handleError(e, false);
        if (error)
            *error = e;
        return false;
    }
    m_open = true;
    return true;
}

void Document::openWithCompletionHandler(Completion completion)
{
    auto self = shared_from_this();
    // The captured self keeps the document alive until the completion has run on the main queue.
    Dispatch::global([self, completion = std::move(completion)] {
        const bool ok = self->openNow();
        Dispatch::main([self, completion, ok] {
            if (completion)
                completion(ok);
        });
    });
}

Error Document::writeNow(const QString &path, SaveOperation operation)
{
    Error e;
    // The content is taken before coordination, so an error from contentsForType ends the save
    // before any file is touched.
    QByteArray data = contentsForType(fileType(), &e);
    if (e)
        return e;
    Error result;
    const Error c = FileCoordinator().coordinateWriting(path, [&](const QString &p) {
        const QFileInfo target(p);
        // Creating refuses an existing target, while overwriting never checks.
        if (operation == SaveOperation::ForCreating && target.exists()) {
            result = Error::make(Error::CocoaDomain, Error::FileWriteFileExists,
                                 QStringLiteral("The file \"%1\" already exists.").arg(target.fileName()));
            return;
        }
        // Missing parent directories are created, so a save into a new folder works.
        QDir().mkpath(target.absolutePath());
        // Example: saving /d/a.txt writes /d/.a.txt.saving. Because it sits in the same directory,
        // the rename below replaces the target in one step, and a failed write leaves the target
        // untouched.
        const QString tmp =
            target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".saving");
        QFile f(tmp);
        if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size() || !f.flush()) {
            result = Error::make(Error::CocoaDomain, Error::FileWriteUnknown,
                                 QStringLiteral("The file \"%1\" couldn't be saved.").arg(target.fileName()));
            f.close();
            QFile::remove(tmp);
            return;
        }
        f.close();
        // A failed rename is reported from errno, and the temporary file is removed.
        if (std::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(p).constData()) != 0) {
            result =
                Error::fromErrno(errno, QStringLiteral("The file \"%1\" couldn't be saved").arg(target.fileName()));
            QFile::remove(tmp);
        }
    });
    if (c)
        return c;
    // Only a successful write clears the change count and tells the cloud drive of the new
    // content.
    if (!result) {
        m_changes = 0;
        CloudDrive::shared().noteLocalChange(path);
    }
    return result;
}

void Document::saveToURL(const QString &path, SaveOperation operation, Completion completion)
{
    auto self = shared_from_this();
    Dispatch::global([self, path, operation, completion = std::move(completion)] {
        const Error e = self->writeNow(path, operation);
        // Each save sets the flag to its own outcome, so a good save clears an earlier
        // SavingError.
        self->m_savingError = bool(e);
        if (e)
            self->handleError(e, false);
        else if (operation == SaveOperation::ForCreating)
            self->m_open = true; // a created document is open, as after opening
        Dispatch::main([self, completion, ok = !e] {
            if (completion)
                completion(ok);
        });
    });
}

// Closes at once without saving.
void Document::closeNow() { m_open = false; }

void Document::closeWithCompletionHandler(Completion completion)
{
    auto self = shared_from_this();
    Dispatch::global([self, completion = std::move(completion)] {
        bool ok = true;
        // Only unsaved changes are written, and always to the document's own path.
        if (self->hasUnsavedChanges()) {
            const Error e = self->writeNow(self->m_path, SaveOperation::ForOverwriting);
            self->m_savingError = bool(e);
            if (e) {
                self->handleError(e, false);
                ok = false;
            }
        }
        // The document closes even when that save failed, and the completion then gets false.
        self->m_open = false;
        Dispatch::main([self, completion, ok] {
            if (completion)
                completion(ok);
        });
    });
}

} // namespace platform

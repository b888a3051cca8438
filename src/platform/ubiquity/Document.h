#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace platform {

/*
 * A document whose content is one byte buffer, in the manner of the phone's
 * document class: it is opened, changed, saved for creating or overwriting
 * and closed. Saving and opening run off the main thread under file
 * coordination and report back on the main thread. Saving writes a hidden
 * temporary file beside the target and renames it over the target, so a
 * failed save leaves the old content. Documents live in shared pointers so
 * that work in flight keeps them alive.
 *
 * documentState(): Closed while not open; InConflict while the file has
 * unresolved conflict versions in the cloud drive; SavingError after a
 * failed save; EditingDisabled while the file cannot be written.
 */
class Document : public std::enable_shared_from_this<Document> {
public:
    enum StateBit {
        Normal = 0,
        Closed = 1,
        InConflict = 2,
        SavingError = 4,
        EditingDisabled = 8
    };
    enum class SaveOperation {
        ForCreating,
        ForOverwriting
    };
    enum class ChangeKind {
        Done,
        Undone,
        Cleared
    };
    using Completion = std::function<void(bool success)>;

    explicit Document(const QString &path);
    virtual ~Document();

    QString fileURL() const { return m_path; }
    int documentState() const;
    bool isClosed() const { return !m_open; }

    QByteArray contents() const;
    void setContents(const QByteArray &contents);
    void updateChangeCount(ChangeKind kind);
    bool hasUnsavedChanges() const { return m_changes.load() != 0; }

    void openWithCompletionHandler(Completion completion);
    // Opens on the calling thread (for short, synchronous questions).
    bool openNow(Error *error = nullptr);
    // Creating fails when the file exists; overwriting creates it when missing.
    void saveToURL(const QString &path, SaveOperation operation, Completion completion);
    // Saves unsaved changes, then closes.
    void closeWithCompletionHandler(Completion completion);
    void closeNow();

    // The content to save; the default is the contents buffer (empty when none).
    virtual QByteArray contentsForType(const QString &type, Error *error);
    // Takes read content; the default stores it as the contents buffer.
    virtual bool loadFromContents(const QByteArray &contents, const QString &type, Error *error);
    // Reads the file at `path` (already coordinated by the caller) into the document.
    virtual bool readFromURL(const QString &path, Error *error);
    // Errors met while opening or saving; the default logs them.
    virtual void handleError(const Error &error, bool userInteractionPermitted);

    Error lastError() const;
    QString fileType() const;

protected:
    Error writeNow(const QString &path, SaveOperation operation);

private:
    const QString m_path;
    mutable std::mutex m_mutex;
    QByteArray m_contents;
    Error m_lastError;
    std::atomic<bool> m_open{false};
    std::atomic<bool> m_savingError{false};
    std::atomic<int> m_changes{0};
};

} // namespace platform

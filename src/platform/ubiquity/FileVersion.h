#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace platform {

// A version of a file of the cloud drive: the current one, or one of the
// others the server keeps (the losing sides of conflicts). Values are
// snapshots; the operations act on the drive at once.
class FileVersion {
public:
    static std::optional<FileVersion> currentVersionOfItem(const QString &path);
    static QList<FileVersion> otherVersionsOfItem(const QString &path);
    static QList<FileVersion> unresolvedConflictVersionsOfItem(const QString &path);
    static Error removeOtherVersionsOfItem(const QString &path);

    QString itemPath() const { return m_path; }
    QString versionIdentifier() const { return m_version; }
    bool isCurrent() const { return m_current; }
    QString localizedName() const;
    QString localizedNameOfSavingComputer() const { return m_device; }
    QDateTime modificationDate() const { return m_modified; }
    qint64 size() const { return m_size; }
    bool isConflict() const { return m_conflict; }
    bool isResolved() const { return !m_unresolved; }
    // Only unresolved conflict versions can be marked resolved.
    Error setResolved(bool resolved);
    // The content of this version.
    QByteArray contents(Error *error = nullptr) const;
    // Puts this version's content at `path` (the item itself, normally), where
    // it becomes the current version. Replacing with the current version does nothing.
    Error replaceItem(const QString &path) const;
    // Removes this (non-current) version.
    Error remove();
    // "Version v12, saved on <device> at <date>" (for lists of versions).
    QString description() const;

private:
    QString m_path;
    QString m_version;
    bool m_current = false;
    bool m_conflict = false;
    bool m_unresolved = false;
    QString m_device;
    QDateTime m_modified;
    qint64 m_size = 0;
};

} // namespace platform

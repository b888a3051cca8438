#pragma once

#include "vocabulary/FileInfo.h"

#include <QList>
#include <QUrl>

#include <mutex>

/*
 * The listing a browser screen owns: the folder's entries and, in a search
 * result browser, the search results, behind the screen's lock (a recursive
 * mutex, so a holder may call back into the listing). The folder reading,
 * the table callbacks, lookups and the cell updates after a thumbnail all take
 * this lock; the screen passes lock() to LocalFolderLoader and
 * EntryImageLoader. Lookups walk the list in order and answer the first match.
 */
class FileListing {
public:
    std::recursive_mutex &lock() const { return m_lock; }

    // A search result browser lists searchFiles, others currentFiles.
    void setSearchController(bool isSearchController);
    bool isSearchController() const;

    QList<FileInfoPtr> currentFiles() const;
    void setCurrentFiles(const QList<FileInfoPtr> &files);
    QList<FileInfoPtr> searchFiles() const;
    void setSearchFiles(const QList<FileInfoPtr> &files);

    // The list shown: searchFiles or currentFiles.
    QList<FileInfoPtr> getFileList() const;
    qsizetype count() const;
    FileInfoPtr at(qsizetype index) const; // nothing when out of range

    // Index of the record (by identity) in the list shown, or -1.
    qsizetype getFileInfoIndex(const FileInfoPtr &entry) const;
    // The first record whose URL path equals that of `url`, or nothing.
    FileInfoPtr infoOfEntryWithFileURL(const QUrl &url) const;
    qsizetype indexOfEntryWithFileURL(const QUrl &url) const;

    // Takes records (by identity) out of the list shown; answers how many went.
    qsizetype removeEntries(const QList<FileInfoPtr> &entries);

private:
    QList<FileInfoPtr> &shown() { return m_search ? m_searchFiles : m_currentFiles; }
    const QList<FileInfoPtr> &shown() const { return m_search ? m_searchFiles : m_currentFiles; }

    mutable std::recursive_mutex m_lock;
    bool m_search = false;
    QList<FileInfoPtr> m_currentFiles;
    QList<FileInfoPtr> m_searchFiles;
};

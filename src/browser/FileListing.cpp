/*
 * Each accessor holds the recursive lock for its whole body and works on shown(), which selects
 * the search results or the folder entries by the search flag. Because the mutex is recursive,
 * infoOfEntryWithFileURL can call indexOfEntryWithFileURL and at() while it already holds the
 * lock. Setters replace a whole list, and getters return the QList by value.
 */
#include "FileListing.h"

#include <QSet>

using Guard = std::lock_guard<std::recursive_mutex>;

void FileListing::setSearchController(bool isSearchController)
{
    Guard guard(m_lock);
    m_search = isSearchController;
}

bool FileListing::isSearchController() const
{
    Guard guard(m_lock);
    return m_search;
}

QList<FileInfoPtr> FileListing::currentFiles() const
{
    Guard guard(m_lock);
    return m_currentFiles;
}

void FileListing::setCurrentFiles(const QList<FileInfoPtr> &files)
{
    Guard guard(m_lock);
    m_currentFiles = files;
}

QList<FileInfoPtr> FileListing::searchFiles() const
{
    Guard guard(m_lock);
    return m_searchFiles;
}

void FileListing::setSearchFiles(const QList<FileInfoPtr> &files)
{
    Guard guard(m_lock);
    m_searchFiles = files;
}

QList<FileInfoPtr> FileListing::getFileList() const
{
    Guard guard(m_lock);
    return shown();
}

qsizetype FileListing::count() const
{
    Guard guard(m_lock);
    return shown().size();
}

FileInfoPtr FileListing::at(qsizetype index) const
{
    Guard guard(m_lock);
    const auto &list = shown();
    // Any index outside the list gives a null pointer, including the -1 that a failed lookup
    // returns.
    return index >= 0 && index < list.size() ? list[index] : nullptr;
}

qsizetype FileListing::getFileInfoIndex(const FileInfoPtr &entry) const
{
    Guard guard(m_lock);
    return entry ? shown().indexOf(entry) : -1;
}

qsizetype FileListing::indexOfEntryWithFileURL(const QUrl &url) const
{
    Guard guard(m_lock);
    const QString path = url.path();
    const auto &list = shown();
    for (qsizetype i = 0; i < list.size(); ++i)
        if (list[i]->URL.path() == path)
            return i;
    return -1;
}

FileInfoPtr FileListing::infoOfEntryWithFileURL(const QUrl &url) const
{
    Guard guard(m_lock);
    return at(indexOfEntryWithFileURL(url));
}

qsizetype FileListing::removeEntries(const QList<FileInfoPtr> &entries)
{
    Guard guard(m_lock);
    // Records are matched by raw pointer, so a distinct record with equal contents stays in the
    // list; a pointer listed twice in `entries` collapses to one set member.
    const QSet<FileInfo *> gone = [&] {
        QSet<FileInfo *> set;
        for (const auto &e : entries)
            set.insert(e.get());
        return set;
    }();
    // removeIf edits whichever list is shown and returns the number of elements it removed, so a
    // record that appears twice in that list counts twice.
    return shown().removeIf([&](const FileInfoPtr &e) { return gone.contains(e.get()); });
}

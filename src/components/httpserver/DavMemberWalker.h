#pragma once

#include "FileResponder.h"

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>

namespace http {

/*
 * Walks the members of a folder (and, recursively, of its subfolders) for a
 * PROPFIND answer: readdir, each member stat'ed relative to its open folder,
 * unfinished uploads left out. A worker thread walks ahead of the reader by a
 * few batches, so that looking at the files overlaps with writing and sending
 * the answer; memory stays bounded by those batches. Entries carry native
 * names; decoded paths are made on demand.
 */
class DavMemberWalker {
public:
    struct Folder {
        std::string native;
        QString relative;
        std::string href; // encoded, ends with '/'
    };
    struct Entry {
        QByteArray name;
        std::shared_ptr<const Folder> parent;
        bool isLink = false;
        FileStat st;

        std::string native() const;
        QString relative() const;
    };

    DavMemberWalker(const QByteArray &nativeRoot, const QString &relativeRoot, bool recursive);
    // Stops the worker and waits for it.
    ~DavMemberWalker();
    DavMemberWalker(const DavMemberWalker &) = delete;
    DavMemberWalker &operator=(const DavMemberWalker &) = delete;

    // The next member; false at the end. Called from one thread.
    bool next(Entry &e);

private:
    struct Level {
        DIR *dir;
        std::shared_ptr<const Folder> folder;
    };
    void walk();
    bool step(Entry &e);
    void push(const std::string &native, const QString &relative);

    const bool m_recursive;
    std::vector<Level> m_stack; // the worker's
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<Entry>> m_ready;
    bool m_finished = false;
    bool m_stopping = false;
    std::vector<Entry> m_current; // the reader's
    size_t m_index = 0;
    std::thread m_worker;
};

} // namespace http

#pragma once

#include "Error.h"

#include <QString>

#include <atomic>
#include <functional>

namespace platform {

/*
 * Copies an item (a file, a folder with everything in it, a symbolic link as
 * a link) the way a long file action needs it: in pieces, telling its
 * progress in bytes of file content, and stopping between pieces when its
 * cancel flag turns true. Whatever ends it early (a cancel or an error), no
 * part of the copy is left behind. Runs on the calling thread.
 */
class ItemCopier {
public:
    // Checked between pieces; true stops the copy with Error::cancelled().
    const std::atomic<bool> *cancel = nullptr;
    // Bytes copied so far and in all; called on the copying thread.
    std::function<void(qint64 done, qint64 total)> progress;

    // `to` must not exist; its parent must.
    Error copy(const QString &from, const QString &to);
    // A rename where it can be one; across file systems a copy (as copy())
    // and then the removal of `from`. A stopped move leaves `from` whole
    // and nothing at `to`.
    Error move(const QString &from, const QString &to);

private:
    Error copyItem(const QByteArray &from, const QByteArray &to, int depth);
    Error copyFile(const QByteArray &from, const QByteArray &to, mode_t mode);
    bool cancelled() const { return cancel && cancel->load(std::memory_order_relaxed); }

    qint64 m_done = 0;
    qint64 m_total = 0;
};

} // namespace platform

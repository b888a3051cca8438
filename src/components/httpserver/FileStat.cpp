/*
 * Fills FileStat from stat or fstatat, following symbolic links, and derives a quoted ETag from
 * inode, size and nanosecond modification time. A failed call returns a default FileStat whose
 * exists flag is false.
 */
#include "FileStat.h"

#include <QFile>

#include <algorithm>
#include <charconv>

#include <sys/stat.h>

namespace http {

FileStat FileStat::of(const QString &path) { return ofNative(QFile::encodeName(path).constData()); }

FileStat FileStat::fromStat(const struct stat &st)
{
    FileStat s;
    s.exists = true;
    s.isDir = S_ISDIR(st.st_mode);
    // Folders report size 0, whatever the filesystem gives for a directory.
    s.size = s.isDir ? 0 : st.st_size;
    // The nanosecond part is kept, so a rewrite within the same second still changes the ETag.
    s.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    s.inode = st.st_ino;
    s.modifiedSecs = st.st_mtim.tv_sec;
    // Linux keeps no creation time in struct stat; the status change time is
    // the closest stable stand-in.
    s.createdSecs = std::min<qint64>(st.st_ctim.tv_sec, st.st_mtim.tv_sec);
    return s;
}

FileStat FileStat::ofNative(const char *path)
{
    struct stat st;
    return ::stat(path, &st) == 0 ? fromStat(st) : FileStat();
}

FileStat FileStat::ofAt(int dirFd, const char *name)
{
    struct stat st;
    return ::fstatat(dirFd, name, &st, 0) == 0 ? fromStat(st) : FileStat();
}

QByteArray FileStat::etag() const
{
    // "inode-size-mtime" in hexadecimal, written without intermediate strings.
    char text[3 * 16 + 4];
    char *p = text;
    *p++ = '"';
    for (const quint64 value : {inode, quint64(size), quint64(mtimeNs)}) {
        // A dash goes before every value except the first; for example, inode 26, size 5 and
        // mtimeNs 255 give "1a-5-ff" in quotes.
        if (p != text + 1)
            *p++ = '-';
        p = std::to_chars(p, text + sizeof text, value, 16).ptr;
    }
    *p++ = '"';
    return QByteArray(text, p - text);
}

} // namespace http

/*
 * Stores records as text lines: each field is UTF-8, percent-escaped so it holds no tab, newline
 * or '%', and the fields are joined by tabs. read streams the complete lines of a file from a byte
 * offset and answers where the last complete line ends. append cuts the file to the end it is
 * given before writing. So a writer passes the offset from its last read, or its last append, as
 * validEnd.
 */
#include "LineJournal.h"

#include <QFile>

#include <fcntl.h>
#include <unistd.h>

namespace platform {

QByteArray LineJournal::encode(const QStringList &fields)
{
    QByteArray out;
    for (int i = 0; i < fields.size(); ++i) {
        if (i)
            out += '\t';
        // Characters in the list stay as they are, and letters and digits are never escaped. Tab,
        // newline, '%' and non-ASCII bytes become %XX, so "a\tb" is written as "a%09b".
        out += fields[i].toUtf8().toPercentEncoding(" !\"#$&'()*+,-./:;<=>?@[\\]^_`{|}~");
    }
    out += '\n';
    return out;
}

QStringList LineJournal::decode(const QByteArray &line)
{
    QStringList fields;
    // A record with no fields, or with one empty field, is written as a bare newline. read counts
    // that line in its offset but never reports it.
    for (const QByteArray &f : line.split('\t'))
        fields << QString::fromUtf8(QByteArray::fromPercentEncoding(f));
    return fields;
}

qint64 LineJournal::read(const QString &path, qint64 offset, const std::function<void(const QStringList &)> &record)
{
    QFile f(path);
    // A missing or unreadable file answers the offset unchanged, as if nothing new had been
    // written.
    if (!f.open(QIODevice::ReadOnly))
        return offset;
    if (f.size() <= offset || !f.seek(offset))
        return offset;
    // A block at a time: memory stays that of one block and one line,
    // whatever the file's length.
    constexpr qint64 kBlock = 1024 * 1024;
    QByteArray pending; // the start of a line that goes on in the next block
    qint64 pos = offset; // just past the last complete line
    for (;;) {
        const QByteArray block = f.read(kBlock);
        if (block.isEmpty())
            break;
        qsizetype from = 0;
        for (;;) {
            const qsizetype nl = block.indexOf('\n', from);
            if (nl < 0)
                break;
            // Joins the carried-over start of the line with its end in this block.
            QByteArray line = pending.isEmpty() ? block.mid(from, nl - from) : pending + block.mid(from, nl - from);
            pending.clear();
            // Counts raw bytes plus the newline, so pos stays a valid file offset.
            pos += line.size() + 1;
            if (!line.isEmpty())
                record(decode(line));
            from = nl + 1;
        }
        // At end of file, any bytes left here lack a newline and are never counted. For "a\nb"
        // read from offset 0, "a" is reported and 2 is answered.
        pending += block.mid(from);
    }
    return pos;
}

qint64 LineJournal::append(const QString &path, qint64 validEnd, const QList<QStringList> &records)
{
    const QByteArray name = QFile::encodeName(path);
    // There is no O_APPEND or O_TRUNC: the write position is set explicitly to validEnd.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    // Truncating drops a torn tail left by an earlier failed or killed append.
    if (::ftruncate(fd, validEnd) != 0 || ::lseek(fd, validEnd, SEEK_SET) < 0) {
        ::close(fd);
        return -1;
    }
    QByteArray buf;
    for (const QStringList &r : records)
        buf += encode(r);
    qint64 written = 0;
    // write may take only part of the buffer, so the loop continues from where it stopped.
    while (written < buf.size()) {
        const ssize_t n = ::write(fd, buf.constData() + written, size_t(buf.size() - written));
        // On failure the bytes already written lie past validEnd. The next append cuts them off if
        // it is given the same validEnd.
        if (n <= 0) {
            ::close(fd);
            return -1;
        }
        written += n;
    }
    ::close(fd);
    return validEnd + written;
}

} // namespace platform

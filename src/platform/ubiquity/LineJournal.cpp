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
        out += fields[i].toUtf8().toPercentEncoding(" !\"#$&'()*+,-./:;<=>?@[\\]^_`{|}~");
    }
    out += '\n';
    return out;
}

QStringList LineJournal::decode(const QByteArray &line)
{
    QStringList fields;
    for (const QByteArray &f : line.split('\t'))
        fields << QString::fromUtf8(QByteArray::fromPercentEncoding(f));
    return fields;
}

qint64 LineJournal::read(const QString &path, qint64 offset, const std::function<void(const QStringList &)> &record)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return offset;
    if (f.size() <= offset)
        return offset;
    f.seek(offset);
    const QByteArray data = f.readAll();
    qint64 pos = 0;
    for (;;) {
        const qint64 nl = data.indexOf('\n', pos);
        if (nl < 0)
            break;
        if (nl > pos)
            record(decode(data.mid(pos, nl - pos)));
        pos = nl + 1;
    }
    return offset + pos;
}

qint64 LineJournal::append(const QString &path, qint64 validEnd, const QList<QStringList> &records)
{
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return -1;
    if (::ftruncate(fd, validEnd) != 0 || ::lseek(fd, validEnd, SEEK_SET) < 0) {
        ::close(fd);
        return -1;
    }
    QByteArray buf;
    for (const QStringList &r : records)
        buf += encode(r);
    qint64 written = 0;
    while (written < buf.size()) {
        const ssize_t n = ::write(fd, buf.constData() + written, size_t(buf.size() - written));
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

#include "ServedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>

#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace http {
namespace {

const QString kTempPrefix = QStringLiteral(".upload-");
const QString kTempSuffix = QStringLiteral(".part");

int hexValue(char c)
{
    return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10;
}

bool decodePercent(const QByteArray &in, QByteArray &out)
{
    out.clear();
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        const char c = in[i];
        if (c != '%') {
            out.append(c);
            continue;
        }
        if (i + 2 >= in.size() || !isxdigit(static_cast<unsigned char>(in[i + 1]))
            || !isxdigit(static_cast<unsigned char>(in[i + 2])))
            return false;
        out.append(static_cast<char>(hexValue(in[i + 1]) << 4 | hexValue(in[i + 2])));
        i += 2;
    }
    return true;
}

QString realPath(const QString &path)
{
    char buffer[PATH_MAX];
    if (!::realpath(QFile::encodeName(path).constData(), buffer))
        return {};
    return QFile::decodeName(buffer);
}

} // namespace

ServedFolder::ServedFolder(const QString &root)
{
    if (root.isEmpty())
        return;
    const QString real = realPath(root);
    m_root = real.isEmpty() ? QDir::cleanPath(root) : real;
    if (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
    m_rootNative = QFile::encodeName(m_root);
}

ServedFolder::Resolved ServedFolder::resolve(const QByteArray &target) const
{
    Resolved r;
    if (!target.startsWith('/')) {
        r.status = 400;
        return r;
    }
    QByteArray bytes;
    if (!decodePercent(target, bytes)) {
        r.status = 400;
        return r;
    }
    const QString decoded = QString::fromUtf8(bytes);
    if (decoded.toUtf8() != bytes) { // not valid UTF-8
        r.status = 400;
        return r;
    }
    return resolveDecoded(decoded);
}

ServedFolder::Resolved ServedFolder::resolveDecoded(const QString &relative) const
{
    Resolved r;
    for (const QChar c : relative) {
        if (c.unicode() < 0x20 || c == QLatin1Char('\\') || c.unicode() == 0x7f) {
            r.status = 400;
            return r;
        }
    }
    // Encodings left after decoding (the target was encoded twice).
    static const char *const kEncoded[] = {"%2e", "%2f", "%5c", "%25", "%00"};
    if (relative.contains(QLatin1Char('%'))) {
        for (const char *e : kEncoded) {
            if (relative.contains(QLatin1String(e), Qt::CaseInsensitive)) {
                r.status = 400;
                return r;
            }
        }
    }
    QStringList parts;
    for (const QString &segment : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (segment == QLatin1String(".") || segment == QLatin1String("..")) {
            r.status = 403;
            return r;
        }
        if (isTemporaryName(segment)) { // unfinished uploads are not addressable
            r.status = 404;
            return r;
        }
        parts.append(segment);
    }
    r.relative = QLatin1Char('/') + parts.join(QLatin1Char('/'));
    r.path = parts.isEmpty() ? m_root : m_root + r.relative;
    if (m_root.isEmpty() || !staysInside(r.path, &r.canonical))
        r.status = 403;
    return r;
}

bool ServedFolder::staysInside(const QString &path, bool *canonical) const
{
    *canonical = false;
    // Walk the existing part of the path; any symbolic link on the way must
    // resolve inside the folder (a dangling link is refused too). The path is
    // converted once and each prefix is ended in place for lstat.
    QByteArray native = QFile::encodeName(path);
    if (!native.startsWith(m_rootNative))
        return false;
    char *data = native.data();
    const qsizetype size = native.size();
    qsizetype i = m_rootNative.size();
    bool linked = false;
    while (i < size) {
        while (i < size && data[i] == '/')
            ++i;
        if (i == size)
            break;
        qsizetype end = i;
        while (end < size && data[end] != '/')
            ++end;
        const char saved = data[end];
        data[end] = '\0';
        struct stat st;
        if (::lstat(data, &st) != 0)
            return true; // the rest does not exist yet
        if (S_ISLNK(st.st_mode)) {
            linked = true;
            const QString real = realPath(QFile::decodeName(data));
            if (real.isEmpty() || (real != m_root && !real.startsWith(m_root + QLatin1Char('/'))))
                return false;
        }
        data[end] = saved;
        i = end;
    }
    *canonical = !linked; // the root itself was resolved when the folder was set
    return true;
}

QByteArray ServedFolder::href(const QString &relative, bool collection)
{
    QByteArray out;
    for (const QString &segment : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        out += '/' + segment.toUtf8().toPercentEncoding("-._~!$&'()*+,;=:@");
    if (out.isEmpty())
        return "/";
    if (collection)
        out += '/';
    return out;
}

QString ServedFolder::child(const QString &relativeFolder, const QString &name)
{
    return relativeFolder.endsWith(QLatin1Char('/')) ? relativeFolder + name : relativeFolder + QLatin1Char('/') + name;
}

QString ServedFolder::parentOf(const QString &relative)
{
    const int slash = relative.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : relative.left(slash);
}

QString ServedFolder::temporaryPathFor(const QString &targetPath)
{
    const QFileInfo info(targetPath);
    return info.path() + QLatin1Char('/') + kTempPrefix
         + QUuid::createUuid().toString(QUuid::Id128).left(16) + kTempSuffix;
}

bool ServedFolder::isTemporaryName(const QString &name)
{
    return name.startsWith(kTempPrefix) && name.endsWith(kTempSuffix);
}

} // namespace http

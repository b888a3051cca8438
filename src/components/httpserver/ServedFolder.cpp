/*
 * Maps request targets onto paths below one root folder and names upload temporaries. resolve
 * percent-decodes a target, resolveDecoded checks strict UTF-8, and resolveBytes refuses control
 * bytes, backslashes, leftover encodings, dot segments (403) and upload temporaries (404) before
 * joining the rest. staysInside then walks the existing part with lstat so that no symbolic link
 * leads outside the root, which the constructor canonicalised once.
 */
#include "ServedFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUuid>
#include <QVarLengthArray>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>

namespace http {
namespace {

// Unfinished uploads: ".upload-<random>.part" beside their target.
constexpr char kTempPrefix[] = ".upload-";
constexpr char kTempSuffix[] = ".part";

// This is only meaningful after isHex has accepted c; OR-ing with 0x20 lowercases letters, so 'B'
// becomes 'b' and yields 11.
int hexValue(char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; }

bool isHex(char c) { return isxdigit(static_cast<unsigned char>(c)); }

bool decodePercent(const QByteArray &in, QByteArray &out)
{
    // Decoding only shrinks the input, so its size is an upper bound and the buffer is cut to the
    // written length at the end: "/a%20b" (6 bytes) becomes "/a b" (4 bytes).
    out.resize(in.size());
    const char *s = in.constData();
    const qsizetype n = in.size();
    char *o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] != '%') {
            *o++ = s[i];
            continue;
        }
        // A percent sign needs two hex digits after it; "/a%4" or "/a%zz" fails the whole target.
        if (i + 2 >= n || !isHex(s[i + 1]) || !isHex(s[i + 2]))
            return false;
        *o++ = static_cast<char>(hexValue(s[i + 1]) << 4 | hexValue(s[i + 2]));
        i += 2;
    }
    out.truncate(o - out.constData());
    return true;
}

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const auto *end = p + bytes.size();
    while (p < end) {
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int extra;
        char32_t cp, least;
        if ((c & 0xe0) == 0xc0) {
            extra = 1, cp = c & 0x1f, least = 0x80;
        } else if ((c & 0xf0) == 0xe0) {
            extra = 2, cp = c & 0x0f, least = 0x800;
        } else if ((c & 0xf8) == 0xf0) {
            extra = 3, cp = c & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The lead byte needs extra continuation bytes after it, so having no more than extra
        // bytes left means a truncated sequence.
        if (end - p <= extra)
            return false;
        for (int i = 1; i <= extra; ++i) {
            if ((p[i] & 0xc0) != 0x80)
                return false;
            cp = cp << 6 | (p[i] & 0x3f);
        }
        // C0 80 decodes to 0 against a least of 0x80 and is refused as overlong; ED A0 80 decodes
        // to 0xD800 and is refused as a surrogate.
        if (cp < least || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        p += extra + 1;
    }
    return true;
}

// An encoding left after decoding: the target was encoded twice.
bool isLeftoverEncoding(char high, char low)
{
    // The second digit is lowercased so that both %2E and %2e match; an encoded dot, slash,
    // percent, backslash or NUL still present here means the target was encoded twice.
    low = static_cast<char>(low | 0x20);
    switch (high) {
    case '2': return low == 'e' || low == 'f' || low == '5';
    case '5': return low == 'c';
    case '0': return low == '0';
    default: return false;
    }
}

bool isUploadInProgress(QByteArrayView name) { return name.startsWith(kTempPrefix) && name.endsWith(kTempSuffix); }

// Calls visit(start, end) for each part of d[from, n) between slashes, empty
// parts skipped, until a call answers false; answers whether every part was
// visited.
template <typename Visit> bool forEachPart(const char *d, qsizetype from, qsizetype n, Visit &&visit)
{
    for (qsizetype i = from; i < n;) {
        while (i < n && d[i] == '/')
            ++i;
        if (i == n)
            break;
        qsizetype end = i;
        while (end < n && d[end] != '/')
            ++end;
        if (!visit(i, end))
            return false;
        i = end;
    }
    return true;
}

QByteArray realPath(const char *native)
{
    char buffer[PATH_MAX];
    if (!::realpath(native, buffer))
        return {};
    return QByteArray(buffer);
}

} // namespace

ServedFolder::ServedFolder(const QString &root)
{
    if (root.isEmpty())
        return;
    // The root is canonicalised so that staysInside can compare resolved link targets against it
    // byte for byte; a root that cannot be resolved falls back to a cleaned path.
    const QByteArray real = realPath(QFile::encodeName(root).constData());
    m_root = real.isEmpty() ? QDir::cleanPath(root) : QFile::decodeName(real);
    // A trailing slash is dropped, except from "/" itself, so appending "/segment" never doubles
    // it.
    if (m_root.size() > 1 && m_root.endsWith(QLatin1Char('/')))
        m_root.chop(1);
    m_rootNative = QFile::encodeName(m_root);
}

ServedFolder::Resolved ServedFolder::resolve(const QByteArray &target) const
{
    QByteArray bytes;
    // A target with no leading slash, or with a malformed percent escape, is answered 400.
    if (!target.startsWith('/') || !decodePercent(target, bytes)) {
        Resolved r;
        r.status = 400;
        return r;
    }
    return resolveDecoded(bytes);
}

ServedFolder::Resolved ServedFolder::resolveDecoded(const QByteArray &relative) const
{
    if (!isValidUtf8(relative)) {
        Resolved r;
        r.status = 400;
        return r;
    }
    return resolveBytes(relative);
}

ServedFolder::Resolved ServedFolder::resolveDecoded(const QString &relative) const
{
    return resolveBytes(relative.toUtf8());
}

ServedFolder::Resolved ServedFolder::resolveBytes(const QByteArray &decoded) const
{
    Resolved r;
    const char *d = decoded.constData();
    const qsizetype n = decoded.size();
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(d[i]);
        // This runs on decoded bytes, so only a second layer of encoding is caught here; a percent
        // sign is examined only when two bytes follow it.
        if (c < 0x20 || c == 0x7f || c == '\\' || (c == '%' && i + 2 < n && isLeftoverEncoding(d[i + 1], d[i + 2]))) {
            r.status = 400;
            return r;
        }
    }
    // Empty segments are dropped and the rest joined again, built as bytes.
    QByteArray relative;
    relative.reserve(n + 1);
    forEachPart(d, 0, n, [&](qsizetype start, qsizetype end) {
        const QByteArrayView segment(d + start, end - start);
        if (segment == "." || segment == "..")
            r.status = 403;
        else if (isUploadInProgress(segment)) // unfinished uploads are not addressable
            r.status = 404;
        else
            relative.append('/').append(segment);
        return r.status == 0;
    });
    if (r.status != 0)
        return r;
    // A target made only of slashes names the root, with relative set to "/".
    if (relative.isEmpty()) {
        r.relative = QStringLiteral("/");
        r.path = m_root;
        r.nativePath = m_rootNative;
    } else {
        r.relative = QString::fromUtf8(relative);
        r.path = m_root + r.relative;
        r.nativePath = m_rootNative + relative;
    }
    if (m_root.isEmpty() || !staysInside(r))
        r.status = 403;
    return r;
}

bool ServedFolder::staysInside(Resolved &r) const
{
    // Walk the existing part of the path; any symbolic link on the way must
    // resolve inside the folder (a dangling link is refused too). Each prefix
    // is ended in place in a copy of the path for lstat.
    QVarLengthArray<char, 1024> native(r.nativePath.constData(), r.nativePath.constData() + r.nativePath.size() + 1);
    char *data = native.data();
    bool linked = false;
    bool escapes = false;
    // The walk starts after the root, which was resolved already, so only the parts below it are
    // checked.
    const bool walked = forEachPart(data, m_rootNative.size(), r.nativePath.size(), [&](qsizetype, qsizetype end) {
        const bool last = end == r.nativePath.size();
        const char saved = data[end];
        data[end] = '\0';
        struct stat st;
        // Here statKnown records that the path is known not to exist, without a walkedStat; other
        // errors leave its existence unknown.
        if (::lstat(data, &st) != 0) {
            // The rest does not exist yet (a PUT or MKCOL target, or a 404).
            r.statKnown = errno == ENOENT || errno == ENOTDIR;
            return false;
        }
        if (S_ISLNK(st.st_mode)) {
            linked = true;
            const QByteArray real = realPath(data);
            // A link that resolves to the root itself, or to something under the root followed by
            // a slash, stays inside; a root of /data does not accept /database.
            escapes = real.isEmpty() ||
                (real != m_rootNative && !(real.startsWith(m_rootNative) && real.at(m_rootNative.size()) == '/'));
            if (escapes)
                return false;
        } else if (last) {
            // The last part itself, and no link: lstat saw what stat would.
            r.walkedStat = FileStat::fromStat(st);
            r.statKnown = true;
        }
        data[end] = saved;
        return true;
    });
    if (escapes)
        return false;
    // canonical holds only when every part existed and none was a link, so nativePath is then the
    // real path.
    r.canonical = walked && !linked; // the root itself was resolved when the folder was set
    return true;
}

QByteArray ServedFolder::href(const QString &relative, bool collection)
{
    QByteArray out;
    // Each segment is percent-encoded as UTF-8, with unreserved characters, sub-delimiters, colon
    // and at-sign left bare: "/a b/c" as a collection gives "/a%20b/c/".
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
    // "/a/b" gives "/a"; "/a" (slash at index 0) and a name with no slash both give "/".
    return slash <= 0 ? QStringLiteral("/") : relative.left(slash);
}

QString ServedFolder::temporaryPathFor(const QString &targetPath)
{
    const QFileInfo info(targetPath);
    // The name is sixteen hex digits of a random UUID between the prefix and the suffix, placed in
    // the target's own folder.
    return info.path() + QLatin1Char('/') + QLatin1String(kTempPrefix) +
        QUuid::createUuid().toString(QUuid::Id128).left(16) + QLatin1String(kTempSuffix);
}

bool ServedFolder::isOwnTemporaryName(QByteArrayView name)
{
    // The exact length and the lowercase hex digits accept only names of the shape
    // temporaryPathFor builds, so the leftover sweep skips other files that merely share the
    // prefix and suffix.
    constexpr qsizetype prefix = sizeof kTempPrefix - 1, suffix = sizeof kTempSuffix - 1, digits = 16;
    if (name.size() != prefix + digits + suffix || !isUploadInProgress(name))
        return false;
    for (qsizetype i = prefix; i < prefix + digits; ++i)
        if (!((name[i] >= '0' && name[i] <= '9') || (name[i] >= 'a' && name[i] <= 'f')))
            return false;
    return true;
}

bool ServedFolder::isTemporaryName(const QString &name)
{
    // This check is looser than isOwnTemporaryName: any middle part of any length is accepted.
    return name.startsWith(QLatin1String(kTempPrefix)) && name.endsWith(QLatin1String(kTempSuffix));
}

} // namespace http

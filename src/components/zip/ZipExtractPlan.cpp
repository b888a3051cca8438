#include "ZipExtractPlan.h"

#include "ZipError.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <sys/stat.h>

#include <algorithm>
#include <deque>

namespace brevane::zip {

namespace {

constexpr char16_t kCp437High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE,
    0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6,
    0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA,
    0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C,
    0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320,
    0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr int kMaxLinkExpansions = 64;
constexpr size_t kMaxLinkComponents = 4096;

QString entryLabel(const ZipEntry &entry) { return QString::fromUtf8(ZipExtractPlan::decodedName(entry)); }

std::vector<QByteArray> components(const QByteArray &path)
{
    std::vector<QByteArray> parts;
    for (const QByteArray &part : path.split('/')) {
        if (!part.isEmpty() && part != ".")
            parts.push_back(part);
    }
    return parts;
}

QByteArray joined(const std::vector<QByteArray> &parts)
{
    QByteArray out;
    for (const QByteArray &part : parts) {
        if (!out.isEmpty())
            out += '/';
        out += part;
    }
    return out;
}

// Follows a link target from the link's folder through the archive's own
// links, the way the kernel would once they exist; false when it leaves.
bool staysInside(const QByteArray &linkPath, const QByteArray &target, const QHash<QByteArray, QByteArray> &links)
{
    std::vector<QByteArray> stack = components(linkPath);
    stack.pop_back();
    std::deque<QByteArray> queue;
    for (const QByteArray &part : target.split('/'))
        queue.push_back(part);
    int expansions = 0;
    while (!queue.empty()) {
        const QByteArray part = queue.front();
        queue.pop_front();
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            if (stack.empty())
                return false;
            stack.pop_back();
            continue;
        }
        stack.push_back(part);
        const auto link = links.constFind(joined(stack));
        if (link == links.constEnd())
            continue;
        if (++expansions > kMaxLinkExpansions || link->startsWith('/'))
            return false;
        stack.pop_back();
        const QList<QByteArray> parts = link->split('/');
        for (auto it = parts.crbegin(); it != parts.crend(); ++it)
            queue.push_front(*it);
        if (queue.size() > kMaxLinkComponents)
            return false;
    }
    return true;
}

} // namespace

QByteArray ZipExtractPlan::decodedName(const ZipEntry &entry)
{
    const QByteArray &raw = entry.rawName;
    if (entry.flags & kFlagUtf8)
        return raw;
    bool ascii = true;
    for (char c : raw)
        ascii = ascii && uchar(c) < 0x80;
    if (ascii)
        return raw;
    QString decoded = QString::fromUtf8(raw);
    if (!decoded.contains(QChar::ReplacementCharacter))
        return raw;
    decoded.clear();
    for (char c : raw)
        decoded += uchar(c) < 0x80 ? QChar(c) : QChar(kCp437High[uchar(c) - 0x80]);
    return decoded.toUtf8();
}

platform::Error ZipExtractPlan::safePath(const ZipEntry &entry, QByteArray &path)
{
    QByteArray name = decodedName(entry);
    const int host = entry.madeBy >> 8;
    if (host == 0 || host == 11 || host == 14) // MS-DOS, NTFS, VFAT write backslashes
        name.replace('\\', '/');
    const auto unsafe = [&](const QString &why) {
        return ZipError::make(ZipError::UnsafeEntry,
                              QStringLiteral("The archive entry “%1” %2.").arg(QString::fromUtf8(name), why));
    };
    if (name.contains('\0'))
        return ZipError::make(ZipError::Corrupt, QStringLiteral("An entry name contains a zero byte."));
    if (name.startsWith('/') || name.startsWith('\\') ||
        (name.size() >= 2 && name[1] == ':' && std::isalpha(uchar(name[0]))))
        return unsafe(QStringLiteral("has an absolute path"));
    std::vector<QByteArray> parts;
    for (const QByteArray &part : name.split('/')) {
        for (const QByteArray &piece : part.split('\\')) {
            if (piece == "..")
                return unsafe(QStringLiteral("points outside the destination folder"));
        }
        if (!part.isEmpty() && part != ".")
            parts.push_back(part);
    }
    path = joined(parts);
    return {};
}

platform::Error ZipExtractPlan::build(const std::vector<ZipEntry> &entries, const LinkReader &readLink,
                                      ZipExtractPlan &plan)
{
    plan = ZipExtractPlan();
    QSet<QByteArray> folders;
    QHash<QByteArray, size_t> leafIndex; // path -> index into leaves
    std::vector<Item> leaves;
    std::vector<bool> leafIsLink;
    QHash<QByteArray, size_t> folderIndex;
    const auto addParents = [&](const QByteArray &path) {
        qsizetype slash = path.lastIndexOf('/');
        while (slash > 0) {
            const QByteArray parent = path.left(slash);
            if (folders.contains(parent))
                break;
            folders.insert(parent);
            slash = parent.lastIndexOf('/');
        }
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZipEntry &e = entries[i];
        Item item;
        item.entry = i;
        if (platform::Error error = safePath(e, item.path))
            return error;
        if (e.isEncrypted())
            return ZipError::make(
                ZipError::Encrypted,
                QStringLiteral("“%1” is encrypted; password-protected archives are not supported.").arg(entryLabel(e)));
        item.mtime = e.modificationTime();
        if (e.isDirectory()) {
            if (item.path.isEmpty())
                continue;
            item.mode = e.hasUnixMode() ? (e.unixMode() & 0777) : 0755;
            folders.insert(item.path);
            addParents(item.path);
            const auto at = folderIndex.constFind(item.path);
            if (at == folderIndex.constEnd()) {
                folderIndex.insert(item.path, plan.folderAttributes.size());
                plan.folderAttributes.push_back(item);
            } else {
                plan.folderAttributes[*at] = item;
            }
            continue;
        }
        if (item.path.isEmpty())
            return ZipError::make(ZipError::Corrupt, QStringLiteral("An entry of the archive has no name."));
        if (e.method != kMethodStored && e.method != kMethodDeflated)
            return ZipError::make(ZipError::UnsupportedMethod,
                                  QStringLiteral("“%1” uses a compression method that is not supported (%2).")
                                      .arg(entryLabel(e))
                                      .arg(e.method));
        const bool isLink = e.isSymlink();
        item.mode = e.hasUnixMode() ? (e.unixMode() & 0777) : 0644;
        if (isLink) {
            if (e.uncompressedSize > 4096)
                return ZipError::make(ZipError::Corrupt,
                                      QStringLiteral("The link “%1” is too long.").arg(entryLabel(e)));
            if (platform::Error error = readLink(i, item.linkTarget))
                return error;
        }
        addParents(item.path);
        // Two entries of one name would leave it to chance (or to the
        // order of extraction) which content the user gets.
        if (leafIndex.contains(item.path))
            return ZipError::make(
                ZipError::ConflictingEntries,
                QStringLiteral("“%1” appears more than once in the archive.").arg(QString::fromUtf8(item.path)));
        leafIndex.insert(item.path, leaves.size());
        leaves.push_back(item);
        leafIsLink.push_back(isLink);
    }
    QHash<QByteArray, QByteArray> links;
    for (size_t i = 0; i < leaves.size(); ++i) {
        if (folders.contains(leaves[i].path))
            return ZipError::make(ZipError::ConflictingEntries,
                                  QStringLiteral("“%1” is both a file and a folder in the archive.")
                                      .arg(QString::fromUtf8(leaves[i].path)));
        if (leafIsLink[i])
            links.insert(leaves[i].path, leaves[i].linkTarget);
    }
    for (size_t i = 0; i < leaves.size(); ++i) {
        if (!leafIsLink[i]) {
            plan.totalBytes += entries[leaves[i].entry].uncompressedSize;
            plan.files.push_back(std::move(leaves[i]));
            continue;
        }
        const QByteArray &target = leaves[i].linkTarget;
        if (target.isEmpty() || target.contains('\0') || target.startsWith('/') ||
            !staysInside(leaves[i].path, target, links))
            return ZipError::make(ZipError::UnsafeEntry,
                                  QStringLiteral("The link “%1” points outside the destination folder.")
                                      .arg(QString::fromUtf8(leaves[i].path)));
        plan.links.push_back(std::move(leaves[i]));
    }
    plan.folders.assign(folders.cbegin(), folders.cend());
    std::sort(plan.folders.begin(), plan.folders.end());
    std::sort(plan.files.begin(), plan.files.end(), [&](const Item &a, const Item &b) {
        return entries[a.entry].localHeaderOffset < entries[b.entry].localHeaderOffset;
    });
    return {};
}

} // namespace brevane::zip

/*
 * Reads and writes web archives stored as property lists. parse hands the bytes to the plist
 * reader, and archiveOf then walks the root dictionary recursively. archiveOf checks types, reads
 * the main resource, subresources and subframe archives, counts resources across all frames with
 * one shared counter, and tracks frame depth. It refuses the input with a "damaged" error at the
 * first problem. read adds the file-open and size checks before parsing, serialize rebuilds the
 * same dictionary shape, and allResources flattens the tree depth-first.
 */
#include "WebArchive.h"

#include "platform/foundation/Plist.h"

#include <QFile>
#include <QVariantMap>

using platform::Error;

namespace {

const QString kMain = QStringLiteral("WebMainResource");
const QString kSub = QStringLiteral("WebSubresources");
const QString kFrames = QStringLiteral("WebSubframeArchives");
const QString kData = QStringLiteral("WebResourceData");
const QString kURL = QStringLiteral("WebResourceURL");
const QString kMime = QStringLiteral("WebResourceMIMEType");
const QString kEncoding = QStringLiteral("WebResourceTextEncodingName");
const QString kFrame = QStringLiteral("WebResourceFrameName");

// Every structural problem is reported with the same domain and code; only the reason text
// differs.
Error damaged(const QString &why)
{
    return Error::make(Error::CocoaDomain, Error::FileReadCorruptFile,
                       QStringLiteral("The web archive is damaged: %1.").arg(why));
}

// Data may come as a data item or, from some writers, as a string.
QByteArray dataOf(const QVariant &v)
{
    // Any other type, including a missing key, yields empty data rather than an error.
    if (v.typeId() == QMetaType::QByteArray)
        return v.toByteArray();
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return {};
}

std::optional<WebResource> resourceOf(const QVariant &v, Error *error)
{
    if (v.typeId() != QMetaType::QVariantMap) {
        *error = damaged(QStringLiteral("a resource is not a dictionary"));
        return std::nullopt;
    }
    const QVariantMap m = v.toMap();
    WebResource r;
    // Parsed strictly: one resource with a relative or invalid address rejects the whole archive.
    r.url = QUrl(m.value(kURL).toString(), QUrl::StrictMode);
    if (!r.url.isValid() || r.url.isRelative()) {
        *error = damaged(QStringLiteral("a resource has no valid address"));
        return std::nullopt;
    }
    r.data = dataOf(m.value(kData));
    // Missing optional keys become empty strings.
    r.mimeType = m.value(kMime).toString();
    r.textEncodingName = m.value(kEncoding).toString();
    r.frameName = m.value(kFrame).toString();
    return r;
}

// depth is 0 for the root. count is shared by every level of recursion, so the resource limit
// applies to the whole tree, not to each frame.
std::optional<WebArchive> archiveOf(const QVariant &root, int depth, int *count, Error *error)
{
    if (root.typeId() != QMetaType::QVariantMap) {
        *error = damaged(QStringLiteral("it does not hold a dictionary"));
        return std::nullopt;
    }
    // A depth equal to MaxFrameDepth is still accepted, so the root plus 16 nested levels pass and
    // a 17th nested level fails.
    if (depth > WebArchive::MaxFrameDepth) {
        *error = damaged(QStringLiteral("its frames are nested too deep"));
        return std::nullopt;
    }
    const QVariantMap m = root.toMap();
    if (!m.contains(kMain)) {
        *error = damaged(QStringLiteral("it has no main resource"));
        return std::nullopt;
    }
    WebArchive archive;
    auto main = resourceOf(m.value(kMain), error);
    if (!main)
        return std::nullopt;
    archive.mainResource = *main;
    const QVariant subs = m.value(kSub);
    // A missing key is allowed, and toList then gives an empty list; a key that is present with
    // another type is refused.
    if (subs.isValid() && subs.typeId() != QMetaType::QVariantList) {
        *error = damaged(QStringLiteral("its subresources are not a list"));
        return std::nullopt;
    }
    const QVariantList subList = subs.toList();
    *count += 1 + int(subList.size());
    if (*count > WebArchive::MaxResources) {
        *error = damaged(QStringLiteral("it holds more than %1 resources").arg(WebArchive::MaxResources));
        return std::nullopt;
    }
    for (const QVariant &s : subList) {
        auto r = resourceOf(s, error);
        if (!r)
            return std::nullopt;
        archive.subresources << *r;
    }
    const QVariant frames = m.value(kFrames);
    if (frames.isValid() && frames.typeId() != QMetaType::QVariantList) {
        *error = damaged(QStringLiteral("its frames are not a list"));
        return std::nullopt;
    }
    for (const QVariant &f : frames.toList()) {
        // Each frame adds to the same counter one level deeper, and the first failing frame fails
        // the whole archive.
        auto frame = archiveOf(f, depth + 1, count, error);
        if (!frame)
            return std::nullopt;
        archive.subframes << *frame;
    }
    return archive;
}

QVariantMap resourceMap(const WebResource &r)
{
    QVariantMap m;
    // The data is always written, even when empty; the text fields are written only when they are
    // set.
    m.insert(kURL, r.url.toString(QUrl::FullyEncoded));
    m.insert(kData, r.data);
    if (!r.mimeType.isEmpty())
        m.insert(kMime, r.mimeType);
    if (!r.textEncodingName.isEmpty())
        m.insert(kEncoding, r.textEncodingName);
    if (!r.frameName.isEmpty())
        m.insert(kFrame, r.frameName);
    return m;
}

QVariantMap archiveMap(const WebArchive &a)
{
    QVariantMap m;
    m.insert(kMain, resourceMap(a.mainResource));
    if (!a.subresources.isEmpty()) {
        QVariantList subs;
        for (const WebResource &r : a.subresources)
            subs << resourceMap(r);
        m.insert(kSub, subs);
    }
    if (!a.subframes.isEmpty()) {
        QVariantList frames;
        for (const WebArchive &f : a.subframes)
            frames << archiveMap(f);
        m.insert(kFrames, frames);
    }
    return m;
}

// Walks the tree in pre-order: each archive's main resource, then its subresources, then its
// frames in order. The pointers point into a, so they stay valid only while that archive lives
// unchanged.
void collect(const WebArchive &a, QList<const WebResource *> *out)
{
    *out << &a.mainResource;
    for (const WebResource &r : a.subresources)
        *out << &r;
    for (const WebArchive &f : a.subframes)
        collect(f, out);
}

} // namespace

std::optional<WebArchive> WebArchive::read(const QString &path, Error *error)
{
    Error local;
    // Callers may pass no error pointer; errors then go into a local and are dropped.
    Error *err = error ? error : &local;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        *err = Error::make(Error::CocoaDomain, Error::FileReadUnknown,
                           QStringLiteral("The web archive could not be opened: %1.").arg(f.errorString()));
        return std::nullopt;
    }
    // The size is checked before reading, so an oversized file is never loaded into memory.
    if (f.size() > MaxFileSize) {
        *err = damaged(QStringLiteral("it is larger than %1 MiB").arg(MaxFileSize / (1024 * 1024)));
        return std::nullopt;
    }
    return parse(f.readAll(), err);
}

std::optional<WebArchive> WebArchive::parse(const QByteArray &data, Error *error)
{
    Error local;
    Error *err = error ? error : &local;
    // The plist reader's own error detail is not passed on; callers only see the generic damaged
    // message.
    Error plistError;
    const auto root = platform::Plist::parse(data, &plistError);
    if (!root) {
        *err = damaged(QStringLiteral("it is not a property list"));
        return std::nullopt;
    }
    int count = 0;
    return archiveOf(*root, 0, &count, err);
}

QByteArray WebArchive::serialize(bool binary) const
{
    return platform::Plist::serialize(archiveMap(*this),
                                      binary ? platform::Plist::Format::Binary : platform::Plist::Format::Xml);
}

QList<const WebResource *> WebArchive::allResources() const
{
    QList<const WebResource *> out;
    collect(*this, &out);
    return out;
}

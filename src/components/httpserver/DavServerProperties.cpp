// PROPFIND and PROPPATCH of DavServer.
#include "DavServer.h"

#include "DavDeadProperties.h"
#include "DavMemberWalker.h"
#include "DavXml.h"
#include "FileResponder.h"

#include "platform/foundation/FileCoordinator.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <string>
#include <unordered_map>
#include <vector>

namespace http {
namespace {

// Namespace of every live property and of the propfind and propertyupdate elements.
const QString kDav = QStringLiteral("DAV:");

// Dead properties: changes in one PROPPATCH, and properties kept per item.
constexpr qsizetype kMaxPropertiesPerRequest = 1000;
// Checked in proppatch after all changes are merged, against the number of distinct names the item
// would keep.
constexpr qsizetype kMaxPropertiesPerResource = 1000;

// The live properties that allprop and propname list for every item. The quota properties are live
// but not listed here, so they appear only when named.
const QStringList &liveNames()
{
    static const QStringList names = {QStringLiteral("creationdate"),   QStringLiteral("getlastmodified"),
                                      QStringLiteral("getetag"),        QStringLiteral("getcontentlength"),
                                      QStringLiteral("getcontenttype"), QStringLiteral("resourcetype"),
                                      QStringLiteral("supportedlock"),  QStringLiteral("lockdiscovery")};
    return names;
}

// Live names are refused by PROPPATCH and listed by propname.
bool isLive(const DavPropertyName &name)
{
    return name.ns == kDav &&
        (liveNames().contains(name.name) || name.name == QLatin1String("quota-available-bytes") ||
         name.name == QLatin1String("quota-used-bytes"));
}

// The three forms a propfind body can take.
enum class Mode {
    AllProp,
    PropName,
    Prop
};

// Entries are written in batches of about this many bytes, a little less than
// the server asks a producer for at a time.
constexpr size_t kBatch = 60 * 1024;

// The parsed body, shared by the producer and by every entry it writes.
struct PropfindRequest {
    Mode mode = Mode::AllProp;
    QList<DavPropertyName> names; // Prop: the asked names; AllProp: <include>d names
};

// Answers 0, or the error status of a malformed body (400) or one that asks
// for too many properties (413).
int parsePropfind(const QByteArray &body, PropfindRequest *out)
{
    // An empty body means allprop, which is already the default mode.
    if (body.trimmed().isEmpty())
        return 0;
    QXmlStreamReader reader(body);
    if (!reader.readNextStartElement() || reader.namespaceUri() != kDav || reader.name() != QLatin1String("propfind"))
        return 400;
    bool chosen = false;
    while (reader.readNextStartElement()) {
        if (!DavXml::namespacesValid(reader))
            return 400;
        const bool dav = reader.namespaceUri() == kDav;
        // An include list adds names without changing the mode, so with allprop it extends the
        // list; a prop list switches the mode to Prop, and its names become the ones asked for.
        if (dav && (reader.name() == QLatin1String("prop") || reader.name() == QLatin1String("include"))) {
            const bool include = reader.name() == QLatin1String("include");
            if (!include) {
                out->mode = Mode::Prop;
                chosen = true;
            }
            while (reader.readNextStartElement()) {
                if (!DavXml::namespacesValid(reader))
                    return 400;
                // The count covers prop and include names together, so the 1001st name answers
                // 413.
                if (out->names.size() == kMaxPropertiesPerRequest)
                    return 413;
                // Only the element's namespace and local name are kept; its content is skipped.
                out->names.append({reader.namespaceUri().toString(), reader.name().toString()});
                reader.skipCurrentElement();
            }
        } else if (dav && reader.name() == QLatin1String("allprop")) {
            out->mode = Mode::AllProp;
            chosen = true;
            reader.skipCurrentElement();
        } else if (dav && reader.name() == QLatin1String("propname")) {
            out->mode = Mode::PropName;
            chosen = true;
            reader.skipCurrentElement();
        } else {
            reader.skipCurrentElement(); // unknown elements are ignored
        }
    }
    // Reads past the root's end tag so that malformed XML after it is still caught.
    reader.readNext();
    // A propfind with no recognised child stays AllProp and is accepted.
    return !reader.hasError() && (chosen || out->mode == Mode::AllProp) ? 0 : 400;
}

QByteArray statusLine(int status)
{
    // A propstat status element made of the code and its reasonPhrase text.
    return "<D:status>HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "</D:status>";
}

// Percent-encodes a path segment (as in ServedFolder::href).
void appendEncoded(std::string &out, const QByteArray &segment)
{
    // Table of the bytes copied unchanged: letters, digits and the listed punctuation. The `c &&`
    // guard keeps NUL out, because strchr would match the string's own terminator for it.
    static const auto plain = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = std::isalnum(c) || (c && std::strchr("-._~!$&'()*+,;=:@", c));
        return table;
    }();
    static const char hex[] = "0123456789ABCDEF";
    const char *p = segment.constData();
    const char *const end = p + segment.size();
    // Runs of plain bytes are appended in one piece, and every other byte becomes %XX in
    // upper-case hex, so "a b/c" becomes "a%20b%2Fc".
    while (p < end) {
        const char *run = p;
        while (p < end && plain[static_cast<unsigned char>(*p)])
            ++p;
        out.append(run, static_cast<size_t>(p - run));
        if (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p++);
            const char escaped[3] = {'%', hex[c >> 4], hex[c & 15]};
            out.append(escaped, 3);
        }
    }
}

// The live properties that appendFast writes. Other covers everything else, including the lock and
// quota properties, which go through appendProperty.
enum class Live {
    ResourceType,
    LastModified,
    CreationDate,
    ETag,
    ContentLength,
    ContentType,
    Other
};

Live liveKind(const DavPropertyName &n)
{
    // A name outside DAV: is Other even if its local name matches.
    if (n.ns != kDav)
        return Live::Other;
    if (n.name == QLatin1String("resourcetype"))
        return Live::ResourceType;
    if (n.name == QLatin1String("getlastmodified"))
        return Live::LastModified;
    if (n.name == QLatin1String("creationdate"))
        return Live::CreationDate;
    if (n.name == QLatin1String("getetag"))
        return Live::ETag;
    if (n.name == QLatin1String("getcontentlength"))
        return Live::ContentLength;
    if (n.name == QLatin1String("getcontenttype"))
        return Live::ContentType;
    return Live::Other;
}

// The frequent live properties, written straight into the answer. Answers
// false when the property does not apply (length and type of a folder).
void appendHex(std::string &out, unsigned long long value)
{
    // Sixteen hex digits hold any 64-bit value. Lower-case digits are produced least significant
    // first and then reversed, so 255 gives "ff" and zero gives "0".
    char digits[16];
    int n = 0;
    do {
        digits[n++] = "0123456789abcdef"[value & 15];
        value >>= 4;
    } while (value);
    std::reverse(digits, digits + n);
    out.append(digits, static_cast<size_t>(n));
}

// Many items of a folder share their modification second; the last text
// made is kept per thread.
void appendHttpDate(std::string &out, qint64 secs)
{
    // The cache is per thread, so concurrent producers do not share it; one entry is enough
    // because neighbours in a listing often share the same second.
    thread_local qint64 cachedSecs = -1;
    thread_local std::string cachedText;
    if (secs != cachedSecs) {
        const QByteArray text = httpDate(secs);
        cachedText.assign(text.constData(), text.size());
        cachedSecs = secs;
    }
    out += cachedText;
}

// Content types by lower-case extension, for names as the file system gives them.
void appendContentType(std::string &out, const QByteArray &name)
{
    // Keyed by the extension including its dot and capped at 4096 entries; names without a usable
    // extension are looked up through FileResponder every time.
    thread_local std::unordered_map<std::string, std::string> byExtension;
    const qsizetype dot = name.lastIndexOf('.');
    std::string extension;
    // dot > 0 gives a name that only starts with a dot, such as ".profile", no extension;
    // "Photo.JPG" yields ".jpg". Only ASCII letters are lowered.
    if (dot > 0) {
        extension.assign(name.constData() + dot, static_cast<size_t>(name.size() - dot));
        for (char &c : extension)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
    }
    if (!extension.empty()) {
        const auto it = byExtension.find(extension);
        if (it != byExtension.end()) {
            out += it->second;
            return;
        }
    }
    // The type comes from the whole name, and the cache then serves this answer to every later
    // name with the same extension.
    const QByteArray type = FileResponder::contentType(QFile::decodeName(name));
    const std::string text(type.constData(), type.size());
    if (!extension.empty() && byExtension.size() < 4096)
        byExtension.emplace(extension, text);
    out += text;
}

// The frequent live properties, written straight into the answer. Answers
// false when the property does not apply (length and type of a folder).
bool appendFast(std::string &out, Live kind, const FileStat &st, const QByteArray &name)
{
    // Each case appends its whole element directly, with no intermediate QByteArray.
    switch (kind) {
    case Live::ResourceType:
        out += st.isDir ? "<D:resourcetype><D:collection/></D:resourcetype>" : "<D:resourcetype/>";
        return true;
    case Live::LastModified:
        out += "<D:getlastmodified>";
        appendHttpDate(out, st.modifiedSecs);
        out += "</D:getlastmodified>";
        return true;
    case Live::CreationDate: {
        const QByteArray date = isoDate(st.createdSecs);
        out += "<D:creationdate>";
        out.append(date.constData(), date.size());
        out += "</D:creationdate>";
        return true;
    }
    case Live::ETag:
        // The tag is the inode, size and nanosecond modification time in hex, joined by dashes and
        // quoted: inode 255, size 16 and mtime 1 give "ff-10-1".
        out += "<D:getetag>\"";
        appendHex(out, st.inode);
        out += '-';
        appendHex(out, static_cast<unsigned long long>(st.size));
        out += '-';
        appendHex(out, static_cast<unsigned long long>(st.mtimeNs));
        out += "\"</D:getetag>";
        return true;
    case Live::ContentLength:
        if (st.isDir)
            return false;
        out += "<D:getcontentlength>";
        {
            // 24 bytes hold any 64-bit integer in decimal, sign included.
            char digits[24];
            const auto end = std::to_chars(digits, digits + sizeof digits, st.size).ptr;
            out.append(digits, static_cast<size_t>(end - digits));
        }
        out += "</D:getcontentlength>";
        return true;
    case Live::ContentType:
        if (st.isDir)
            return false;
        out += "<D:getcontenttype>";
        appendContentType(out, name);
        out += "</D:getcontenttype>";
        return true;
    // propfind calls this only for kinds other than Other; returning false here keeps the function
    // total.
    case Live::Other: break;
    }
    return false;
}

} // namespace

// General writer for one property; answers true when it wrote something. DAV: names with live
// meaning are built from `st` and the lock table. Any other name, and a live one that does not
// apply or cannot be read, falls through to the item's dead properties.
bool DavServer::appendProperty(QByteArray &out, const DavPropertyName &name, const QString &path,
                               const QString &relative, const FileStat &st, const DeadLookup &findDead)
{
    if (name.ns == kDav) {
        const QString &n = name.name;
        if (n == QLatin1String("resourcetype")) {
            out += st.isDir ? "<D:resourcetype><D:collection/></D:resourcetype>" : "<D:resourcetype/>";
            return true;
        }
        if (n == QLatin1String("getlastmodified")) {
            out += "<D:getlastmodified>" + httpDate(st.modifiedSecs) + "</D:getlastmodified>";
            return true;
        }
        if (n == QLatin1String("creationdate")) {
            out += "<D:creationdate>" + isoDate(st.createdSecs) + "</D:creationdate>";
            return true;
        }
        if (n == QLatin1String("getetag")) {
            out += "<D:getetag>" + st.etag() + "</D:getetag>";
            return true;
        }
        // A folder's length and type are not produced here and fall through to the dead-property
        // lookup.
        if (n == QLatin1String("getcontentlength") && !st.isDir) {
            out += "<D:getcontentlength>" + QByteArray::number(st.size) + "</D:getcontentlength>";
            return true;
        }
        if (n == QLatin1String("getcontenttype") && !st.isDir) {
            // Here the type is derived from the relative path, not from the native name as in
            // appendFast.
            out += "<D:getcontenttype>" + FileResponder::contentType(relative) + "</D:getcontenttype>";
            return true;
        }
        if (n == QLatin1String("supportedlock")) {
            out +=
                "<D:supportedlock>"
                "<D:lockentry><D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype></"
                "D:lockentry>"
                "<D:lockentry><D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockentry>"
                "</D:supportedlock>";
            return true;
        }
        if (n == QLatin1String("lockdiscovery")) {
            // Reflects the lock table at the moment this entry is written.
            out += lockDiscoveryXml(relative).toUtf8();
            return true;
        }
        if (n == QLatin1String("quota-available-bytes") || n == QLatin1String("quota-used-bytes")) {
            struct statvfs vfs;
            // Both quota values describe the whole file system holding the item, in bytes: used is
            // (total blocks − free blocks) × fragment size, and available is the blocks available
            // to unprivileged users × fragment size. If statvfs fails, the name falls through to
            // dead properties.
            if (::statvfs(QFile::encodeName(path).constData(), &vfs) == 0) {
                const quint64 value = n == QLatin1String("quota-used-bytes")
                    ? quint64(vfs.f_blocks - vfs.f_bfree) * vfs.f_frsize
                    : quint64(vfs.f_bavail) * vfs.f_frsize;
                out += "<D:" + n.toLatin1() + '>' + QByteArray::number(value) + "</D:" + n.toLatin1() + '>';
                return true;
            }
        }
    }
    if (const DavProperty *p = findDead(name)) {
        // A dead property is written as its stored inner XML between tags built from its name.
        out += (DavXml::openTag(name) + p->valueXml + DavXml::closeTag(name)).toUtf8();
        return true;
    }
    return false;
}

Response DavServer::propfind(const Request &request, const ServedFolder::Resolved &target)
{
    // Only an existing target is listed; a missing one answers 404 before the body is parsed.
    const FileStat rootStat = target.stat();
    if (!rootStat.exists)
        return Response::error(404);
    const QByteArray depthText = request.header("depth").trimmed().toLower();
    // A missing Depth means infinity; the value is trimmed and lower-cased first, so "Infinity" is
    // accepted too.
    int depth = -1; // infinity
    if (depthText == "0")
        depth = 0;
    else if (depthText == "1")
        depth = 1;
    else if (!depthText.isEmpty() && depthText != "infinity")
        return Response::error(400, QStringLiteral("Depth must be 0, 1 or infinity."));
    // Held by shared_ptr so that entryXml and the producer, both of which outlive this call, share
    // one parsed query.
    auto query = std::make_shared<PropfindRequest>();
    if (const int status = parsePropfind(request.body, query.get()))
        return Response::error(
            status,
            status == 413
                ? QStringLiteral("At most %1 properties can be asked for at once.").arg(kMaxPropertiesPerRequest)
                : QStringLiteral("The PROPFIND body is not a valid propfind document."));

    // One answer element per item. The frequent live properties are written
    // directly; the rest goes through appendProperty. Qt's byte arrays grow
    // slowly when appended to at length, so the answer is a std::string.
    std::vector<Live> kinds;
    // kinds[i] classifies query->names[i] once, so each entry only switches on it.
    for (const DavPropertyName &name : query->names)
        kinds.push_back(liveKind(name));
    // Writes one response element per item. nativeOf and relativeOf are called only when the slow
    // path or the dead properties need a path.
    auto entryXml = [this, query, kinds](std::string &out, const std::function<std::string()> &nativeOf,
                                         const QByteArray &name, const std::function<QString()> &relativeOf,
                                         const std::function<void(std::string &)> &writeHref, const FileStat &st) {
        QByteArray slow, missing;
        QString decoded;
        // The native name is decoded on first use and reused for later lookups of the same item.
        auto pathOf = [&]() -> const QString & {
            if (decoded.isEmpty())
                decoded = QFile::decodeName(QByteArray::fromStdString(nativeOf()));
            return decoded;
        };
        // The item's dead properties, read once and looked up by name.
        QList<DavProperty> dead;
        QHash<DavPropertyName, qsizetype> deadIndex;
        bool deadRead = false;
        // Dead properties are read on the first lookup only, so an item whose requested properties
        // are all fast never has its extended attribute read.
        const DeadLookup findDead = [&](const DavPropertyName &n) -> const DavProperty * {
            if (!deadRead) {
                dead = DavDeadProperties::read(pathOf());
                for (qsizetype i = 0; i < dead.size(); ++i)
                    deadIndex.insert(dead.at(i).name, i);
                deadRead = true;
            }
            const auto it = deadIndex.constFind(n);
            return it == deadIndex.cend() ? nullptr : &dead.at(*it);
        };
        out += "<D:response><D:href>";
        writeHref(out);
        out += "</D:href>";
        // The found properties go straight into the answer; their propstat is
        // taken back out when nothing was found and something was missing.
        const size_t okStart = out.size();
        out += "<D:propstat><D:prop>";
        const size_t propsStart = out.size();
        // Fast properties go straight into `out`, while slow ones collect in `slow` and are
        // appended after them, so within the 200 propstat the fast ones come first whatever the
        // request order.
        if (query->mode == Mode::Prop) {
            for (size_t i = 0; i < kinds.size(); ++i) {
                const DavPropertyName &prop = query->names.at(static_cast<qsizetype>(i));
                const bool found = kinds[i] != Live::Other
                    ? appendFast(out, kinds[i], st, name)
                    : appendProperty(slow, prop, pathOf(), relativeOf(), st, findDead);
                // A requested property that is absent or does not apply, such as getcontentlength
                // of a folder, is named in the 404 propstat.
                if (!found)
                    missing += DavXml::openTag(prop, true).toUtf8();
            }
        } else {
            // For allprop and propname the list is the listed live names, then the item's dead
            // names, then any included names, each taken once.
            QList<DavPropertyName> names;
            QSet<DavPropertyName> seen;
            const auto add = [&](const DavPropertyName &n) {
                if (!seen.contains(n)) {
                    seen.insert(n);
                    names.append(n);
                }
            };
            for (const QString &n : liveNames())
                add({kDav, n});
            // An empty name forces the dead properties to be read so their names can be listed.
            findDead({});
            for (const DavProperty &p : dead)
                add(p.name);
            for (const DavPropertyName &n : query->names)
                add(n);
            for (const DavPropertyName &prop : names) {
                // Propname lists live names and existing dead names as elements; an included name
                // that is neither is left out.
                if (query->mode == Mode::PropName) {
                    if (isLive(prop) || findDead(prop))
                        slow += DavXml::openTag(prop, true).toUtf8();
                    continue;
                }
                const Live kind = liveKind(prop);
                // In allprop a property that does not apply is simply left out; missing stays
                // empty, so no 404 propstat is written.
                if (kind != Live::Other)
                    appendFast(out, kind, st, name);
                else
                    appendProperty(slow, prop, pathOf(), relativeOf(), st, findDead);
            }
        }
        out.append(slow.constData(), slow.size());
        // Example: Depth 0 on a folder asking only for getcontentlength writes nothing, so the
        // open propstat is cut back and the entry carries only the 404 propstat. When nothing is
        // found and nothing is missing, an empty 200 propstat is kept.
        if (out.size() == propsStart && !missing.isEmpty())
            out.resize(okStart);
        else
            out += "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>";
        if (!missing.isEmpty()) {
            out += "<D:propstat><D:prop>";
            out.append(missing.constData(), missing.size());
            out += "</D:prop><D:status>HTTP/1.1 404 Not Found</D:status></D:propstat>";
        }
        out += "</D:response>\n";
    };

    // The answer is produced entry by entry while it is sent.
    struct State {
        // Bytes built but not yet sent; offset marks how much of them the producer has already
        // handed out.
        std::string pending;
        size_t offset = 0;
        bool finished = false;
        // Walks the members below the root when depth is not 0; it is reset once exhausted.
        std::unique_ptr<DavMemberWalker> members;
    };
    auto state = std::make_shared<State>();
    // The reserve covers one batch plus what the last entry of a batch may add beyond it.
    state->pending.reserve(kBatch + 16 * 1024);
    state->pending = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
    const QByteArray rootHref = ServedFolder::href(target.relative, rootStat.isDir);
    const QString rootRelative = target.relative;
    // The root entry is written right away, so its callbacks can capture locals by reference;
    // member entries are written later by the producer.
    entryXml(
        state->pending, [&target] { return QFile::encodeName(target.path).toStdString(); },
        QFile::encodeName(QFileInfo(target.path).fileName()), [&rootRelative] { return rootRelative; },
        [&rootHref](std::string &out) { out.append(rootHref.constData(), rootHref.size()); }, rootStat);
    if (rootStat.isDir && depth != 0) {
        // depth < 0 (infinity) walks the whole tree, while depth 1 walks only the direct members.
        state->members = std::make_unique<DavMemberWalker>(QFile::encodeName(target.path), target.relative, depth < 0);
    } else {
        state->pending += "</D:multistatus>\n";
        state->finished = true;
    }

    Response r;
    r.status = 207;
    r.setHeader("Content-Type", "application/xml; charset=utf-8");
    // Called repeatedly with a buffer; returns the number of bytes copied, and 0 once everything,
    // closing tag included, has been sent.
    r.producer = [this, state, entryXml](char *buffer, qint64 max) -> qint64 {
        // A new batch is built only after all pending bytes have been handed out; once the stream
        // is finished and nothing is pending, the stream ends.
        while (state->offset >= state->pending.size()) {
            if (state->finished)
                return 0;
            state->pending.clear();
            state->offset = 0;
            // Batch entries so that each piece sent is reasonably large.
            DavMemberWalker::Entry e;
            bool more = true;
            // A member's href is its parent's already encoded href plus its own encoded name, with
            // a trailing slash for folders.
            const auto writeHref = [&e](std::string &out) {
                out += e.parent->href;
                appendEncoded(out, e.name);
                if (e.st.isDir)
                    out += '/';
            };
            // Entries are added until the batch reaches kBatch bytes, so the last entry can push
            // it past that size; `more` records whether the walker still had an entry.
            while (state->pending.size() < kBatch && (more = state->members->next(e))) {
                if (e.isLink && !m_folder.resolveDecoded(e.relative()).ok())
                    continue; // a link that leads out of the folder is not shown
                entryXml(
                    state->pending, [&e] { return e.native(); }, e.name, [&e] { return e.relative(); }, writeHref,
                    e.st);
            }
            if (!more) {
                state->members.reset();
                state->pending += "</D:multistatus>\n";
                state->finished = true;
            }
        }
        // Copies at most `max` bytes; whatever remains stays pending for the next call.
        const qint64 n = std::min<qint64>(max, static_cast<qint64>(state->pending.size() - state->offset));
        std::memcpy(buffer, state->pending.data() + state->offset, n);
        state->offset += n;
        return n;
    };
    return r;
}

// Changes the item's dead properties all or nothing and answers one multistatus response with a
// propstat for each resulting status.
Response DavServer::proppatch(const Request &request, const ServedFolder::Resolved &target)
{
    if (!target.stat().exists)
        return Response::error(404);
    // A 423 carries the lock-token-submitted condition; a 400 or 412 carries none.
    if (const int status = checkWrite(request, target.relative, false, false))
        return Response::error(status, {}, Response::ErrorStyle::Xml, status == 423 ? "lock-token-submitted" : "");

    struct Operation {
        bool set;
        DavProperty property;
    };
    QList<Operation> operations;
    QXmlStreamReader reader(request.body);
    if (!reader.readNextStartElement() || reader.namespaceUri() != kDav ||
        reader.name() != QLatin1String("propertyupdate"))
        return Response::error(400, QStringLiteral("The body is not a propertyupdate document."));
    // Only DAV: set and remove are read; any other child of propertyupdate, and any child of
    // theirs other than prop, is skipped.
    while (reader.readNextStartElement()) {
        const bool set = reader.name() == QLatin1String("set");
        if (reader.namespaceUri() != kDav || (!set && reader.name() != QLatin1String("remove"))) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.namespaceUri() != kDav || reader.name() != QLatin1String("prop")) {
                reader.skipCurrentElement();
                continue;
            }
            while (reader.readNextStartElement()) {
                if (!DavXml::namespacesValid(reader))
                    return Response::error(400, QStringLiteral("Invalid namespace declaration."));
                // Operations are counted across all set and remove blocks, so the 1001st answers
                // 413.
                if (operations.size() == kMaxPropertiesPerRequest)
                    return Response::error(413,
                                           QStringLiteral("At most %1 properties can be changed in one request.")
                                               .arg(kMaxPropertiesPerRequest));
                // Each property element becomes one operation holding its name and its captured
                // inner XML; for a remove only the name is used.
                Operation op{set, {{reader.namespaceUri().toString(), reader.name().toString()}, {}}};
                if (!DavXml::captureContent(reader, &op.property.valueXml))
                    return Response::error(400, QStringLiteral("Malformed property value."));
                operations.append(op);
            }
        }
    }
    reader.readNext();
    // A well-formed update that names no property is refused as well.
    if (reader.hasError() || operations.isEmpty())
        return Response::error(400, QStringLiteral("Malformed propertyupdate document."));

    // All or nothing: a protected property fails the whole update.
    const bool refused =
        std::any_of(operations.begin(), operations.end(), [](const Operation &op) { return isLive(op.property.name); });
    // stored turns false when the merged set exceeds kMaxPropertiesPerResource or the write fails;
    // every operation then reports 507.
    bool stored = true;
    if (!refused) {
        platform::FileCoordinator coordinator;
        // Reading, merging and writing all happen inside one coordinated write on the item.
        coordinator.coordinateWriting(target.path, [&](const QString &p) {
            // Applied in order through an index by name: a later change of a
            // name replaces an earlier one, and the set ones move to the end.
            std::vector<std::optional<DavProperty>> slots;
            QHash<DavPropertyName, size_t> slotOf;
            // Example: with [a, b] stored, the operations set b, remove a, set c turn the slots
            // into [a, -, b], then [-, -, b], then [-, -, b, c], so [b, c] is written.
            auto apply = [&](bool set, const DavProperty &prop) {
                const auto it = slotOf.constFind(prop.name);
                if (it != slotOf.cend()) {
                    slots[*it].reset();
                    slotOf.erase(it);
                }
                if (set) {
                    slotOf.insert(prop.name, slots.size());
                    slots.emplace_back(prop);
                }
            };
            for (const DavProperty &prop : DavDeadProperties::read(p))
                apply(true, prop);
            for (const Operation &op : operations)
                apply(op.set, op.property);
            // The limit is checked against distinct names after the merge, so removals in the same
            // request make room.
            if (slotOf.size() > kMaxPropertiesPerResource) {
                stored = false;
                return;
            }
            QList<DavProperty> props;
            props.reserve(slotOf.size());
            for (std::optional<DavProperty> &prop : slots)
                if (prop)
                    props.append(std::move(*prop));
            stored = DavDeadProperties::write(p, props);
        });
    }
    // QMap keeps the statuses in ascending order, so 200 or 403 comes before 424 or 507 in the
    // answer.
    QMap<int, QString> byStatus;
    for (const Operation &op : operations) {
        // When the update is refused, live names get 403 and every other change gets 424, since it
        // failed only because of them.
        const int status = refused ? (isLive(op.property.name) ? 403 : 424) : stored ? 200 : 507;
        byStatus[status] += DavXml::openTag(op.property.name, true);
    }
    QByteArray body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>" +
        ServedFolder::href(target.relative, target.stat().isDir) + "</D:href>";
    for (auto it = byStatus.cbegin(); it != byStatus.cend(); ++it)
        body += "<D:propstat><D:prop>" + it.value().toUtf8() + "</D:prop>" + statusLine(it.key()) + "</D:propstat>";
    body += "</D:response></D:multistatus>\n";
    Response r;
    r.status = 207;
    r.body = body;
    r.setHeader("Content-Type", "application/xml; charset=utf-8");
    return r;
}

} // namespace http

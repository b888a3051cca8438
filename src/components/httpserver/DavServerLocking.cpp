// LOCK, UNLOCK and the checks every changing method makes, of DavServer.
#include "DavServer.h"

#include "DavIfHeader.h"
#include "DavXml.h"
#include "FileResponder.h"

#include "platform/foundation/FileCoordinator.h"

#include <QFile>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <unistd.h>

namespace http {
namespace {

// Namespace URI an element in a lockinfo body must have to be recognised.
const QString kDav = QStringLiteral("DAV:");
// The default and the ceiling are both one hour, so a request with no usable Timeout value and one
// asking for Infinite both get 3600 seconds.
constexpr qint64 kDefaultTimeout = 3600;
constexpr qint64 kLongestTimeout = 3600; // also what "Infinite" is granted

// The granted timeout for a Timeout header ("Second-600", "Infinite", or a
// list of them); an infinite request is granted the longest timeout.
qint64 grantedTimeout(const QByteArray &header)
{
    // Items are tried left to right and the first usable one wins: "Second-99999, Infinite" yields
    // min(99999, 3600) = 3600, while "Second-0, Second-600" skips the zero and yields 600.
    for (QByteArray item : header.split(',')) {
        item = item.trimmed();
        if (item.compare("Infinite", Qt::CaseInsensitive) == 0)
            return kLongestTimeout;
        if (item.startsWith("Second-")) {
            bool ok = false;
            // mid(7) drops the "Second-" prefix; if the rest is not a number, or is zero or less,
            // the next item is tried.
            const qint64 seconds = item.mid(7).toLongLong(&ok);
            if (ok && seconds > 0)
                return std::min(seconds, kLongestTimeout);
        }
    }
    // Reached when the header is absent or none of its items parses.
    return kDefaultTimeout;
}

// Fields of a parsed lockinfo body; exclusive starts true, but it only counts once a lockscope
// child has set `scoped`.
struct LockInfo {
    bool exclusive = true;
    bool write = false;
    QString ownerXml;
};

// Accepts only a DAV: lockinfo root. Answers false for malformed XML, for an owner whose content
// cannot be captured, or for a body with no exclusive or shared scope. Unknown elements at any
// level are skipped, and when both scopes appear the later one wins.
bool parseLockInfo(const QByteArray &body, LockInfo *out)
{
    QXmlStreamReader reader(body);
    if (!reader.readNextStartElement() || reader.namespaceUri() != kDav || reader.name() != QLatin1String("lockinfo"))
        return false;
    bool scoped = false;
    while (reader.readNextStartElement()) {
        const bool dav = reader.namespaceUri() == kDav;
        if (dav && reader.name() == QLatin1String("lockscope")) {
            while (reader.readNextStartElement()) {
                if (reader.namespaceUri() == kDav && reader.name() == QLatin1String("exclusive"))
                    out->exclusive = scoped = true;
                else if (reader.namespaceUri() == kDav && reader.name() == QLatin1String("shared"))
                    out->exclusive = !(scoped = true);
                // Moves past the scope element's end tag so the inner loop sees the next sibling.
                reader.skipCurrentElement();
            }
        } else if (dav && reader.name() == QLatin1String("locktype")) {
            while (reader.readNextStartElement()) {
                if (reader.namespaceUri() == kDav && reader.name() == QLatin1String("write"))
                    out->write = true;
                reader.skipCurrentElement();
            }
        } else if (dav && reader.name() == QLatin1String("owner")) {
            // The owner's inner XML is kept as text so activeLockXml can echo it back unchanged.
            if (!DavXml::captureContent(reader, &out->ownerXml))
                return false;
        } else {
            reader.skipCurrentElement();
        }
    }
    // Reads past the root's end tag so that a syntax error after it is still reported by hasError.
    reader.readNext();
    return !reader.hasError() && scoped;
}

} // namespace

QString DavServer::resolveTag(const QByteArray &tag) const
{
    QByteArray path = tag.trimmed();
    if (path.startsWith("http://") || path.startsWith("https://")) {
        const qsizetype slash = path.indexOf('/', path.indexOf("//") + 2);
        path = slash < 0 ? QByteArray("/") : path.mid(slash);
    }
    const ServedFolder::Resolved r = m_folder.resolve(path);
    return r.ok() ? r.relative : QString();
}

bool DavServer::ifHeaderHolds(const Request &request, const QString &relative)
{
    // The three callbacks supply what DavIfHeader does not hold itself: the current etag of a
    // resource, whether a token belongs to a lock covering a resource, and where a tagged resource
    // points.
    const DavIfHeader header = DavIfHeader::parse(request.header("if"));
    return header.evaluate(
        relative,
        [this](const QString &resource) {
            const ServedFolder::Resolved r = m_folder.resolveDecoded(resource);
            // A missing or unresolvable resource is reported with an empty etag.
            const FileStat st = r.ok() ? r.stat() : FileStat();
            return st.exists ? st.etag() : QByteArray();
        },
        [this](const QString &token, const QString &resource) {
            // A token matches a resource only if it belongs to one of the locks that cover that
            // resource.
            for (const DavLock &l : m_locks.locksCovering(resource))
                if (l.token == token)
                    return true;
            return false;
        },
        [this](const QByteArray &tag) { return resolveTag(tag); });
}

int DavServer::checkWrite(const Request &request, const QString &relative, bool withMembers, bool membership)
{
    // A malformed If header answers 400 before anything else is evaluated.
    const DavIfHeader header = DavIfHeader::parse(request.header("if"));
    if (header.malformed())
        return 400;
    if (!ifHeaderHolds(request, relative))
        return 412;
    QList<DavLock> locks = m_locks.locksCovering(relative);
    // Locks rooted strictly below the target are added; those whose root equals the target are
    // left out of this step.
    if (withMembers)
        for (const DavLock &l : m_locks.locksWithin(relative))
            if (l.root != relative)
                locks.append(l);
    // Creating or removing an entry changes its parent's membership, so a depth-0 lock rooted
    // exactly at the parent also demands its token; the root folder has no parent to check.
    if (membership && relative != QLatin1String("/")) {
        const QString parent = ServedFolder::parentOf(relative);
        for (const DavLock &l : m_locks.locksCovering(parent))
            if (l.root == parent && !l.infinite)
                locks.append(l);
    }
    // Exclusive locks each need their token; of shared locks any one will do.
    const QSet<QString> submitted = header.tokens();
    // Example: with exclusive lock C and shared locks A and B, submitting C and A answers 0,
    // submitting only C answers 423, and submitting A and B without C answers 423 at C.
    bool sharedSeen = false, sharedSubmitted = false;
    for (const DavLock &l : locks) {
        if (l.exclusive) {
            if (!submitted.contains(l.token))
                return 423;
        } else {
            sharedSeen = true;
            sharedSubmitted = sharedSubmitted || submitted.contains(l.token);
        }
    }
    // With no shared lock in the list, the exclusive checks alone decide.
    return sharedSeen && !sharedSubmitted ? 423 : 0;
}

QString DavServer::activeLockXml(const DavLock &lock)
{
    // The D prefix in these texts relies on the enclosing document binding it to DAV:.
    QString xml = QStringLiteral("<D:activelock><D:locktype><D:write/></D:locktype><D:lockscope>") +
        (lock.exclusive ? QStringLiteral("<D:exclusive/>") : QStringLiteral("<D:shared/>")) +
        QStringLiteral("</D:lockscope><D:depth>") + (lock.infinite ? QStringLiteral("infinity") : QStringLiteral("0")) +
        QStringLiteral("</D:depth>");
    if (!lock.ownerXml.isEmpty())
        xml += QStringLiteral("<D:owner>") + QString::fromUtf8(lock.ownerXml) + QStringLiteral("</D:owner>");
    // A timeout of zero or less is reported as Infinite.
    xml += QStringLiteral("<D:timeout>") +
        (lock.timeoutSeconds > 0 ? QStringLiteral("Second-%1").arg(lock.timeoutSeconds) : QStringLiteral("Infinite")) +
        QStringLiteral("</D:timeout><D:locktoken><D:href>") + lock.token +
        QStringLiteral("</D:href></D:locktoken><D:lockroot><D:href>") +
        QString::fromLatin1(ServedFolder::href(lock.root, lock.infinite)) +
        QStringLiteral("</D:href></D:lockroot></D:activelock>");
    return xml;
}

QString DavServer::lockDiscoveryXml(const QString &relative)
{
    QString xml = QStringLiteral("<D:lockdiscovery>");
    // Lists every lock that locksCovering reports for the item; when there is none, the result is
    // an empty lockdiscovery element.
    for (const DavLock &l : m_locks.locksCovering(relative))
        xml += activeLockXml(l);
    return xml + QStringLiteral("</D:lockdiscovery>");
}

// An empty body refreshes an existing lock named in the If header; otherwise a lockinfo body
// creates a new lock on the target.
Response DavServer::lock(const Request &request, const ServedFolder::Resolved &target)
{
    const qint64 timeout = grantedTimeout(request.header("timeout"));
    // Used by both paths; the body is a prop element holding a lockdiscovery with only this lock.
    auto answer = [](const DavLock &l, int status) {
        Response r;
        r.status = status;
        r.body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:prop xmlns:D=\"DAV:\">" +
            (QStringLiteral("<D:lockdiscovery>") + activeLockXml(l) + QStringLiteral("</D:lockdiscovery>")).toUtf8() +
            "</D:prop>\n";
        r.setHeader("Content-Type", "application/xml; charset=utf-8");
        r.setHeader("Lock-Token", '<' + l.token.toUtf8() + '>');
        return r;
    };

    if (request.body.trimmed().isEmpty()) { // refresh of a lock named in the If header
        const DavIfHeader header = DavIfHeader::parse(request.header("if"));
        if (!header.present() || header.malformed())
            return Response::error(400, QStringLiteral("A lock refresh needs the lock token in the If header."));
        // The first token that refresh accepts for this URL wins; other tokens in the header are
        // passed over.
        for (const QString &token : header.tokens()) {
            DavLock refreshed;
            if (m_locks.refresh(token, target.relative, timeout, &refreshed)) {
                Response r = answer(refreshed, 200);
                // A refresh answer carries no Lock-Token header, only the lockdiscovery body.
                r.headers.removeIf([](const auto &h) { return h.first == "Lock-Token"; });
                return r;
            }
        }
        // No token listed in the header named a lock that can be refreshed at this URL.
        return Response::error(412, {}, Response::ErrorStyle::Xml, "lock-token-matches-request-uri");
    }

    LockInfo info;
    // Only write locks are granted; a lockinfo without a write locktype is refused like a
    // malformed one.
    if (!parseLockInfo(request.body, &info) || !info.write)
        return Response::error(400, QStringLiteral("The body is not a valid lockinfo document."));
    if (info.ownerXml.size() > DavLockManager::kMaxOwnerLength)
        return Response::error(
            413, QStringLiteral("The lock owner is longer than %1 characters.").arg(DavLockManager::kMaxOwnerLength));
    // A missing Depth counts as infinity. On a file the depth has no effect, because lock.infinite
    // also requires a folder.
    const QByteArray depth = request.header("depth").trimmed().toLower();
    if (!depth.isEmpty() && depth != "0" && depth != "infinity")
        return Response::error(400, QStringLiteral("Depth must be 0 or infinity."));
    const FileStat st = target.stat();
    // Locking an unmapped URL still requires its parent folder to exist.
    if (!st.exists && !QFileInfo(QFileInfo(target.path).path()).isDir())
        return Response::error(409, QStringLiteral("The parent collection does not exist."));
    // A target that does not exist is checked as a membership change of its parent, because
    // locking it creates an entry. Only 400 and 412 stop here; a 423 from this call is not
    // returned, and conflicts with other locks come out of m_locks.add below.
    if (const int status = checkWrite(request, target.relative, false, !st.exists); status == 412 || status == 400)
        return Response::error(status);

    DavLock lock;
    lock.root = target.relative;
    lock.exclusive = info.exclusive;
    lock.infinite = st.isDir && depth != "0";
    lock.ownerXml = info.ownerXml.toUtf8();
    lock.timeoutSeconds = timeout;
    lock.client = request.clientAddress;
    // Every AddResult is handled, so after the switch the lock is held.
    switch (m_locks.add(lock)) {
    case DavLockManager::AddResult::Added: break;
    case DavLockManager::AddResult::Conflict:
        return Response::error(423, {}, Response::ErrorStyle::Xml, "no-conflicting-lock");
    case DavLockManager::AddResult::TooMany:
        return Response::error(507, QStringLiteral("Too many locks are held; unlock some or let them expire."));
    }

    if (!st.exists) { // a lock on an unmapped URL makes an empty resource
        // Each failure after add removes the lock again, so a refused or failed creation leaves no
        // lock behind.
        if (!shouldUploadFile(target.path, {})) {
            m_locks.remove(lock.token, lock.root);
            return Response::error(403, QStringLiteral("Uploads are not allowed."));
        }
        bool ok = false;
        platform::FileCoordinator coordinator;
        coordinator.coordinateWriting(target.path, [&](const QString &p) {
            // With O_EXCL, creation fails if a file appeared at the path after it was stat'ed; the
            // new empty file is closed at once.
            const int fd = ::open(QFile::encodeName(p).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ok = fd >= 0;
            if (ok)
                ::close(fd);
        });
        if (!ok) {
            m_locks.remove(lock.token, lock.root);
            return Response::error(500, QStringLiteral("The resource could not be created."));
        }
        // 201 tells the client a resource was created; locking an existing target answers 200.
        return answer(lock, 201);
    }
    return answer(lock, 200);
}

Response DavServer::unlock(const Request &request, const ServedFolder::Resolved &target)
{
    // The token may arrive bare or inside angle brackets; both forms are accepted.
    QByteArray token = request.header("lock-token").trimmed();
    if (token.startsWith('<') && token.endsWith('>'))
        token = token.mid(1, token.size() - 2);
    if (token.isEmpty())
        return Response::error(400, QStringLiteral("Lock-Token is missing."));
    // The lock is named by its token and by this URL together; when remove finds no such lock
    // here, the answer is 409 with the lock-token-matches-request-uri condition.
    if (!m_locks.remove(QString::fromUtf8(token), target.relative))
        return Response::error(409, {}, Response::ErrorStyle::Xml, "lock-token-matches-request-uri");
    return Response::empty(204);
}

} // namespace http

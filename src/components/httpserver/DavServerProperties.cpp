// PROPFIND and PROPPATCH of DavServer.
#include "DavServer.h"

#include "DavXml.h"
#include "FileResponder.h"

#include "platform/foundation/FileCoordinator.h"

#include <QDirIterator>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cstring>
#include <sys/statvfs.h>

namespace http {
namespace {

const QString kDav = QStringLiteral("DAV:");

const QStringList &liveNames()
{
    static const QStringList names = {QStringLiteral("creationdate"),    QStringLiteral("getlastmodified"),
                                      QStringLiteral("getetag"),         QStringLiteral("getcontentlength"),
                                      QStringLiteral("getcontenttype"),  QStringLiteral("resourcetype"),
                                      QStringLiteral("supportedlock"),   QStringLiteral("lockdiscovery")};
    return names;
}

bool isLive(const DavPropertyName &name)
{
    return name.ns == kDav
        && (liveNames().contains(name.name) || name.name == QLatin1String("quota-available-bytes")
            || name.name == QLatin1String("quota-used-bytes"));
}

enum class Mode { AllProp, PropName, Prop };

struct PropfindRequest {
    Mode mode = Mode::AllProp;
    QList<DavPropertyName> names; // Prop: the asked names; AllProp: <include>d names
};

// Answers false on a malformed body.
bool parsePropfind(const QByteArray &body, PropfindRequest *out)
{
    if (body.trimmed().isEmpty())
        return true;
    QXmlStreamReader reader(body);
    if (!reader.readNextStartElement() || reader.namespaceUri() != kDav || reader.name() != QLatin1String("propfind"))
        return false;
    bool chosen = false;
    while (reader.readNextStartElement()) {
        if (!DavXml::namespacesValid(reader))
            return false;
        const bool dav = reader.namespaceUri() == kDav;
        if (dav && (reader.name() == QLatin1String("prop") || reader.name() == QLatin1String("include"))) {
            const bool include = reader.name() == QLatin1String("include");
            if (!include) {
                out->mode = Mode::Prop;
                chosen = true;
            }
            while (reader.readNextStartElement()) {
                if (!DavXml::namespacesValid(reader))
                    return false;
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
    reader.readNext();
    return !reader.hasError() && (chosen || out->mode == Mode::AllProp);
}

QByteArray statusLine(int status)
{
    return "<D:status>HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "</D:status>";
}

QString isoDate(const QDateTime &t)
{
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

} // namespace

QString DavServer::propertyXml(const DavPropertyName &name, const QString &path, const QString &relative,
                               const FileStat &st, bool *found)
{
    *found = true;
    if (name.ns == kDav) {
        const QString &n = name.name;
        if (n == QLatin1String("resourcetype"))
            return st.isDir ? QStringLiteral("<D:resourcetype><D:collection/></D:resourcetype>")
                            : QStringLiteral("<D:resourcetype/>");
        if (n == QLatin1String("getlastmodified"))
            return QStringLiteral("<D:getlastmodified>") + QString::fromLatin1(httpDate(st.modified))
                 + QStringLiteral("</D:getlastmodified>");
        if (n == QLatin1String("creationdate"))
            return QStringLiteral("<D:creationdate>") + isoDate(st.created) + QStringLiteral("</D:creationdate>");
        if (n == QLatin1String("getetag"))
            return QStringLiteral("<D:getetag>") + QString::fromLatin1(st.etag()) + QStringLiteral("</D:getetag>");
        if (n == QLatin1String("getcontentlength") && !st.isDir)
            return QStringLiteral("<D:getcontentlength>%1</D:getcontentlength>").arg(st.size);
        if (n == QLatin1String("getcontenttype") && !st.isDir)
            return QStringLiteral("<D:getcontenttype>") + QString::fromLatin1(FileResponder::contentType(path))
                 + QStringLiteral("</D:getcontenttype>");
        if (n == QLatin1String("supportedlock"))
            return QStringLiteral("<D:supportedlock>"
                                  "<D:lockentry><D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockentry>"
                                  "<D:lockentry><D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockentry>"
                                  "</D:supportedlock>");
        if (n == QLatin1String("lockdiscovery"))
            return lockDiscoveryXml(relative);
        if (n == QLatin1String("quota-available-bytes") || n == QLatin1String("quota-used-bytes")) {
            struct statvfs vfs;
            if (::statvfs(QFile::encodeName(path).constData(), &vfs) == 0) {
                const quint64 value = n == QLatin1String("quota-used-bytes")
                                          ? quint64(vfs.f_blocks - vfs.f_bfree) * vfs.f_frsize
                                          : quint64(vfs.f_bavail) * vfs.f_frsize;
                return QStringLiteral("<D:%1>%2</D:%1>").arg(n).arg(value);
            }
        }
    }
    for (const DavProperty &p : DavDeadProperties::read(path))
        if (p.name == name)
            return DavXml::openTag(name) + p.valueXml + DavXml::closeTag(name);
    *found = false;
    return {};
}

Response DavServer::propfind(const Request &request, const ServedFolder::Resolved &target)
{
    const FileStat rootStat = FileStat::of(target.path);
    if (!rootStat.exists)
        return Response::error(404);
    const QByteArray depthText = request.header("depth").trimmed().toLower();
    int depth = -1; // infinity
    if (depthText == "0")
        depth = 0;
    else if (depthText == "1")
        depth = 1;
    else if (!depthText.isEmpty() && depthText != "infinity")
        return Response::error(400, QStringLiteral("Depth must be 0, 1 or infinity."));
    auto query = std::make_shared<PropfindRequest>();
    if (!parsePropfind(request.body, query.get()))
        return Response::error(400, QStringLiteral("The PROPFIND body is not a valid propfind document."));

    // The answer is produced entry by entry while it is sent.
    struct State {
        QByteArray pending;
        qsizetype offset = 0;
        bool headerDone = false;
        bool finished = false;
        std::unique_ptr<QDirIterator> members;
    };
    auto state = std::make_shared<State>();
    if (rootStat.isDir && depth != 0)
        state->members = std::make_unique<QDirIterator>(
            target.path, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
            depth < 0 ? QDirIterator::Subdirectories : QDirIterator::NoIteratorFlags);
    const ServedFolder::Resolved root = target;

    auto entryXml = [this, query](const QString &path, const QString &relative, const FileStat &st) {
        QString ok, missing;
        bool found = false;
        if (query->mode == Mode::Prop) {
            for (const DavPropertyName &name : query->names) {
                const QString xml = propertyXml(name, path, relative, st, &found);
                if (found)
                    ok += xml;
                else
                    missing += DavXml::openTag(name, true);
            }
        } else {
            QList<DavPropertyName> names;
            for (const QString &n : liveNames())
                names.append({kDav, n});
            const QList<DavProperty> dead = DavDeadProperties::read(path);
            for (const DavProperty &p : dead)
                names.append(p.name);
            for (const DavPropertyName &n : query->names)
                if (!names.contains(n))
                    names.append(n);
            for (const DavPropertyName &name : names) {
                if (query->mode == Mode::PropName) {
                    if (isLive(name) || std::any_of(dead.begin(), dead.end(), [&](const DavProperty &p) { return p.name == name; }))
                        ok += DavXml::openTag(name, true);
                    continue;
                }
                const QString xml = propertyXml(name, path, relative, st, &found);
                if (found)
                    ok += xml;
            }
        }
        QByteArray out = "<D:response><D:href>" + ServedFolder::href(relative, st.isDir) + "</D:href>";
        if (!ok.isEmpty() || missing.isEmpty())
            out += "<D:propstat><D:prop>" + ok.toUtf8() + "</D:prop>" + statusLine(200) + "</D:propstat>";
        if (!missing.isEmpty())
            out += "<D:propstat><D:prop>" + missing.toUtf8() + "</D:prop>" + statusLine(404) + "</D:propstat>";
        out += "</D:response>\n";
        return out;
    };

    Response r;
    r.status = 207;
    r.setHeader("Content-Type", "application/xml; charset=utf-8");
    r.producer = [this, state, root, entryXml](char *buffer, qint64 max) -> qint64 {
        while (state->offset >= state->pending.size()) {
            if (state->finished)
                return 0;
            state->pending.clear();
            state->offset = 0;
            if (!state->headerDone) {
                state->headerDone = true;
                state->pending = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\">\n";
                state->pending += entryXml(root.path, root.relative, FileStat::of(root.path));
                continue;
            }
            // Batch entries so that each piece sent is reasonably large.
            while (state->members && state->pending.size() < 32 * 1024 && state->members->hasNext()) {
                const QString path = state->members->next();
                const QFileInfo info = state->members->fileInfo();
                if (ServedFolder::isTemporaryName(info.fileName()))
                    continue;
                const QString relative = path.mid(m_folder.root().size());
                if (info.isSymLink() && !m_folder.resolveDecoded(relative).ok())
                    continue; // a link that leads out of the folder is not shown
                const FileStat st = FileStat::of(path);
                if (st.exists)
                    state->pending += entryXml(path, relative, st);
            }
            if (!state->members || !state->members->hasNext()) {
                state->members.reset();
                state->pending += "</D:multistatus>\n";
                state->finished = true;
            }
        }
        const qint64 n = std::min<qint64>(max, state->pending.size() - state->offset);
        if (n <= 0)
            return 0;
        std::memcpy(buffer, state->pending.constData() + state->offset, n);
        state->offset += n;
        return n;
    };
    return r;
}

Response DavServer::proppatch(const Request &request, const ServedFolder::Resolved &target)
{
    if (!FileStat::of(target.path).exists)
        return Response::error(404);
    if (const int status = checkWrite(request, target.relative, false, false))
        return Response::error(status, {}, Response::ErrorStyle::Xml, status == 423 ? "lock-token-submitted" : "");

    struct Operation {
        bool set;
        DavProperty property;
    };
    QList<Operation> operations;
    QXmlStreamReader reader(request.body);
    if (!reader.readNextStartElement() || reader.namespaceUri() != kDav
        || reader.name() != QLatin1String("propertyupdate"))
        return Response::error(400, QStringLiteral("The body is not a propertyupdate document."));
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
                Operation op{set, {{reader.namespaceUri().toString(), reader.name().toString()}, {}}};
                if (!DavXml::captureContent(reader, &op.property.valueXml))
                    return Response::error(400, QStringLiteral("Malformed property value."));
                operations.append(op);
            }
        }
    }
    reader.readNext();
    if (reader.hasError() || operations.isEmpty())
        return Response::error(400, QStringLiteral("Malformed propertyupdate document."));

    // All or nothing: a protected property fails the whole update.
    const bool refused = std::any_of(operations.begin(), operations.end(),
                                     [](const Operation &op) { return isLive(op.property.name); });
    bool stored = true;
    if (!refused) {
        platform::FileCoordinator coordinator;
        coordinator.coordinateWriting(target.path, [&](const QString &p) {
            QList<DavProperty> props = DavDeadProperties::read(p);
            for (const Operation &op : operations) {
                props.erase(std::remove_if(props.begin(), props.end(),
                                           [&](const DavProperty &d) { return d.name == op.property.name; }),
                            props.end());
                if (op.set)
                    props.append(op.property);
            }
            stored = DavDeadProperties::write(p, props);
        });
    }
    QMap<int, QString> byStatus;
    for (const Operation &op : operations) {
        const int status = refused ? (isLive(op.property.name) ? 403 : 424) : stored ? 200 : 507;
        byStatus[status] += DavXml::openTag(op.property.name, true);
    }
    QByteArray body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>"
                    + ServedFolder::href(target.relative, FileStat::of(target.path).isDir) + "</D:href>";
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

#pragma once

#include "DavDeadProperties.h"
#include "DavLockManager.h"
#include "FileServer.h"

#include <QStringList>

#include <functional>

namespace http {

struct FileStat;

/*
 * A WebDAV server (classes 1 and 2) over one folder. Every method resolves
 * and checks its paths first (ServedFolder), then evaluates the If header and
 * the write locks, then touches files under coordinated access. PUT bodies go
 * to a temporary file beside the target that replaces it when complete; dead
 * properties live in an extended attribute of each item; locks are kept in
 * memory. PROPFIND answers are produced while they are sent.
 */
class DavServer : public FileServer {
    Q_OBJECT
public:
    explicit DavServer(const QString &folder, QObject *parent = nullptr);
    ~DavServer() override;

    BodyPlan planBody(const Request &request) override;
    Response handle(Request &request) override;

    static QByteArray allowedMethods();

protected:
    QByteArray bonjourType() const override { return "_webdav._tcp"; }

private:
    // Methods (DavServer.cpp)
    Response options(const Request &request);
    Response get(const Request &request, const ServedFolder::Resolved &target);
    Response put(Request &request, const ServedFolder::Resolved &target);
    Response mkcol(const Request &request, const ServedFolder::Resolved &target);
    Response remove(const Request &request, const ServedFolder::Resolved &target);
    Response copyOrMove(const Request &request, const ServedFolder::Resolved &source, bool move);
    Response listing(const ServedFolder::Resolved &target);

    // Properties (DavServerProperties.cpp)
    Response propfind(const Request &request, const ServedFolder::Resolved &target);
    Response proppatch(const Request &request, const ServedFolder::Resolved &target);
    // The item's dead property of a name, or null.
    using DeadLookup = std::function<const DavProperty *(const DavPropertyName &)>;
    // Appends the property's element; answers false when the item has none.
    bool appendProperty(QByteArray &out, const DavPropertyName &name, const QString &path, const QString &relative,
                        const FileStat &st, const DeadLookup &findDead);

    // Locks (DavServerLocking.cpp)
    Response lock(const Request &request, const ServedFolder::Resolved &target);
    Response unlock(const Request &request, const ServedFolder::Resolved &target);
    QString lockDiscoveryXml(const QString &relative);
    static QString activeLockXml(const DavLock &lock);
    // Checks the If header and the locks for a change of `relative`: 0 when
    // allowed, else 412 or 423. `withMembers` also demands the tokens of
    // locks below (deleting or moving a collection); `membership` those of a
    // lock on the parent folder (creating or removing an entry).
    int checkWrite(const Request &request, const QString &relative, bool withMembers, bool membership);
    // Evaluates the If header alone against the request resource.
    bool ifHeaderHolds(const Request &request, const QString &relative);
    QString resolveTag(const QByteArray &tag) const;

    DavLockManager m_locks;
};

} // namespace http

#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>

namespace http {

/*
 * The If request header of WebDAV: lists of conditions (lock tokens and entity
 * tags, each possibly negated), untagged (about the request's resource) or
 * tagged with a resource. The header holds when any list holds; a list holds
 * when all its conditions hold.
 */
class DavIfHeader {
public:
    struct Condition {
        bool negated = false;
        bool isEtag = false;
        QByteArray value; // token without <>, or the quoted entity tag
    };
    struct List {
        QByteArray resource; // encoded path of the tag; empty when untagged
        QList<Condition> conditions;
    };

    // Parses the header; `tagPath` turns a tag (absolute URL or path) into an
    // encoded path on this server (empty when it names another server).
    static DavIfHeader parse(const QByteArray &text);

    bool present() const { return m_present; }
    bool malformed() const { return m_malformed; }
    const QList<List> &lists() const { return m_lists; }
    // Every lock token named anywhere in the header.
    QSet<QString> tokens() const;

    // `etagOf` and `tokenApplies` answer about a resource given as decoded
    // relative path; `resolveTag` maps a tag to such a path (empty = not ours).
    bool evaluate(const QString &requestResource, const std::function<QByteArray(const QString &)> &etagOf,
                  const std::function<bool(const QString &token, const QString &resource)> &tokenApplies,
                  const std::function<QString(const QByteArray &tag)> &resolveTag) const;

private:
    bool m_present = false;
    bool m_malformed = false;
    QList<List> m_lists;
};

} // namespace http

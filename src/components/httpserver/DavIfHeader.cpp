/*
 * Parses and evaluates the WebDAV If header. parse() scans the text once: a <tag> sets the
 * resource for every parenthesised list that follows it until the next tag, and each list gathers
 * conditions that are either a <token> or an [etag], each optionally prefixed by Not. Any syntax
 * error sets m_malformed and drops all lists. evaluate() gets etags, token checks and tag
 * resolution from the caller, so the parser knows nothing about files or locks. tokens() serves
 * callers that need the submitted lock tokens without evaluating anything.
 */
#include "DavIfHeader.h"

namespace http {

DavIfHeader DavIfHeader::parse(const QByteArray &text)
{
    DavIfHeader h;
    // A header of only whitespace counts as absent, so evaluate() then returns true.
    h.m_present = !text.trimmed().isEmpty();
    if (!h.m_present)
        return h;
    QByteArray tag;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipSpace = [&] {
        // Commas and line breaks are skipped like blanks, so lists may be separated by any of
        // them.
        while (i < n && (text[i] == ' ' || text[i] == '\t' || text[i] == ',' || text[i] == '\r' || text[i] == '\n'))
            ++i;
    };
    // Returns a copy of h with no lists; every error path exits through here.
    auto fail = [&] {
        h.m_malformed = true;
        h.m_lists.clear();
        return h;
    };
    while (true) {
        skipSpace();
        if (i >= n)
            break;
        if (text[i] == '<') { // resource tag
            const qsizetype end = text.indexOf('>', i);
            if (end < 0)
                return fail();
            // The tag is not reset after a list, so in "<x> (<a>) (<b>)" both lists apply to x.
            tag = text.mid(i + 1, end - i - 1);
            i = end + 1;
            continue;
        }
        if (text[i] != '(')
            return fail();
        ++i;
        List list;
        list.resource = tag;
        while (true) {
            skipSpace();
            if (i >= n)
                return fail();
            if (text[i] == ')') {
                ++i;
                break;
            }
            Condition c;
            // The match ignores case. For example, "not <t>" gives a negated token condition with
            // value "t".
            if (text.mid(i, 3).compare("Not", Qt::CaseInsensitive) == 0) {
                c.negated = true;
                i += 3;
                skipSpace();
            }
            if (i < n && text[i] == '<') {
                const qsizetype end = text.indexOf('>', i);
                if (end < 0)
                    return fail();
                c.value = text.mid(i + 1, end - i - 1).trimmed();
                i = end + 1;
            } else if (i < n && text[i] == '[') {
                const qsizetype end = text.indexOf(']', i);
                if (end < 0)
                    return fail();
                c.isEtag = true;
                // The brackets are removed but the quotes are kept, so ["abc"] stores "abc" with
                // its quotes, which is what etagOf is compared against.
                c.value = text.mid(i + 1, end - i - 1).trimmed();
                i = end + 1;
            } else {
                return fail();
            }
            list.conditions.append(c);
        }
        // An empty list "()" is an error, as is a header that has only tags.
        if (list.conditions.isEmpty())
            return fail();
        h.m_lists.append(list);
    }
    if (h.m_lists.isEmpty())
        return fail();
    return h;
}

// Only tokens that are neither etags nor negated are collected, since a Not token asserts nothing
// about holding that lock.
QSet<QString> DavIfHeader::tokens() const
{
    QSet<QString> out;
    for (const List &l : m_lists)
        for (const Condition &c : l.conditions)
            if (!c.isEtag && !c.negated)
                out.insert(QString::fromUtf8(c.value));
    return out;
}

bool DavIfHeader::evaluate(const QString &requestResource, const std::function<QByteArray(const QString &)> &etagOf,
                           const std::function<bool(const QString &, const QString &)> &tokenApplies,
                           const std::function<QString(const QByteArray &)> &resolveTag) const
{
    if (!m_present)
        return true;
    if (m_malformed)
        return false;
    for (const List &l : m_lists) {
        // A tag that resolveTag maps to an empty path is skipped. If every list is skipped, the
        // header does not hold.
        const QString resource = l.resource.isEmpty() ? requestResource : resolveTag(l.resource);
        if (resource.isEmpty())
            continue;
        bool holds = true;
        for (const Condition &c : l.conditions) {
            bool match;
            if (c.isEtag) {
                QByteArray want = c.value;
                // A weak prefix is dropped, so W/"x" is compared as "x".
                if (want.startsWith("W/"))
                    want = want.mid(2);
                match = etagOf(resource) == want;
            } else {
                match = tokenApplies(QString::fromUtf8(c.value), resource);
            }
            // A condition fails when the match equals its negation. A plain condition fails when
            // it does not match; a Not condition fails when it does match.
            if (match == c.negated) {
                holds = false;
                break;
            }
        }
        if (holds)
            return true;
    }
    return false;
}

} // namespace http

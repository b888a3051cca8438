#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

/*
 * What the system knows of a document by its URL: its name and its type
 * identifier, read from the name's extension as the phone's document
 * interaction controller does (a file or folder without a known extension is
 * "public.data"; a folder named like a document is that document's type, a
 * package). One object is re-pointed at each document it is asked about.
 */
class DocumentInteraction {
public:
    DocumentInteraction() = default;
    explicit DocumentInteraction(const QUrl &url) : m_url(url) {}

    QUrl URL() const { return m_url; }
    void setURL(const QUrl &url) { m_url = url; }
    QString name() const;
    QString UTI() const;
    // The type and every type it conforms to.
    QStringList typeClosure() const;

    static QString typeForURL(const QUrl &url);

private:
    QUrl m_url;
};

} // namespace platform

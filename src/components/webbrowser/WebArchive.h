#pragma once

#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

// One resource of a web archive: its address, bytes, MIME type and, for text,
// the encoding it declares.
struct WebResource {
    QUrl url;
    QByteArray data;
    QString mimeType;
    QString textEncodingName;
    QString frameName;
};

/*
 * A web archive: a property list (binary or XML) holding a dictionary with
 * "WebMainResource", optional "WebSubresources" and "WebSubframeArchives"
 * (archives of the same form, one per frame). Read from untrusted files, so
 * the reader bounds what it accepts: the file size, the number of resources
 * and the depth of nested frames; anything else is refused with an error.
 */
class WebArchive {
public:
    static constexpr qint64 MaxFileSize = qint64(512) * 1024 * 1024;
    static constexpr int MaxResources = 100000;
    static constexpr int MaxFrameDepth = 16;

    static std::optional<WebArchive> read(const QString &path, platform::Error *error = nullptr);
    static std::optional<WebArchive> parse(const QByteArray &data, platform::Error *error = nullptr);
    // The archive as a property list (binary, as browsers save them, or XML).
    QByteArray serialize(bool binary = true) const;

    WebResource mainResource;
    QList<WebResource> subresources;
    QList<WebArchive> subframes;

    // Every resource of the archive and its frames, main resource first.
    QList<const WebResource *> allResources() const;
};

#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

// A small blocking HTTP client (libcurl) for tests against servers on 127.0.0.1.
struct HttpResult {
    long status = 0; // 0 when the request could not be made
    QByteArray body;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray header(const QByteArray &name) const { return headers.value(name); }
};

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

HttpResult httpRequest(const QByteArray &method, const QString &url, const QByteArray &body = {},
                       const HttpHeaders &headers = {});

// Sends a request head announcing `declaredLength` body bytes, then only
// `sentBytes` of them, and closes the connection (a broken upload).
bool sendTruncatedRequest(quint16 port, const QByteArray &head, qint64 declaredLength, qint64 sentBytes);

// Every file and folder below `folder`, as relative paths, sorted.
QStringList treeOf(const QString &folder);

#pragma once

#include "DavXml.h"

#include <QList>
#include <QString>

namespace http {

// Dead properties of a resource, kept in one extended attribute of the file
// or folder so that they follow renames. Thread-safe (per call).
class DavDeadProperties {
public:
    static QList<DavProperty> read(const QString &path);
    static bool write(const QString &path, const QList<DavProperty> &properties);
    // Copies the stored properties of `from` onto `to` (replacing).
    static void copy(const QString &from, const QString &to);
};

} // namespace http

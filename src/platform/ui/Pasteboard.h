#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace platform {

// The general pasteboard on the system clipboard. Its types are uniform type
// identifiers made from the clipboard's MIME types (in the clipboard's
// order, each once); a picture on the clipboard is offered as PNG. Qt's own
// internal formats are not offered. Main thread only.
class Pasteboard {
public:
    static Pasteboard &general();

    QStringList types() const;
    // The data items for a type (one on this platform), none when absent.
    QList<QByteArray> dataForType(const QString &identifier) const;
    // The types that have a preferred file name extension.
    QStringList typesWithExtension() const;
};

} // namespace platform

/*
 * Derives a document's name and type identifier from the last component of its URL's path, reading
 * the type from that name's extension.
 */
#include "DocumentInteraction.h"

#include "platform/foundation/PathName.h"
#include "platform/foundation/UTType.h"

#include <QFileInfo>

namespace platform {

QString DocumentInteraction::name() const { return QFileInfo(m_url.path()).fileName(); }

QString DocumentInteraction::typeForURL(const QUrl &url)
{
    const QString type =
        UTType::preferredIdentifierForExtension(PathName::extension(QFileInfo(url.path()).fileName()));
    // An extension with no known type, or none at all, is UTType::Data.
    return type.isEmpty() ? UTType::Data : type;
}

QString DocumentInteraction::UTI() const { return typeForURL(m_url); }

QStringList DocumentInteraction::typeClosure() const { return UTType::conformanceClosure(UTI()); }

} // namespace platform

#pragma once

#include <QString>
#include <QStringList>

namespace platform {

// Uniform type identifiers: a fixed table of the types the application
// names (with their parents, extensions and MIME types), falling back to the
// freedesktop MIME database for other extensions. Extensions match without
// regard to case. Unknown extensions get a dynamic identifier "dyn.ext.<ext>"
// that conforms to public.data and public.item.
class UTType {
public:
    static QString preferredIdentifierForExtension(const QString &extension);
    static QString preferredIdentifierForMIMEType(const QString &mimeType);
    static QString preferredExtension(const QString &identifier);
    static QString preferredMIMEType(const QString &identifier);
    // Reflexive, transitive conformance (public.jpeg conforms to public.image,
    // public.data, public.item, ...).
    static bool conformsTo(const QString &identifier, const QString &parent);
    // The identifier and every type it conforms to, identifier first.
    static QStringList conformanceClosure(const QString &identifier);
    // The type set of a file extension: its preferred identifier and all it conforms to.
    static QStringList typeSetForExtension(const QString &extension);
    // The identifier of a platform constant by its name, e.g. "kUTTypePDF".
    static QString identifierForConstant(const QString &constantName);

    static inline const QString Folder = QStringLiteral("public.folder");
    static inline const QString Directory = QStringLiteral("public.directory");
    static inline const QString Item = QStringLiteral("public.item");
    static inline const QString Data = QStringLiteral("public.data");
};

} // namespace platform

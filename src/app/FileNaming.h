#pragma once

#include <QString>

// The rules by which new items get free names in a folder. Names split as
// path operations do: folder / base name . extension, the dot written only
// when the extension is not empty. An item of either kind (file or folder)
// makes a name taken.
namespace FileNaming {

struct NameParts {
    QString folder;
    QString baseName;
    QString extension; // without the dot; may be empty
};
NameParts split(const QString &path);
QString join(const QString &folder, const QString &baseName, const QString &extension);

// A name a person may give an item: one path component, so neither empty,
// "." nor "..", and without "/" or NUL. Anything else would move the item
// elsewhere or fail half-way.
bool isSingleComponentName(const QString &name);

// "Report.pdf" when free, else "Report 1.pdf", "Report 2.pdf", ... lowest free number.
QString uniqueName(const QString &path);
// "Report copy.pdf", "Report copy 1.pdf", ... ; never the source itself.
QString copyName(const QString &sourcePath);
// "<base>.zip", "<base> 1.zip", ... in `destinationFolder`.
QString archiveName(const QString &destinationFolder, const QString &base);

} // namespace FileNaming

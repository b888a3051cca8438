#include "ZipError.h"

namespace brevane::zip {

platform::Error ZipError::make(Code code, const QString &description)
{
    QString recovery;
    switch (code) {
    case UnsafeEntry:
        recovery = QStringLiteral("The archive tries to place files outside its folder; nothing was extracted.");
        break;
    case Encrypted: recovery = QStringLiteral("Password-protected archives cannot be opened."); break;
    case OverlappingEntries:
        recovery = QStringLiteral(
            "Entries that share their data are how archives pretend to be small; nothing was extracted.");
        break;
    case TooLarge: recovery = QStringLiteral("Nothing was extracted."); break;
    case Corrupt:
    case NotAnArchive: recovery = QStringLiteral("The archive may be damaged or incomplete."); break;
    default: break;
    }
    return platform::Error::make(Domain, code, description, recovery);
}

platform::Error ZipError::exists(const QString &path)
{
    return platform::Error::make(platform::Error::CocoaDomain, platform::Error::FileWriteFileExists,
                                 QStringLiteral("“%1” already exists.").arg(path));
}

} // namespace brevane::zip

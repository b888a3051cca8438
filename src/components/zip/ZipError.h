#pragma once

#include "platform/foundation/Error.h"

namespace brevane::zip {

// Errors of the zip engine. File-system failures come as POSIX errors,
// a cancel as the user-cancelled error, an existing destination as
// FileWriteFileExists; problems of the archive itself use this domain.
struct ZipError {
    static inline const QString Domain = QStringLiteral("BrevaneZipErrorDomain");
    enum Code {
        NotAnArchive = 1,
        Corrupt = 2,
        UnsafeEntry = 3,
        Encrypted = 4,
        UnsupportedMethod = 5,
        ConflictingEntries = 6,
        NothingToArchive = 7,
        OverlappingEntries = 8,
        TooLarge = 9,
    };
    static platform::Error make(Code code, const QString &description);
    static platform::Error exists(const QString &path);
};

} // namespace brevane::zip

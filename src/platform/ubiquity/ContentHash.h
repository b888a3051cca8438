#pragma once

#include <QByteArray>
#include <QString>

namespace platform::ContentHash {

// The hash of a file's content that the cloud server stores with every
// version and the sync engine compares with (SHA-1, lowercase hex). Both
// sides must use these and nothing else, or equal content would look changed.
QString ofData(const QByteArray &data);
// Empty when the file cannot be read.
QString ofFile(const QString &path);

} // namespace platform::ContentHash

#pragma once

#include "Error.h"

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QVariant>

#include <optional>

namespace platform {

// Property lists (XML and binary) as QVariant trees: dict -> QVariantMap,
// array -> QVariantList, string -> QString, integer -> qlonglong (unsigned
// beyond that range -> qulonglong), real -> double, bool, date -> QDateTime
// (UTC), data -> QByteArray. UIDs read as qulonglong.
class Plist {
public:
    enum class Format {
        Xml,
        Binary
    };

    // Parses XML or binary data; nullopt and an error for anything else.
    static std::optional<QVariant> parse(const QByteArray &data, Error *error = nullptr);
    static std::optional<QVariant> readFile(const QString &path, Error *error = nullptr);
    static QByteArray serialize(const QVariant &value, Format format = Format::Xml);
    // Writes atomically: a temporary file renamed over the target. With
    // `permissions`, the file gets exactly those, whatever the umask.
    static Error writeFile(const QString &path, const QVariant &value, Format format = Format::Xml,
                           QFileDevice::Permissions permissions = {});
    static constexpr QFileDevice::Permissions OwnerOnly{QFileDevice::ReadOwner | QFileDevice::WriteOwner};
};

} // namespace platform

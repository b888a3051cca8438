#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace platform {

// Append-only files of records, one record a line, fields separated by tabs
// (escaped with '%'). A record becomes visible once its newline is written,
// so a process killed mid-append leaves at worst an unterminated tail, which
// readers ignore and the next writer cuts off.
class LineJournal {
public:
    static QByteArray encode(const QStringList &fields);
    static QStringList decode(const QByteArray &line);

    // Calls `record` for every complete line from byte `offset` on; answers
    // the offset just past the last complete line.
    static qint64 read(const QString &path, qint64 offset, const std::function<void(const QStringList &)> &record);
    // Appends records at `validEnd` (dropping any torn tail beyond it).
    // Answers the new end, or -1 on failure.
    static qint64 append(const QString &path, qint64 validEnd, const QList<QStringList> &records);
};

} // namespace platform

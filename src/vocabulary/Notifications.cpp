/*
 * Converts BatchActionFinished values to and from the notification center's name, object and
 * user-info map, with the action stored under "action" as an int and any entries under "files".
 */
#include "Notifications.h"

#include "platform/foundation/NotificationCenter.h"

namespace {
const QString kAction = QStringLiteral("action");
const QString kFiles = QStringLiteral("files");
} // namespace

void BatchActionFinished::post(const QVariant &object, BatchAction action)
{
    // Without files the "files" key is left out altogether, which read reports as hasFiles false,
    // unlike an empty list.
    BatchActionFinished{object, action, false, {}}.post();
}

void BatchActionFinished::post(const QVariant &object, BatchAction action, const QList<FileInfoPtr> &files)
{
    BatchActionFinished{object, action, true, files}.post();
}

void BatchActionFinished::post() const
{
    QVariantMap info{{kAction, static_cast<int>(action)}};
    if (hasFiles) {
        QVariantList list;
        list.reserve(files.size());
        for (const FileInfoPtr &file : files)
            list.append(QVariant::fromValue(file));
        info.insert(kFiles, list);
    }
    platform::NotificationCenter::defaultCenter().post(Notify::BatchActionFinished, object, info);
}

std::optional<BatchActionFinished> BatchActionFinished::read(const platform::Notification &notification)
{
    if (notification.name != Notify::BatchActionFinished)
        return std::nullopt;
    bool ok = false;
    const int code = notification.userInfo.value(kAction).toInt(&ok);
    // A missing or non-numeric action, or a code such as 10 or -1, yields nothing rather than an
    // out-of-range enum.
    if (!ok || code < static_cast<int>(BatchAction::Deleted) || code > static_cast<int>(BatchAction::EditorSaved))
        return std::nullopt;
    BatchActionFinished out;
    out.object = notification.object;
    out.action = static_cast<BatchAction>(code);
    out.hasFiles = notification.userInfo.contains(kFiles);
    for (const QVariant &v : notification.userInfo.value(kFiles).toList()) {
        // Values that are not a non-null FileInfoPtr are dropped, so files may be shorter than the
        // list that was posted.
        if (auto file = v.value<FileInfoPtr>())
            out.files.append(file);
    }
    return out;
}

#pragma once

#include "platform/ubiquity/MetadataItem.h"

#include <QString>
#include <QUrl>

#include <optional>

// What the iCloud store tells its delegate (the iCloud browser) and asks of
// it. Every callback has a do-nothing default, so a delegate overrides only
// what it listens to. Called on the main thread.
class RBiCloudDelegate {
public:
    virtual ~RBiCloudDelegate() = default;

    // The query filter value: "*" for every item, else a folder path.
    // nullopt: the delegate provides none and the store uses "*".
    virtual std::optional<QString> iCloudQueryFilterValue() { return std::nullopt; }
    virtual void iCloudFileUpdateDidBegin() {}
    virtual void iCloudFileUpdateDidEnd() {}
    // Whether the delegate takes the three-array change report; when not,
    // every incremental update runs a full update as well.
    virtual bool takesChangeReport() const { return false; }
    virtual void iCloudFilesDidChange(const platform::MetadataItemList &added,
                                      const platform::MetadataItemList &changed,
                                      const platform::MetadataItemList &removed)
    {
        Q_UNUSED(added);
        Q_UNUSED(changed);
        Q_UNUSED(removed);
    }
    // Every availability check reports here.
    virtual void iCloudAvailabilityDidChange(bool available, const QString &identityToken, const QUrl &containerURL)
    {
        Q_UNUSED(available);
        Q_UNUSED(identityToken);
        Q_UNUSED(containerURL);
    }
};

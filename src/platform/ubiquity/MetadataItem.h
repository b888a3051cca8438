#pragma once

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <atomic>

#include <memory>
#include <mutex>

namespace platform {

// One result of a metadata query: a file or folder of the cloud drive with
// its attributes (keys in UbiquityKeys.h). A live query keeps the same item
// object for a path and refreshes its attributes on the main thread before
// it reports the item as changed; reading is safe from any thread.
class MetadataItem {
public:
    explicit MetadataItem(const QString &path, const QVariantMap &attributes = {});

    QString path() const { return m_path; }
    // The last part of the path folded for searching by name (see
    // SearchText::folded): worked out on first use and kept, as the path
    // never changes. Any thread.
    const QString &foldedName() const;
    QVariant valueForAttribute(const QString &key) const;
    QVariantMap valuesForAttributes(const QStringList &keys) const;
    QStringList attributes() const;

    // The query's side: answers whether anything differed.
    bool setAttributes(const QVariantMap &attributes);

private:
    const QString m_path;
    mutable std::mutex m_mutex;
    mutable std::atomic<bool> m_folded{false};
    mutable QString m_foldedName; // written once, under m_mutex, before m_folded
    QVariantMap m_attributes;
};

using MetadataItemPtr = std::shared_ptr<MetadataItem>;
using MetadataItemList = QList<MetadataItemPtr>;

} // namespace platform

Q_DECLARE_METATYPE(platform::MetadataItemPtr)
Q_DECLARE_METATYPE(platform::MetadataItemList)

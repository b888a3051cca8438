/*
 * Holds a fixed path and its attribute map behind a mutex, so a query can replace the attributes
 * while any thread reads them. The folded name is computed once, lazily, with double-checked
 * locking on an atomic flag.
 */
#include "MetadataItem.h"

#include "platform/foundation/SearchText.h"

namespace platform {

MetadataItem::MetadataItem(const QString &path, const QVariantMap &attributes) : m_path(path), m_attributes(attributes)
{}

const QString &MetadataItem::foldedName() const
{
    // This acquire load is the fast path: once the flag is set, the name is read without taking
    // the lock.
    if (!m_folded.load(std::memory_order_acquire)) {
        std::lock_guard lock(m_mutex);
        // Checked again under the lock because another thread may have computed the name in the
        // meantime.
        if (!m_folded.load(std::memory_order_relaxed)) {
            // lastIndexOf answers -1 when the path has no '/', so mid(0) folds the whole path.
            m_foldedName = SearchText::folded(m_path.mid(m_path.lastIndexOf(QLatin1Char('/')) + 1));
            m_folded.store(true, std::memory_order_release);
        }
    }
    return m_foldedName;
}

QVariant MetadataItem::valueForAttribute(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_attributes.value(key);
}

QVariantMap MetadataItem::valuesForAttributes(const QStringList &keys) const
{
    std::lock_guard lock(m_mutex);
    QVariantMap out;
    for (const QString &k : keys) {
        auto itr = m_attributes.constFind(k);
        if (itr != m_attributes.cend())
            out.insert(k, itr.value());
    }
    return out;
}

QStringList MetadataItem::attributes() const
{
    std::lock_guard lock(m_mutex);
    return m_attributes.keys();
}

bool MetadataItem::setAttributes(const QVariantMap &attributes)
{
    std::lock_guard lock(m_mutex);
    // Comparing first lets the caller report an item as changed only when some value really
    // differs.
    if (m_attributes == attributes)
        return false;
    m_attributes = attributes;
    return true;
}

} // namespace platform

/*
 * Implements the defaults store: one lazily created standard instance behind its own mutex, and
 * per-instance user values layered over registered defaults. Loading reads a property-list
 * dictionary from the store path; an existing file that yields anything else is renamed aside with
 * a UTC timestamp suffix. Every typed getter goes through objectForKey and coerces the variant it
 * gets, while setters turn URLs and string lists into plist-friendly values. Changes live only in
 * memory until synchronize writes a snapshot of them.
 */
#include "UserDefaults.h"

#include "AppHome.h"
#include "AppIdentity.h"
#include "Plist.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <memory>

namespace platform {

namespace {
// Guards creation and replacement of g_standard only; each store has its own mutex for its values.
std::mutex g_standardMutex;
std::unique_ptr<UserDefaults> g_standard;

QString standardPath()
{
    return AppHome::preferences() + QLatin1Char('/') + AppIdentity::current().bundleIdentifier +
        QStringLiteral(".plist");
}
} // namespace

// Created on first call. resetStandard destroys the previous instance, so references taken before
// it must not be used after it.
UserDefaults &UserDefaults::standard()
{
    std::lock_guard lock(g_standardMutex);
    if (!g_standard)
        g_standard = std::make_unique<UserDefaults>(standardPath());
    return *g_standard;
}

void UserDefaults::resetStandard()
{
    std::lock_guard lock(g_standardMutex);
    g_standard = std::make_unique<UserDefaults>(standardPath());
}

UserDefaults::UserDefaults(const QString &path) : m_path(path) { load(); }

void UserDefaults::load()
{
    std::lock_guard lock(m_mutex);
    // Clearing first means reload drops unsynchronised changes, and a missing file leaves an empty
    // store where registered defaults answer.
    m_values.clear();
    if (!QFileInfo::exists(m_path))
        return;
    Error error;
    const auto parsed = Plist::readFile(m_path, &error);
    // A readable plist whose root is not a dictionary is set aside like an unreadable one.
    if (parsed && parsed->typeId() == QMetaType::QVariantMap) {
        m_values = parsed->toMap();
        return;
    }
    // Unreadable: keep it for inspection, start from the registered defaults.
    m_setAside = m_path + QStringLiteral(".corrupt-") +
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmsszzz"));
    QFile::rename(m_path, m_setAside);
    qWarning("UserDefaults: %s could not be read; set aside as %s", qPrintable(m_path), qPrintable(m_setAside));
}

void UserDefaults::reload() { load(); }

QString UserDefaults::setAsidePath() const
{
    std::lock_guard lock(m_mutex);
    return m_setAside;
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    // Registering a key again overwrites the earlier default; registered defaults are never
    // removed.
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it)
        m_registered.insert(it.key(), it.value());
}

QVariantMap UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_registered;
}

QVariant UserDefaults::objectForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    auto it = m_values.constFind(key);
    if (it != m_values.cend())
        return *it;
    // An absent key yields an invalid QVariant, which the typed getters read as false, 0 or empty.
    return m_registered.value(key);
}

bool UserDefaults::hasValueForKey(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_values.contains(key) || m_registered.contains(key);
}

bool UserDefaults::boolForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed().toLower();
        // Examples: " YES " and "2" read true; "0", "no" and "abc" read false.
        return s == QLatin1String("yes") || s == QLatin1String("true") || s.toLongLong() != 0;
    }
    return v.toBool();
}

qint64 UserDefaults::integerForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? 1 : 0;
    if (v.typeId() == QMetaType::Double)
        return qint64(v.toDouble());
    bool ok = false;
    const qint64 n = v.toLongLong(&ok);
    // A string such as "3.7" fails the integer parse and falls back to the double, truncated to 3.
    return ok ? n : qint64(v.toDouble());
}

double UserDefaults::doubleForKey(const QString &key) const { return objectForKey(key).toDouble(); }

QString UserDefaults::stringForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    switch (v.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::Bool: return v.toString();
    // Lists, maps, URLs and other types answer an empty string rather than a conversion.
    default: return {};
    }
}

QUrl UserDefaults::urlForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QUrl)
        return v.toUrl();
    const QString s = v.toString();
    if (s.isEmpty())
        return {};
    // A plain path (tilde or absolute) reads as a file URL.
    if (s.startsWith(QLatin1Char('/')))
        return QUrl::fromLocalFile(s);
    if (s.startsWith(QLatin1Char('~')))
        return QUrl::fromLocalFile(QDir::homePath() + s.mid(1));
    return QUrl(s);
}

QVariantList UserDefaults::arrayForKey(const QString &key) const
{
    const QVariant v = objectForKey(key);
    if (v.typeId() == QMetaType::QVariantList || v.typeId() == QMetaType::QStringList)
        return v.toList();
    return {};
}

QStringList UserDefaults::stringArrayForKey(const QString &key) const
{
    QStringList out;
    for (const QVariant &v : arrayForKey(key)) {
        // One non-string element makes the whole result empty, not a partial list.
        if (v.typeId() != QMetaType::QString)
            return {};
        out << v.toString();
    }
    return out;
}

void UserDefaults::setObject(const QString &key, const QVariant &value)
{
    std::lock_guard lock(m_mutex);
    // An invalid QVariant acts as removal. URLs are stored as strings and string lists as plain
    // lists, so the plist can hold them.
    if (!value.isValid())
        m_values.remove(key);
    else if (value.typeId() == QMetaType::QUrl)
        m_values.insert(key, value.toUrl().toString());
    else if (value.typeId() == QMetaType::QStringList)
        m_values.insert(key, QVariant(value.toList()));
    else
        m_values.insert(key, value);
}

void UserDefaults::setURL(const QString &key, const QUrl &url)
{
    // An empty URL removes the key instead of storing an empty string.
    if (url.isEmpty())
        removeObjectForKey(key);
    else
        setObject(key, url.toString());
}

void UserDefaults::removeObjectForKey(const QString &key)
{
    std::lock_guard lock(m_mutex);
    m_values.remove(key);
}

Error UserDefaults::synchronize()
{
    QVariantMap snapshot;
    {
        std::lock_guard lock(m_mutex);
        // The snapshot is taken under the lock so the folder creation runs without it.
        snapshot = m_values;
    }
    AppHome::makePrivateFolder(QFileInfo(m_path).absolutePath());
    // Holding the lock across the write keeps two synchronize calls from writing the file at once;
    // setters wait until it finishes.
    std::lock_guard lock(m_mutex); // one writer at a time
    return Plist::writeFile(m_path, snapshot, Plist::Format::Xml, Plist::OwnerOnly);
}

} // namespace platform

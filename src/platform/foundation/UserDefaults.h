#pragma once

#include "Error.h"

#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <mutex>

namespace platform {

// The user defaults store. A value set by the user wins over a registered
// default; an absent key reads false / 0 / empty. The store is a property
// list written atomically by synchronize(); a store that cannot be read at
// load is set aside (renamed with a ".corrupt" suffix) and the app goes on
// with the registered defaults. Thread-safe.
class UserDefaults {
public:
    // The standard store under the app home ("Library/Preferences/<bundle identifier>.plist").
    static UserDefaults &standard();
    // A store over the given file (tests, tools); loaded at once.
    explicit UserDefaults(const QString &path);

    void registerDefaults(const QVariantMap &defaults);
    QVariantMap registeredDefaults() const;

    QVariant objectForKey(const QString &key) const;
    bool boolForKey(const QString &key) const;
    qint64 integerForKey(const QString &key) const;
    double doubleForKey(const QString &key) const;
    QString stringForKey(const QString &key) const;
    QUrl urlForKey(const QString &key) const;
    QVariantList arrayForKey(const QString &key) const;
    QStringList stringArrayForKey(const QString &key) const;
    bool hasValueForKey(const QString &key) const; // set or registered

    void setObject(const QString &key, const QVariant &value);
    void setBool(const QString &key, bool value) { setObject(key, value); }
    void setInteger(const QString &key, qint64 value) { setObject(key, value); }
    void setString(const QString &key, const QString &value) { setObject(key, value); }
    void setURL(const QString &key, const QUrl &url);
    void removeObjectForKey(const QString &key);

    // Writes the user's values to disk atomically; answers an error on failure.
    Error synchronize();
    // Re-reads the store from disk (drops unsynchronised changes).
    void reload();
    QString path() const { return m_path; }
    // Where a corrupt store was set aside at the last load; empty when none.
    QString setAsidePath() const;

    // Points the standard store at the current app home (after AppHome::setRoot).
    static void resetStandard();

private:
    void load();

    QString m_path;
    QString m_setAside;
    QVariantMap m_values;
    QVariantMap m_registered;
    mutable std::recursive_mutex m_mutex;
};

} // namespace platform

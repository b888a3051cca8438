#pragma once

#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>

class QObject;

namespace platform {

struct Notification {
    QString name;
    QVariant object; // the sender or subject; compared by value (pointers by identity)
    QVariantMap userInfo;
};

// The default notification centre: observers register for a name and,
// optionally, one object; post() delivers synchronously on the posting thread,
// in registration order. Safe to use from any thread; an observer may add or
// remove registrations from inside its callback.
class NotificationCenter {
public:
    using Callback = std::function<void(const Notification &)>;
    using Token = quint64;

    static NotificationCenter &defaultCenter();

    // `owner` identifies the observer for removeObserver(owner). An invalid
    // `object` means "from any object". When owner is a QObject, its
    // registrations go when it is destroyed.
    Token addObserver(const void *owner, const QString &name, const QVariant &object, Callback callback);
    Token addObserver(QObject *owner, const QString &name, const QVariant &object, Callback callback);

    void removeObserver(Token token);
    void removeObserver(const void *owner);
    void removeObserver(const void *owner, const QString &name);

    void post(const QString &name, const QVariant &object = {}, const QVariantMap &userInfo = {});
    void post(const Notification &notification);

    NotificationCenter();
    ~NotificationCenter();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// Wraps a QObject pointer for use as a notification object.
template <typename T> QVariant notificationObject(T *object)
{
    return QVariant::fromValue(static_cast<QObject *>(object));
}

} // namespace platform

/*
 * Keeps a mutex-guarded list of registrations, each holding a token, an owner key, a name, an
 * optional object filter and a callback. post() picks the matching entries under the lock,
 * releases the lock, and calls each callback only if its token is still registered at that moment,
 * so callbacks can change registrations during delivery. Tokens come from a counter that starts at
 * 1.
 */
#include "NotificationCenter.h"

#include <QObject>

#include <mutex>
#include <vector>

namespace platform {

struct NotificationCenter::Impl {
    struct Entry {
        Token token;
        const void *owner;
        QString name;
        QVariant object;
        // Shared so that post() can keep a callback alive after the lock is released, even when
        // its entry is erased meanwhile.
        std::shared_ptr<Callback> callback;
    };
    std::mutex mutex;
    std::vector<Entry> entries;
    Token next = 1;
};

NotificationCenter::NotificationCenter() : d(std::make_unique<Impl>()) {}
NotificationCenter::~NotificationCenter() = default;

NotificationCenter &NotificationCenter::defaultCenter()
{
    // A function-local static, built on first use and shared by the whole process.
    static NotificationCenter center;
    return center;
}

NotificationCenter::Token NotificationCenter::addObserver(const void *owner, const QString &name,
                                                          const QVariant &object, Callback callback)
{
    std::lock_guard lock(d->mutex);
    const Token token = d->next++;
    d->entries.push_back({token, owner, name, object, std::make_shared<Callback>(std::move(callback))});
    return token;
}

NotificationCenter::Token NotificationCenter::addObserver(QObject *owner, const QString &name, const QVariant &object,
                                                          Callback callback)
{
    const Token token = addObserver(static_cast<const void *>(owner), name, object, std::move(callback));
    if (owner) {
        // A direct connection runs the removal at once in the destroying thread; the lambda holds
        // this centre, which must therefore outlive the owner.
        QObject::connect(
            owner, &QObject::destroyed, owner, [this, token] { removeObserver(token); }, Qt::DirectConnection);
    }
    return token;
}

void NotificationCenter::removeObserver(Token token)
{
    std::lock_guard lock(d->mutex);
    std::erase_if(d->entries, [token](const Impl::Entry &e) { return e.token == token; });
}

void NotificationCenter::removeObserver(const void *owner)
{
    std::lock_guard lock(d->mutex);
    // Removes every registration of the owner, whatever its name or token.
    std::erase_if(d->entries, [owner](const Impl::Entry &e) { return e.owner == owner; });
}

void NotificationCenter::removeObserver(const void *owner, const QString &name)
{
    std::lock_guard lock(d->mutex);
    std::erase_if(d->entries, [&](const Impl::Entry &e) { return e.owner == owner && e.name == name; });
}

void NotificationCenter::post(const QString &name, const QVariant &object, const QVariantMap &userInfo)
{
    post(Notification{name, object, userInfo});
}

void NotificationCenter::post(const Notification &notification)
{
    // Collect under the lock, call outside it: callbacks may (un)register.
    std::vector<std::pair<Token, std::shared_ptr<Callback>>> targets;
    {
        std::lock_guard lock(d->mutex);
        for (const auto &e : d->entries) {
            if (e.name != notification.name)
                continue;
            // An invalid filter matches any object; otherwise the posted object must compare
            // equal, so a QObject pointer matches only the same instance.
            if (e.object.isValid() && !(e.object == notification.object))
                continue;
            targets.emplace_back(e.token, e.callback);
        }
    }
    // Observers added during this post are not in targets and get only later posts.
    for (const auto &[token, callback] : targets) {
        bool stillRegistered = false;
        {
            std::lock_guard lock(d->mutex);
            for (const auto &e : d->entries)
                if (e.token == token) {
                    stillRegistered = true;
                    break;
                }
        }
        // An observer removed by an earlier callback of this same post is skipped.
        if (stillRegistered)
            (*callback)(notification);
    }
}

} // namespace platform

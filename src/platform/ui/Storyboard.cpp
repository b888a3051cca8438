/*
 * Keeps one process-wide table from storyboard name plus identifier to a factory, guarded by a
 * mutex for calls from any thread. A Storyboard object holds only its name and looks up a factory
 * on each instantiation.
 */
#include "Storyboard.h"

#include <QHash>

#include <mutex>

namespace platform {

namespace {
std::mutex registryMutex;
QHash<QString, Storyboard::Factory> &registry()
{
    static QHash<QString, Storyboard::Factory> r;
    return r;
}
QString key(const QString &storyboard, const QString &identifier)
{
    // The newline separates the two parts: ("Main", "") gives "Main\n".
    return storyboard + QLatin1Char('\n') + identifier;
}
} // namespace

void Storyboard::registerScreen(const QString &storyboard, const QString &identifier, Factory factory)
{
    std::lock_guard lock(registryMutex);
    // Registering the same pair again replaces the earlier factory.
    registry().insert(key(storyboard, identifier), std::move(factory));
}

bool Storyboard::hasScreen(const QString &storyboard, const QString &identifier)
{
    std::lock_guard lock(registryMutex);
    return registry().contains(key(storyboard, identifier));
}

ViewController *Storyboard::instantiateViewController(const QString &identifier) const
{
    Factory factory;
    {
        std::lock_guard lock(registryMutex);
        // The factory is copied out under the lock and called after it is released, so a factory
        // that itself registers or instantiates screens cannot deadlock on the non-recursive
        // mutex.
        factory = registry().value(key(m_name, identifier));
    }
    if (!factory) {
        qWarning("platform: storyboard %s has no screen %s", qPrintable(m_name), qPrintable(identifier));
        return nullptr;
    }
    return factory();
}

ViewController *Storyboard::instantiateInitialViewController() const { return instantiateViewController(QString()); }

} // namespace platform

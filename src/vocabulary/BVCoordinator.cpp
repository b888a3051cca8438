/*
 * Holds the process-wide coordinator lookup: the composition root installs a provider with
 * setProvider, and each shared call asks that provider, aborting when none is installed.
 */
#include "BVCoordinator.h"

#include "platform/foundation/Device.h"

#include <QtGlobal>

#include <mutex>

namespace {
std::mutex providerMutex;
std::function<BVCoordinator *()> &provider()
{
    static std::function<BVCoordinator *()> p;
    return p;
}
} // namespace

BVCoordinator *BVCoordinator::shared()
{
    std::function<BVCoordinator *()> p;
    {
        std::lock_guard lock(providerMutex);
        // The provider is copied under the lock and called outside it, so a slow or reentrant
        // provider never runs while holding the mutex.
        p = provider();
    }
    if (!p)
        qFatal("BVCoordinator::shared: no coordinator provider is installed");
    return p();
}

void BVCoordinator::setProvider(std::function<BVCoordinator *()> p)
{
    std::lock_guard lock(providerMutex);
    provider() = std::move(p);
}

bool BVCoordinator::smallPhone()
{
    const auto idiom = platform::Device::idiom();
    // An unspecified idiom counts as a phone; a phone 320 points wide is small, one 375 wide is
    // not.
    const bool phone = idiom == platform::Device::Idiom::Phone || idiom == platform::Device::Idiom::Unspecified;
    return phone && platform::Device::screenWidth() <= 320.0;
}

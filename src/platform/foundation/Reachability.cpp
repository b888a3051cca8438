/*
 * Reports which kinds of network the machine can use by scanning its interface addresses, and
 * turns repeated scans into a changed() signal. The constructor scans once so that m_last starts
 * from a real answer. status() returns the test override when one is set, else a fresh scan.
 * poll() runs on each timer tick and after every override change; it compares status() with m_last
 * and emits only on a difference, so listeners see transitions rather than every tick.
 */
#include "Reachability.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace platform {

namespace {

// The answer depends on the sysfs layout under /sys; where neither entry exists, the interface
// counts as not wireless.
bool isWireless(const QString &name)
{
    return QFileInfo::exists(QStringLiteral("/sys/class/net/%1/wireless").arg(name)) ||
        QFileInfo::exists(QStringLiteral("/sys/class/net/%1/phy80211").arg(name));
}

// DEVTYPE in uevent is tried first; the name prefixes cover modems whose uevent lacks it.
bool isMobileBroadband(const QString &name)
{
    QFile uevent(QStringLiteral("/sys/class/net/%1/uevent").arg(name));
    if (uevent.open(QIODevice::ReadOnly) && uevent.readAll().contains("DEVTYPE=wwan"))
        return true;
    return name.startsWith(QLatin1String("wwan")) || name.startsWith(QLatin1String("rmnet"));
}

} // namespace

Reachability &Reachability::shared()
{
    // Allocated once and never deleted, so the object and its timer stay valid through static
    // destruction.
    static Reachability *instance = new Reachability;
    return *instance;
}

Reachability::Reachability()
{
    connect(&m_timer, &QTimer::timeout, this, &Reachability::poll);
    m_last = readInterfaces();
}

Reachability::Status Reachability::readInterfaces()
{
    Status status;
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return status;
    QSet<QString> seen;
    for (ifaddrs *it = list; it; it = it->ifa_next) {
        if (!it->ifa_addr || (it->ifa_flags & IFF_LOOPBACK) || !(it->ifa_flags & IFF_UP) ||
            !(it->ifa_flags & IFF_RUNNING))
            continue;
        const int family = it->ifa_addr->sa_family;
        if (family != AF_INET && family != AF_INET6)
            continue;
        if (family == AF_INET6) {
            const auto *a6 = reinterpret_cast<const sockaddr_in6 *>(it->ifa_addr);
            if (IN6_IS_ADDR_LINKLOCAL(&a6->sin6_addr))
                continue;
        }
        const QString name = QString::fromLocal8Bit(it->ifa_name);
        // getifaddrs lists an interface once per address, so eth0 with an IPv4 and a global IPv6
        // address is classified only once.
        if (seen.contains(name))
            continue;
        seen.insert(name);
        status.networkAvailable = true;
        if (isWireless(name))
            status.wifi = true;
        else if (isMobileBroadband(name))
            status.cellular = true;
    }
    freeifaddrs(list);
    return status;
}

Reachability::Status Reachability::status() const { return m_override ? *m_override : readInterfaces(); }

void Reachability::startWatching(int intervalMs)
{
    m_last = status();
    m_timer.start(intervalMs);
}

void Reachability::stopWatching() { m_timer.stop(); }

void Reachability::setStatusOverride(std::optional<Status> status)
{
    m_override = status;
    poll();
}

void Reachability::poll()
{
    const Status now = status();
    if (now == m_last)
        return;
    m_last = now;
    Q_EMIT changed();
}

} // namespace platform

/*
 * Lists the IPv4 interfaces that are up and not loopback from getifaddrs, classifies each through
 * its sysfs folder, and picks the best one by kind.
 */
#include "LocalAddress.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace http {

QString LocalAddress::wifiIPv4() { return pick(interfaces()); }

QString LocalAddress::pick(const QList<Interface> &interfaces)
{
    const Interface *best = nullptr;
    for (const Interface &candidate : interfaces) {
        // Kinds are ordered Wireless, Wired, Virtual, and the comparison is strict, so the first
        // interface of the best kind wins: eth0 (Wired) followed by wlan0 (Wireless) picks wlan0.
        if (!best || candidate.kind < best->kind)
            best = &candidate;
    }
    return best ? best->ipv4 : QString();
}

QList<LocalAddress::Interface> LocalAddress::interfaces()
{
    QList<Interface> out;
    ifaddrs *list = nullptr;
    // On failure the list is empty, and pick then answers an empty string.
    if (::getifaddrs(&list) != 0)
        return out;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK) ||
            !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(a->ifa_addr)->sin_addr, text, sizeof text);
        Interface entry;
        entry.name = QString::fromLocal8Bit(a->ifa_name);
        entry.ipv4 = QString::fromLatin1(text);
        const QString sys = QStringLiteral("/sys/class/net/") + entry.name;
        // Without a wireless or device entry, the kind stays at its default, Virtual.
        if (QFileInfo::exists(sys + QStringLiteral("/wireless")) ||
            QFileInfo::exists(sys + QStringLiteral("/phy80211")))
            entry.kind = Interface::Wireless;
        else if (QFileInfo::exists(sys + QStringLiteral("/device"))) // bridges, tunnels and veths have none
            entry.kind = Interface::Wired;
        out.append(entry);
    }
    ::freeifaddrs(list);
    return out;
}

} // namespace http

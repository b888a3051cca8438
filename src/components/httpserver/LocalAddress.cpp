#include "LocalAddress.h"

#include <QFileInfo>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

namespace http {

QString LocalAddress::wifiIPv4()
{
    ifaddrs *list = nullptr;
    if (::getifaddrs(&list) != 0)
        return {};
    QString wireless, wired;
    for (ifaddrs *a = list; a; a = a->ifa_next) {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET || (a->ifa_flags & IFF_LOOPBACK)
            || !(a->ifa_flags & IFF_UP))
            continue;
        char text[INET_ADDRSTRLEN] = {};
        ::inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(a->ifa_addr)->sin_addr, text, sizeof text);
        const QString name = QString::fromLocal8Bit(a->ifa_name);
        const bool isWireless = QFileInfo::exists(QStringLiteral("/sys/class/net/%1/wireless").arg(name))
                             || QFileInfo::exists(QStringLiteral("/sys/class/net/%1/phy80211").arg(name));
        if (isWireless && wireless.isEmpty())
            wireless = QString::fromLatin1(text);
        else if (!isWireless && wired.isEmpty())
            wired = QString::fromLatin1(text);
    }
    ::freeifaddrs(list);
    return wireless.isEmpty() ? wired : wireless;
}

} // namespace http

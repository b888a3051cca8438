#pragma once

#include <QList>
#include <QString>

namespace http {

// Addresses of this machine on the local network.
class LocalAddress {
public:
    struct Interface {
        QString name;
        QString ipv4;
        enum Kind {
            Wireless,
            Wired,
            Virtual
        } kind = Virtual; // Wired: a physical device
    };

    // The address a person on the same network reaches this machine at: the
    // first IPv4 address of a wireless interface, else of a wired one, else of
    // any other (bridges, tunnels); loopback never counts. Empty when none.
    static QString wifiIPv4();
    static QString pick(const QList<Interface> &interfaces);

    // The IPv4 interfaces that are up, loopback left out, in the system's order.
    static QList<Interface> interfaces();
};

} // namespace http

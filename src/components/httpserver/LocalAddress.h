#pragma once

#include <QString>

namespace http {

// Addresses of this machine on the local network.
class LocalAddress {
public:
    // The first IPv4 address of a wireless interface, else of a wired one;
    // loopback never counts. Empty when the machine has none.
    static QString wifiIPv4();
};

} // namespace http

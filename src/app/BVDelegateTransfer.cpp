// The coordinator's Wi-Fi transfer switch.
#include "BVDelegate.h"

#include "transfer/TransferServers.h"

// The servers are created on the first enable only; a disable before then returns an empty string.
QString BVDelegate::enableWebserver(bool on)
{
    if (!m_transfer) {
        if (!on)
            return {};
        m_transfer = std::make_unique<TransferServers>();
    }
    return m_transfer->enable(on);
}

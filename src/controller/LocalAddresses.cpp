/*
 * Walks the network interfaces Qt reports and gathers their IPv4 addresses as text; the list is
 * empty when no interface qualifies.
 */
#include "controller/LocalAddresses.h"

#include <QHostAddress>
#include <QNetworkInterface>

namespace tarnwick {

QStringList localAddresses()
{
    QStringList found;
    for (const QNetworkInterface& interface : QNetworkInterface::allInterfaces()) {
        const auto flags = interface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || !flags.testFlag(QNetworkInterface::IsRunning) ||
            flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& entry : interface.addressEntries()) {
            const QHostAddress address = entry.ip();
            // An address found on two interfaces is kept once, at its first place, so callers can
            // join the list as it is.
            if (address.protocol() == QAbstractSocket::IPv4Protocol && !address.isLinkLocal() &&
                !found.contains(address.toString()))
                found << address.toString();
        }
    }
    return found;
}

} // namespace tarnwick

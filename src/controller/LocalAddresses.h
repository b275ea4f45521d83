#pragma once
// The addresses other machines on the network reach this one at: the IPv4 address of every
// interface that is up and running and not the loopback (link-local ones left out), in the order
// the system lists them.
#include <QStringList>

namespace tarnwick {

QStringList localAddresses();

} // namespace tarnwick

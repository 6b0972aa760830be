// The directory of computers: for each name the network browser listed, how
// ssh reaches that computer (a Host alias of the ssh configuration, an mDNS
// host name, an address). The tree shows the names; the service manager and
// the driver listing are opened by name and reach the destination.
#pragma once

#include <string>

namespace tolvane::linux_be::ssh {

// Forgets what an earlier listing found.
void ForgetComputers();
// name is listed and reached at destination (both valid host names).
void RememberComputer(const std::string& name, const std::string& destination);
// The destination of a listed name (letter case aside); any other name is
// its own destination.
std::string DestinationOf(const std::string& name);

}  // namespace tolvane::linux_be::ssh

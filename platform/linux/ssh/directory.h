// The directory of computers: for each name the network browser listed, how
// ssh reaches that computer (a Host alias of the ssh configuration, an mDNS
// host name, an address). The tree shows the names; the services and drivers
// back ends are opened by name and reach the destination. One directory is
// made where the back ends are made: the browser fills it, the others read it.
#pragma once

#include <mutex>
#include <utility>
#include <vector>

#include "platform/linux/ssh/host_names.h"

namespace tolvane::linux_be::ssh {

class Directory {
 public:
  // Forgets what an earlier listing found.
  void Forget();
  // name is listed and reached at destination.
  void Remember(const HostName& name, const HostName& destination);
  // The destination of a listed name (letter case aside); any other name is
  // its own destination.
  HostName DestinationOf(const HostName& name) const;

 private:
  mutable std::mutex m_mutex;
  std::vector<std::pair<HostName, HostName>> m_entries;
};

}  // namespace tolvane::linux_be::ssh

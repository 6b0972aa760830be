// SPDX-License-Identifier: GPL-3.0-or-later
// The directory of computers: for each name the network browser listed, how
// that computer is reached: this computer itself, over ssh (a Host alias of
// the ssh configuration, an mDNS host name, an address), or as a Windows
// computer over the service-control protocol at its address. The tree shows
// the names; the services and drivers back ends are opened by name and reach
// the destination. One directory is made where the back ends are made: the
// browser fills it, the others read it.
#pragma once

#include <mutex>
#include <vector>

#include "platform/linux/ssh/host_names.h"

namespace tolvane::linux_be::ssh {

enum class Reach { Local, Ssh, Svcctl };

class Directory {
 public:
  // Forgets what an earlier listing found.
  void Forget();
  // name is listed and reached at destination, as reach says.
  void Remember(const HostName& name, const HostName& destination, Reach reach = Reach::Ssh);
  // The destination of a listed name (letter case aside); any other name is
  // its own destination.
  HostName DestinationOf(const HostName& name) const;
  // How a listed name is reached; any other name over ssh.
  Reach ReachOf(const HostName& name) const;

 private:
  struct Entry {
    HostName name;
    HostName destination;
    Reach reach;
  };
  mutable std::mutex m_mutex;
  std::vector<Entry> m_entries;
};

}  // namespace tolvane::linux_be::ssh

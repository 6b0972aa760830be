// SPDX-License-Identifier: GPL-3.0-or-later
// The directory of computers: names listed and how they are reached.

#include "platform/linux/ssh/directory.h"

#include "platform/base/text.h"

namespace tolvane::linux_be::ssh {

// Keeps a table that Remember fills and the two lookups search from the front. Each method holds
// the mutex throughout, and lookups return copies, so a result outlives Forget; asking for
// destination and reach takes the lock twice.
void Directory::Forget() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

void Directory::Remember(const HostName& name, const HostName& destination, Reach reach) {
  std::lock_guard lock(m_mutex);
  // A repeated name updates its entry in place and keeps the first spelling: SRV1, then srv1,
  // leaves one SRV1 with the later destination.
  for (auto& entry : m_entries)
    if (text::EqualsIgnoringCase(entry.name.str(), name.str())) {
      entry.destination = destination;
      entry.reach = reach;
      return;
    }
  m_entries.push_back({name, destination, reach});
}

HostName Directory::DestinationOf(const HostName& name) const {
  std::lock_guard lock(m_mutex);
  for (const auto& entry : m_entries)
    if (text::EqualsIgnoringCase(entry.name.str(), name.str())) return entry.destination;
  return name;
}

Reach Directory::ReachOf(const HostName& name) const {
  std::lock_guard lock(m_mutex);
  for (const auto& entry : m_entries)
    if (text::EqualsIgnoringCase(entry.name.str(), name.str())) return entry.reach;
  return Reach::Ssh;
}

}  // namespace tolvane::linux_be::ssh

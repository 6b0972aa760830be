// The directory of computers: names listed and where ssh reaches them.

#include "platform/linux/ssh/directory.h"

#include "platform/base/text.h"

namespace tolvane::linux_be::ssh {

void Directory::Forget() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

void Directory::Remember(const HostName& name, const HostName& destination) {
  std::lock_guard lock(m_mutex);
  for (auto& [known, where] : m_entries)
    if (text::EqualsIgnoringCase(known.str(), name.str())) {
      where = destination;
      return;
    }
  m_entries.emplace_back(name, destination);
}

HostName Directory::DestinationOf(const HostName& name) const {
  std::lock_guard lock(m_mutex);
  for (const auto& [known, where] : m_entries)
    if (text::EqualsIgnoringCase(known.str(), name.str())) return where;
  return name;
}

}  // namespace tolvane::linux_be::ssh

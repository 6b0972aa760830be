// SPDX-License-Identifier: GPL-3.0-or-later
// Host names as the Linux back ends take them: which names may be handed to
// ssh, this computer's own name, and whether a name means this computer. A
// name from outside (the tree, the ssh configuration, an announcement) is
// checked once, when a HostName is made of it; past that it is one.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tolvane::linux_be::ssh {

// A name that may be handed to ssh as a host: ASCII letters, digits, '-',
// '.', '_', at most 253 of them, not starting with '-'. Nothing that ssh
// would read as an option, a user, a port or a %-token.
bool IsValidHostName(std::string_view name);

// A name found valid: what ssh may be given.
class HostName {
 public:
  // nullopt for a name that is not valid.
  static std::optional<HostName> Of(std::string_view name);
  const std::string& str() const { return m_name; }

 private:
  explicit HostName(std::string name) : m_name(std::move(name)) {}
  std::string m_name;
};

// This computer's host name, cut at the first dot; empty when it has none.
std::string LocalHostName();

// Empty, or this computer's name in any letter case (short or full).
bool IsLocalMachine(std::string_view machine);

}  // namespace tolvane::linux_be::ssh

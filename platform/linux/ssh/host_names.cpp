// SPDX-License-Identifier: GPL-3.0-or-later
// Host names: the check that makes a HostName, and this computer's name.

#include "platform/linux/ssh/host_names.h"

#include <climits>
#include <unistd.h>
#include <utility>

#include "platform/base/text.h"

namespace tolvane::linux_be::ssh {
namespace {

// Checks names before they become a HostName and compares others with what gethostname reports.
// The system is asked again on each call, so nothing is cached here.
std::string FullHostName() {
  char buffer[HOST_NAME_MAX + 1] = {};
  // The last byte is held back and stays zero, so the text is terminated even if the name was cut.
  if (::gethostname(buffer, sizeof buffer - 1) != 0) return {};
  return buffer;
}

}  // namespace

bool IsValidHostName(std::string_view name) {
  return !name.empty() && name.size() <= 253 && name.front() != '-' &&
         text::IsAsciiWordOf(name, "-._");
}

std::optional<HostName> HostName::Of(std::string_view name) {
  if (!IsValidHostName(name)) return std::nullopt;
  return HostName(std::string(name));
}

std::string LocalHostName() {
  std::string name = FullHostName();
  return name.substr(0, name.find('.'));
}

bool IsLocalMachine(std::string_view machine) {
  if (machine.empty()) return true;
  std::string full = FullHostName();
  if (full.empty()) return false;
  // On pc1.example.org both that name and PC1 match, but pc1.other.org does not.
  return text::EqualsIgnoringCase(machine, full) ||
         text::EqualsIgnoringCase(machine, full.substr(0, full.find('.')));
}

}  // namespace tolvane::linux_be::ssh

// SPDX-License-Identifier: GPL-3.0-or-later
// Module names of files, and the check of names for module commands.

#include "platform/linux/kmod/module_names.h"

#include <algorithm>

#include "platform/base/text.h"

namespace tolvane::linux_be::kmod {

std::string ModuleNameOf(const std::string& path) {
  std::string name = path.substr(path.rfind('/') + 1);
  auto ko = name.find(".ko");
  if (ko != std::string::npos) name.erase(ko);
  std::replace(name.begin(), name.end(), '-', '_');
  return name;
}

bool IsValidModuleName(std::string_view name) {
  // The kernel keeps at most 55 bytes of a module's name.
  return !name.empty() && name.size() <= 55 && name.front() != '-' &&
         text::IsAsciiWordOf(name, "_-");
}

}  // namespace tolvane::linux_be::kmod

// SPDX-License-Identifier: GPL-3.0-or-later
// Module names: the name libkmod gives a module file, and the names that may
// be handed to another computer's module commands.
#pragma once

#include <string>
#include <string_view>

namespace tolvane::linux_be::kmod {

// The name libkmod gives the module of a file: its base name up to ".ko",
// with '-' read as '_'.
std::string ModuleNameOf(const std::string& path);

// A name that may be handed to modprobe and rmmod: letters, digits, '_' and
// '-', not starting with '-', as long as the kernel allows.
bool IsValidModuleName(std::string_view name);

}  // namespace tolvane::linux_be::kmod

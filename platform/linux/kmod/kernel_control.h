// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and unloading modules of the running kernel through libkmod, as
// far as this process may.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/kmod/drivers.h"

namespace tolvane::linux_be::kmod {

// dir: the modules folder; config: the modprobe configuration's folders
// (empty: the system's).
std::shared_ptr<ModuleControl> MakeKernelControl(std::string dir, std::vector<std::string> config);

}  // namespace tolvane::linux_be::kmod

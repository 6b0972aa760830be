// SPDX-License-Identifier: GPL-3.0-or-later
// The fuzz targets of the drivers: a module control that refuses all, and
// that no input may ever get to load or unload anything with.
#pragma once

#include <cstdlib>
#include <string>

#include "platform/linux/kmod/drivers.h"

namespace tolvane::fuzz {

class NoModuleControl : public linux_be::kmod::ModuleControl {
 public:
  bool Permitted() override { return false; }
  int Insert(const std::string&) override { std::abort(); }
  int Remove(const std::string&) override { std::abort(); }
};

}  // namespace tolvane::fuzz

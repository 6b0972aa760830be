// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the drivers back end: where one computer's module facts come from
// (its own files, or the output of the listing command run on it over ssh),
// so that wherever they are read they go through the same index and the same
// rules.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/kmod/drivers.h"

namespace tolvane::linux_be::kmod {

class ModuleSource {
 public:
  virtual ~ModuleSource() = default;
  // /proc/modules as a listing reads it; nullopt when it cannot be read.
  virtual std::optional<std::string> LoadedForListing() = 0;
  // /proc/modules now, for status and control.
  virtual std::optional<std::string> LoadedNow() = 0;
  // The descriptions of the module files; an entry left empty was not read.
  virtual std::vector<std::optional<std::string>> Describe(
      const std::vector<std::string>& paths) = 0;
  // The computer's name, empty for this one.
  virtual std::string Computer() const = 0;
};

// The texts of a modules folder, and the folder its paths are under.
struct ModuleTexts {
  std::string dir;
  std::string modulesDep;
  std::string modulesBuiltin;
  std::string builtinModinfo;
};

// The drivers of one computer from its folder's texts, the modules its
// configuration refuses, its control and its source.
std::shared_ptr<Drivers> MakeDrivers(const ModuleTexts& texts, std::set<std::string> refused,
                                     std::shared_ptr<ModuleControl> control,
                                     std::unique_ptr<ModuleSource> source);

}  // namespace tolvane::linux_be::kmod

// Inside the drivers back end: the facts of one computer's modules, wherever
// they are read, go through the same index and the same rules.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/kmod/drivers.h"

namespace tolvane::linux_be::kmod {

// Where one computer's module facts come from: its own files, or the output
// of the listing command run on it over ssh.
class Computer {
 public:
  virtual ~Computer() = default;
  // /proc/modules as a listing reads it; nullopt when it cannot be read.
  virtual std::optional<std::string> LoadedForListing() = 0;
  // /proc/modules now, for status and control.
  virtual std::optional<std::string> LoadedNow() = 0;
  // The descriptions of the module files; an entry left empty was not read.
  virtual std::vector<std::optional<std::string>> Describe(
      const std::vector<std::string>& paths) = 0;
};

// The texts of a modules folder, and the folder its paths are under.
struct ModuleTexts {
  std::string dir;
  std::string modulesDep;
  std::string modulesBuiltin;
  std::string builtinModinfo;
};

std::shared_ptr<Drivers> MakeDrivers(const ModuleTexts& texts, std::set<std::string> refused,
                                     std::shared_ptr<ModuleControl> control,
                                     std::unique_ptr<Computer> computer);

// What the listing command found on another computer.
struct RemoteListing {
  std::string release;
  ModuleTexts texts;  // dir: that computer's /lib/modules/<release>
  std::string procModules;
  std::vector<std::pair<std::string, std::string>> config;  // path, text
  // Module file below the release's folder -> description ("" for none).
  std::map<std::string, std::string> descriptions;
};

// nullopt for output that is not the command's, or cut short.
std::optional<RemoteListing> ParseListing(std::string_view output);

// Blacklisted modules, and those whose loading modprobe.d hands to a
// command, as libkmod reads the configuration (empty paths: the system's).
std::set<std::string> RefusedModules(const std::string& dir,
                                     const std::vector<std::string>& configPaths);

}  // namespace tolvane::linux_be::kmod

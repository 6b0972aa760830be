// The listing of another computer's modules: the one fixed, read-only
// command that is run there over ssh, and the reading of its output into the
// same texts as a local modules folder gives.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/kmod/module_source.h"

namespace tolvane::linux_be::kmod {

// The command: a constant of the program; no text from outside ever becomes
// part of it.
extern const char* const kListingCommand;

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

// The path of a module file below the modules folder of release, so that a
// description is found whatever folder modinfo printed it under.
std::string BelowRelease(std::string_view path, const std::string& release);

}  // namespace tolvane::linux_be::kmod

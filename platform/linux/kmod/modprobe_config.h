// What the modprobe configuration refuses: blacklisted modules, and those
// whose loading it hands to a command (never run from here).
#pragma once

#include <set>
#include <string>
#include <vector>

namespace tolvane::linux_be::kmod {

// As libkmod reads the configuration of configPaths (empty: the system's
// folders) for the modules folder dir.
std::set<std::string> RefusedModules(const std::string& dir,
                                     const std::vector<std::string>& configPaths);

}  // namespace tolvane::linux_be::kmod

// SPDX-License-Identifier: GPL-3.0-or-later
// What the modprobe configuration refuses: blacklisted modules, and those
// whose loading it hands to a command (never run from here).
#pragma once

#include <set>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::linux_be::kmod {

// As libkmod reads the configuration of configPaths (empty: the system's
// folders) for the modules folder dir.
std::set<std::string> RefusedModules(const std::string& dir,
                                     const std::vector<std::string>& configPaths);

// The same, read by the same rules from another computer's files (path and
// text, in the order of the folders libkmod reads): of the files that share
// a name the first counts, and a "blacklist" or "install" line refuses its
// module. Linear in the texts, and nothing is written anywhere; the kernel
// command line, which libkmod also reads, is this computer's and not the
// other's, so it is not read.
std::set<std::string> RefusedByFiles(const std::vector<std::pair<std::string, std::string>>& files);

}  // namespace tolvane::linux_be::kmod

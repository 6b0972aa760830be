// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows computers the administrator lists for the tree, in a file in
// the manner of the ssh configuration:
//
//   # $XDG_CONFIG_HOME/tolvane/windows-computers
//   Computer FILESERVER
//       Address 192.0.2.20
//   Computer 192.0.2.30 nas1
//
// "Computer" names one or more computers (a name may be an address); an
// "Address" line under a Computer line of one name says where that
// computer is reached. Keywords are read without regard to case, "#" starts
// a comment. A Computer line with a word that is no valid computer name is
// dropped whole, with its Address.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tolvane::linux_be::svcctl {

struct ListedComputer {
  std::string name;
  std::string address;  // where it is reached: the name itself unless given
};

// The computers of one file's text, in order, each name once (letter case
// aside, the first entry wins).
std::vector<ListedComputer> ReadComputerList(std::string_view text);

struct ComputerFiles {
  // Empty: $XDG_CONFIG_HOME/tolvane/windows-computers (~/.config/...) and
  // /etc/tolvane/windows-computers.
  std::string user;
  std::string system;
};

// The user's list, then the system's; a name once, where it first appears.
std::vector<ListedComputer> ListedComputers(const ComputerFiles& files = {});

}  // namespace tolvane::linux_be::svcctl

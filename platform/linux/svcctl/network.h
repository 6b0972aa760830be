// SPDX-License-Identifier: GPL-3.0-or-later
// What the network tells of its Windows computers, for the network browser:
// the workgroup's browse list, where a master browser still keeps one, and
// a computer's own server information, whose type bits say whether it is an
// NT computer.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "platform/linux/svcctl/svcctl_services.h"

namespace tolvane::linux_be::svcctl {

// The servers a workgroup's master browser lists, found by a broadcast on
// the local network. The list is kept only over the old file-sharing
// protocol (SMB1), which today's Windows turns off, and carries no type
// bits. ERROR_NO_BROWSER_SERVERS_FOUND when no master browser answers.
DWORD BrowseWorkgroup(const std::string& workgroup, std::chrono::milliseconds timeout,
                      std::vector<std::string>& servers);

// The server information of level 101.
struct ServerInfo {
  DWORD platformId = 0;  // 500: NT
  std::string name;
  DWORD versionMajor = 0;
  DWORD versionMinor = 0;
  DWORD type = 0;  // SV_TYPE_* bits
  std::string comment;
};
inline constexpr DWORD kServerTypeNt = 0x1000;  // SV_TYPE_NT

// Asks the computer at address for its server information, logged on as
// login. The platform's code of the failure otherwise.
DWORD ServerInformation(const std::string& address, const Login& login, ServerInfo& info);

}  // namespace tolvane::linux_be::svcctl

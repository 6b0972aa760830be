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

// The servers a workgroup's master browser lists (empty: the workgroup of
// Samba's client configuration, clientConfig or the system's smb.conf), found by a broadcast on
// the local network. The list is kept only over the old file-sharing
// protocol (SMB1), which today's Windows turns off, and carries no type
// bits. ERROR_NO_BROWSER_SERVERS_FOUND when no master browser answers.
// Samba's client library reads its settings once per process: clientConfig
// counts in the first call of a process only.
DWORD BrowseWorkgroup(const std::string& workgroup, std::chrono::milliseconds timeout,
                      std::vector<std::string>& servers, const std::string& clientConfig = {});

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

// Asks the computer at address for its server information, logged on with
// the user's Kerberos ticket first when ticketFirst (and the computer is
// named by host name), else, or when that is refused, as login. The
// library's code of the failure otherwise. The library keeps its settings
// for the process: one question at a time, which the helper process of
// queries.h runs many of at once.
DWORD ServerInformation(const std::string& address, const Login& login, ServerInfo& info,
                        bool ticketFirst = false);

}  // namespace tolvane::linux_be::svcctl

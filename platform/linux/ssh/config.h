// SPDX-License-Identifier: GPL-3.0-or-later
// The computers of the ssh configuration: the Host aliases that name one
// machine each (no wildcards, no negation), in the order ssh would read
// them, following Include.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/ssh/host_names.h"

namespace tolvane::linux_be::ssh {

struct ConfigLine {
  enum class Kind { Host, Include } kind;
  std::string word;  // a host alias, or one Include argument as written
};

// The Host aliases and Include arguments of one file's text, in order. A
// Host line with a word that is neither a pattern nor a valid host name
// (blanks, '%', an option, non-ASCII) is dropped whole.
std::vector<ConfigLine> ReadConfigText(std::string_view text);

struct ConfigFiles {
  // Empty: ~/.ssh/config of the user's home folder (as ssh takes it from the
  // password database) and /etc/ssh/ssh_config.
  std::string user;
  std::string system;
};

// Every alias of the user's configuration, then of the system's; repeated
// aliases (letter case aside) once, where they first appear.
std::vector<std::string> ConfiguredHosts(const ConfigFiles& files = {});

// The host that ssh itself makes of alias from its configuration ("ssh -G",
// which connects nowhere): its HostName with tokens and Match blocks
// applied, in small letters; empty when ssh cannot tell within timeout.
// With files.user set, ssh reads that file alone (as "ssh -F" does).
std::string HostNameOf(const HostName& alias, const std::string& program, const ConfigFiles& files,
                       std::chrono::milliseconds timeout);

}  // namespace tolvane::linux_be::ssh

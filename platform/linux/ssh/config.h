// The computers of the ssh configuration: the Host aliases that name one
// machine each (no wildcards, no negation), in the order ssh would read
// them, following Include.
#pragma once

#include <string>
#include <string_view>
#include <vector>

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

}  // namespace tolvane::linux_be::ssh

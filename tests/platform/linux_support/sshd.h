// SPDX-License-Identifier: GPL-3.0-or-later
// sshd of a test's own inside one of its network namespaces, and an ssh that
// reaches it: started first on PATH, it runs the real ssh in that namespace
// with the test's key, its known host keys and its configuration.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/platform/linux_support/netns.h"

namespace tolvane::testing {

// Makes a key pair at dir/name (name.pub the public half); false on failure.
bool MakeKey(const std::string& dir, const std::string& name);

struct Sshd {
  std::string config;  // where its configuration is written
  std::string hostKey;
  std::vector<std::string> listen;  // addresses inside the namespace
  std::string authorizedKeys;
  std::vector<Mount> mounts;  // of its own mount namespace; /run among them
  std::string log;
  pid_t pid = -1;

  // Starts it in holder's namespace, in a process group of its own so that
  // its sessions end with it; true once it listens.
  bool Start(pid_t holder);
  void Stop();
};

// An executable "ssh" at path that runs /usr/bin/ssh in holder's network
// namespace with these files, logged in as user; it writes the arguments it
// is given, each ended by a zero, to argumentLog when there is one.
void WriteSshWrapper(const std::string& path, pid_t holder, const std::string& config,
                     const std::string& key, const std::string& knownHosts,
                     const std::string& argumentLog = "", const std::string& user = "root");

}  // namespace tolvane::testing

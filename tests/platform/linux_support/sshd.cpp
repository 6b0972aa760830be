// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/sshd.h"

#include <chrono>
#include <sys/stat.h>

#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/programs.h"

namespace tolvane::testing {

// Sets up both ends of an ssh connection for a test: keys from ssh-keygen, an sshd in a network
// namespace, and a shell script that acts as ssh. Sshd's paths, addresses and mounts must be
// filled in before Start, which writes the configuration and waits for the listening line in the
// log. The holder must stay alive while the script is in use, as it enters the namespace through
// the holder's /proc entry.
bool MakeKey(const std::string& dir, const std::string& name) {
  return RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f",
                     dir + "/" + name}) == 0;
}

bool Sshd::Start(pid_t holder) {
  std::string text = "Port 22\n";
  for (const auto& a : listen) text += "ListenAddress " + a + "\n";
  text += "HostKey " + hostKey +
          "\nPidFile none\nUsePAM no\nStrictModes no\nPermitRootLogin prohibit-password\n"
          "PasswordAuthentication no\nKbdInteractiveAuthentication no\n"
          "AuthorizedKeysFile " +
          authorizedKeys + "\nLogLevel INFO\n";
  WriteFile(config, text);
  ::tolvane::testing::Start how;
  how.log = log;
  how.wait = false;
  how.ownGroup = true;
  how.mounts = mounts;
  // -D keeps sshd in the foreground, so pid is its own; -e sends its messages to standard error,
  // for the log read below.
  if (RunIn(holder, {"/usr/sbin/sshd", "-D", "-e", "-f", config}, how, &pid) != 0) return false;
  return WaitForLine(log, "Server listening on", std::chrono::seconds(10));
}

void Sshd::Stop() {
  Kill(pid, /*group=*/true);
  pid = -1;
}

void WriteSshWrapper(const std::string& path, pid_t holder, const std::string& config,
                     const std::string& key, const std::string& knownHosts,
                     const std::string& argumentLog, const std::string& user) {
  std::string log;
  // A zero after each argument keeps "a b" and "c" apart from "a", "b" and "c".
  if (!argumentLog.empty())
    log = "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> " + argumentLog + "\n";
  WriteFile(path, "#!/bin/sh\n" + log + "exec nsenter --net=/proc/" + std::to_string(holder) +
                      "/ns/net /usr/bin/ssh -F " + config + " -o User=" + user +
                      " -o IdentityFile=" + key + " -o IdentitiesOnly=yes -o UserKnownHostsFile=" +
                      knownHosts + " -o GlobalKnownHostsFile=/dev/null -o LogLevel=ERROR \"$@\"\n");
  ::chmod(path.c_str(), 0755);
}

}  // namespace tolvane::testing

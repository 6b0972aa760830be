// sshd of a test's own inside one of its network namespaces, and an ssh that
// reaches it: started first on PATH, it runs the real ssh in that namespace
// with the test's key, its known host keys and its configuration.
#pragma once

#include <string>
#include <sys/stat.h>
#include <vector>

#include "tests/platform/linux_ssh/netns.h"
#include "tests/platform/linux_systemd/private_bus.h"

namespace tolvane::testing {

inline std::string ReadText(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Makes a key pair at dir/name (name.pub the public half); false on failure.
inline bool MakeKey(const std::string& dir, const std::string& name) {
  return RunProgram({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", name, "-f",
                     dir + "/" + name}) == 0;
}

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
  bool Start(pid_t holder) {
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
    if (RunIn(holder, {"/usr/sbin/sshd", "-D", "-e", "-f", config}, how, &pid) != 0) return false;
    return WaitForLine(log, "Server listening on", std::chrono::seconds(10));
  }
  void Stop() {
    Kill(pid, /*group=*/true);
    pid = -1;
  }
};

// An executable "ssh" at path that runs /usr/bin/ssh in holder's network
// namespace with these files; it writes the arguments it is given, each
// ended by a zero, to argumentLog when there is one.
inline void WriteSshWrapper(const std::string& path, pid_t holder, const std::string& config,
                            const std::string& key, const std::string& knownHosts,
                            const std::string& argumentLog = "") {
  std::string log;
  if (!argumentLog.empty())
    log = "for a in \"$@\"; do printf '%s\\0' \"$a\"; done >> " + argumentLog + "\n";
  WriteFile(path, "#!/bin/sh\n" + log + "exec nsenter --net=/proc/" + std::to_string(holder) +
                      "/ns/net /usr/bin/ssh -F " + config + " -o User=root -o IdentityFile=" + key +
                      " -o IdentitiesOnly=yes -o UserKnownHostsFile=" + knownHosts +
                      " -o GlobalKnownHostsFile=/dev/null -o LogLevel=ERROR \"$@\"\n");
  ::chmod(path.c_str(), 0755);
}

}  // namespace tolvane::testing

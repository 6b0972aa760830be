// SPDX-License-Identifier: GPL-3.0-or-later
// Another computer for the benchmarks: a network namespace of its own with
// loopback up, sshd on 127.0.0.1 there with a host key of its own, a key
// pair it takes, an ssh wrapper first on PATH that reaches it, and a
// stand-in for systemd with some units on the bus of its /run.
#pragma once

#include <memory>
#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/netns.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/sshd.h"

namespace tolvane::testing {

class SshPeer {
 public:
  SshPeer() = default;
  ~SshPeer();
  SshPeer(const SshPeer&) = delete;
  SshPeer& operator=(const SshPeer&) = delete;

  // Makes it all, with units of the stand-in ("unit<N>.service"), its host
  // key known under the addresses, and more mounts of sshd's own (laid over
  // its /usr/lib, say; dir() holds their sources). Empty once it runs, else
  // why not (not root, no namespace, sshd did not start).
  std::string Start(int units, const std::vector<std::string>& knownAs,
                    const std::vector<Mount>& mounts = {});

  const std::string& dir() const { return m_dir.path(); }
  pid_t holder() const { return m_holder; }
  // The shared connections' folder's parent, for XDG_RUNTIME_DIR.
  std::string runtime() const { return m_dir.path() + "/rt"; }

 private:
  TempDir m_dir;
  pid_t m_holder = -1;
  std::unique_ptr<PrivateBus> m_bus;
  std::unique_ptr<FakeSystemd> m_systemd;
  Sshd m_sshd;
};

}  // namespace tolvane::testing

// A real systemd booted in a container (systemd-nspawn) from the tree of
// scripts/prepare-systemd-root.sh, on an overlay of its own so that the
// cached tree stays as it is; files put in upper() before Boot() are part of
// the container's tree. Without a network namespace of the test's it gets a
// network of its own, so that nothing it starts (its sshd) listens on this
// machine's.
#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

#include "tests/platform/linux_support/files.h"

namespace tolvane::testing {

// The tree: TOLVANE_SYSTEMD_TREE, else the cache the script fills.
std::string SystemdTreePath();

// Why no container can be booted here, or empty.
std::string ContainerUnavailable();

class Container {
 public:
  Container();
  ~Container() { Stop(); }
  Container(const Container&) = delete;
  Container& operator=(const Container&) = delete;

  const std::string& upper() const { return m_upper; }
  // Where nspawn and the container's console write.
  std::string log() const { return m_dir.path() + "/boot.log"; }
  // One more systemd-nspawn option (--hostname=, --bind-ro=,
  // --network-namespace-path=), before Boot().
  void AddOption(std::string option) { m_options.push_back(std::move(option)); }

  // Boots and waits for the container's system bus; empty, or why not.
  std::string Boot();

  // The container's system bus (its dbus-daemon) and systemd's own socket.
  std::string busSocket() const;
  std::string privateSocket() const;

  // Runs a program inside the container as root; its exit status, or -1.
  int Run(const std::vector<std::string>& words, const std::string& output = "/dev/null");

  void Stop();

 private:
  static pid_t ChildOf(pid_t parent);

  TempDir m_dir;
  std::vector<std::string> m_options;
  std::string m_upper;
  std::string m_mounted;
  std::string m_cgroup;
  pid_t m_nspawn = -1;
  pid_t m_init = -1;
};

}  // namespace tolvane::testing

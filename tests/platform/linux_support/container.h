// SPDX-License-Identifier: GPL-3.0-or-later
// A real systemd booted in a container (systemd-nspawn) from the tree of
// scripts/prepare-systemd-root.sh, on an overlay of its own so that the
// cached tree stays as it is; files put in upper() before Boot() are part of
// the container's tree. Without a network namespace of the test's it gets a
// network of its own, so that nothing it starts (its sshd) listens on this
// machine's.
#pragma once

#include <atomic>
#include <string>
#include <sys/types.h>
#include <systemd/sd-bus.h>
#include <thread>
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

  // The container's first process, its systemd (after Boot()).
  pid_t init() const { return m_init; }
  // The container's system bus (its dbus-daemon) and systemd's own socket.
  std::string busSocket() const;
  std::string privateSocket() const;

  // Runs a program inside the container as root; its exit status, or -1.
  int Run(const std::vector<std::string>& words, const std::string& output = "/dev/null");

  // The container's journal from here on: where its cursor is now, and the
  // lines since a cursor that say what (every line for an empty what).
  std::string JournalCursor();
  std::size_t JournalLinesSince(const std::string& cursor, const std::string& saying = "");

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

// Counts, as a monitor of the bus at socket, the method calls sent to
// systemd and the calls the bus daemon refused for its limits, while it
// lives. A refusal is an error from the daemon, not from systemd, so the
// count is exact where the journal's rate limit would hide lines.
class CallCounter {
 public:
  explicit CallCounter(const std::string& socket);
  ~CallCounter();
  CallCounter(const CallCounter&) = delete;
  CallCounter& operator=(const CallCounter&) = delete;

  bool ok() const { return m_bus != nullptr; }
  long calls() const { return m_calls; }
  long refused() const { return m_refused; }

 private:
  void Count();

  sd_bus* m_bus = nullptr;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<long> m_calls{0}, m_refused{0};
};

}  // namespace tolvane::testing

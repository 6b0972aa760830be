// SPDX-License-Identifier: GPL-3.0-or-later
// A dbus-daemon of the test's own, on a socket in a temporary folder, with a
// policy that lets anyone own and call anything.
#pragma once

#include <string>
#include <sys/types.h>

namespace tolvane::testing {

class PrivateBus {
 public:
  // Starts the daemon; address() is empty when it could not be started.
  // extraPolicy: more of its configuration (a <limit>, say).
  explicit PrivateBus(const std::string& dir, const std::string& extraPolicy = "");
  ~PrivateBus();
  PrivateBus(const PrivateBus&) = delete;
  PrivateBus& operator=(const PrivateBus&) = delete;

  const std::string& address() const { return m_address; }
  const std::string& socket() const { return m_socket; }

 private:
  pid_t m_pid = -1;
  std::string m_socket;
  std::string m_address;
};

}  // namespace tolvane::testing

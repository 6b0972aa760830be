// SPDX-License-Identifier: GPL-3.0-or-later
// The kept connection of every computer, so that a second refresh, a control
// and Service Info reuse it, and the thread that closes those left unused.
// Ending a connection (its ssh may take seconds to go) holds no lock that
// opening another computer waits for.
#pragma once

#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "platform/linux/ssh/client.h"
#include "platform/linux/systemd/connection.h"
#include "platform/linux/systemd/options.h"

namespace tolvane::linux_be::computer {

class ConnectionTable {
 public:
  ConnectionTable(systemd::Options options, ssh::Client ssh);
  ~ConnectionTable();
  ConnectionTable(const ConnectionTable&) = delete;
  ConnectionTable& operator=(const ConnectionTable&) = delete;

  // The connection of the computer (nullopt: this one), made when first asked
  // for; one for a name in any letter case.
  std::shared_ptr<systemd::Connection> Of(const std::optional<ssh::HostName>& remote);

 private:
  void CloseIdle();

  systemd::Options m_options;
  ssh::Client m_ssh;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::map<std::string, std::shared_ptr<systemd::Connection>> m_connections;
  std::thread m_closer;
};

}  // namespace tolvane::linux_be::computer

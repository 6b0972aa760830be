// SPDX-License-Identifier: GPL-3.0-or-later
// The connection of each computer, and the thread that closes the idle ones.

#include "platform/linux/computer/connection_table.h"

#include <algorithm>
#include <chrono>
#include <utility>
#include <vector>

#include "platform/base/text.h"

namespace tolvane::linux_be::computer {

ConnectionTable::ConnectionTable(systemd::Options options, ssh::Client ssh)
    : m_options(std::move(options)), m_ssh(std::move(ssh)) {
  m_closer = std::thread([this] { CloseIdle(); });
}

ConnectionTable::~ConnectionTable() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_wake.notify_all();
  m_closer.join();
}

std::shared_ptr<systemd::Connection> ConnectionTable::Of(
    const std::optional<ssh::HostName>& remote) {
  const std::string key = remote ? text::ToLower(remote->str()) : std::string();
  std::lock_guard lock(m_mutex);
  auto& connection = m_connections[key];
  if (!connection) connection = std::make_shared<systemd::Connection>(remote, m_options, m_ssh);
  return connection;
}

void ConnectionTable::CloseIdle() {
  auto period =
      std::max<std::chrono::milliseconds>(m_options.idleTimeout / 4, std::chrono::milliseconds(10));
  std::unique_lock lock(m_mutex);
  while (!m_wake.wait_for(lock, period, [this] { return m_stop; })) {
    auto now = std::chrono::steady_clock::now();
    std::vector<std::shared_ptr<systemd::Bus>> idle;
    for (auto& [machine, connection] : m_connections)
      if (auto bus = connection->TakeIfIdle(now)) idle.push_back(std::move(bus));
    // Ended with the table free: ending one may wait up to seconds for its
    // ssh to go, and opening any other computer meanwhile goes ahead.
    lock.unlock();
    idle.clear();
    lock.lock();
  }
}

}  // namespace tolvane::linux_be::computer

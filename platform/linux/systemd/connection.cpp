// SPDX-License-Identifier: GPL-3.0-or-later
// A computer's kept connection: leased, reopened when dead, taken away when idle.

#include "platform/linux/systemd/connection.h"

#include <algorithm>

namespace tolvane::linux_be::systemd {

Connection::Lease Connection::Use() {
  Lease lease;
  lease.m_lock = std::unique_lock(m_mutex);
  lease.m_connection = this;
  m_lastUse = std::chrono::steady_clock::now();
  if (m_bus && !m_bus->Alive()) m_bus.reset();  // died since: once more
  if (!m_bus) lease.m_error = OpenBus(m_remote, m_options, m_ssh, m_bus);
  lease.m_bus = m_bus.get();
  return lease;
}

std::vector<Bus*> Connection::Lease::Lanes(std::size_t count) {
  std::vector<Bus*> lanes = {m_bus};
  auto& more = m_bus->lanes();
  // A lane found dead is left out and opened again with the missing ones.
  std::erase_if(more, [](const std::shared_ptr<Bus>& lane) { return !lane->Alive(); });
  if (count > more.size() + 1) {
    std::vector<std::shared_ptr<Bus>> opened;
    const Connection& c = *m_connection;
    OpenBuses(count - 1 - more.size(), c.m_remote, c.m_options, c.m_ssh, opened);
    // The daemon's limit is the same for every connection of one computer.
    for (auto& lane : opened) lane->window() = m_bus->window();
    more.insert(more.end(), opened.begin(), opened.end());
  }
  for (std::size_t i = 0; i + 1 < count && i < more.size(); ++i) lanes.push_back(more[i].get());
  return lanes;
}

void Connection::Lease::NoteRoundTrip(std::chrono::microseconds time) {
  auto& known = m_connection->m_roundTrip;
  if (known.count() == 0 || time < known) known = time;
}

std::shared_ptr<Bus> Connection::TakeIfIdle(std::chrono::steady_clock::time_point now) {
  std::unique_lock lock(m_mutex, std::try_to_lock);
  if (!lock.owns_lock() || !m_bus) return nullptr;
  if (now - m_lastUse < m_options.idleTimeout) return nullptr;
  return std::move(m_bus);
}

}  // namespace tolvane::linux_be::systemd

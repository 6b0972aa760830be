// A computer's kept connection: leased, reopened when dead, taken away when idle.

#include "platform/linux/systemd/connection.h"

namespace tolvane::linux_be::systemd {

Connection::Lease Connection::Use() {
  Lease lease;
  lease.m_lock = std::unique_lock(m_mutex);
  m_lastUse = std::chrono::steady_clock::now();
  if (m_bus && !m_bus->Alive()) m_bus.reset();  // died since: once more
  if (!m_bus) lease.m_error = OpenBus(m_remote, m_options, m_ssh, m_bus);
  lease.m_bus = m_bus.get();
  return lease;
}

std::shared_ptr<Bus> Connection::TakeIfIdle(std::chrono::steady_clock::time_point now) {
  std::unique_lock lock(m_mutex, std::try_to_lock);
  if (!lock.owns_lock() || !m_bus) return nullptr;
  if (now - m_lastUse < m_options.idleTimeout) return nullptr;
  return std::move(m_bus);
}

}  // namespace tolvane::linux_be::systemd

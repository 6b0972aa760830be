// SPDX-License-Identifier: GPL-3.0-or-later
// The unit manager: listing from its snapshot, opening units.

#include "platform/linux/systemd/unit_manager.h"

#include <utility>

#include "platform/base/service_codes.h"
#include "platform/linux/systemd/properties.h"
#include "platform/linux/systemd/service_records.h"
#include "platform/linux/systemd/unit_names.h"
#include "platform/linux/systemd/unit_service.h"

namespace tolvane::linux_be::systemd {

UnitManager::UnitManager(std::shared_ptr<Connection> connection)
    : m_connection(std::move(connection)) {}

UnitManager::~UnitManager() {
  if (m_snapshot) m_snapshot->open = false;
}

DWORD UnitManager::EnsureSnapshot() {
  // A snapshot that failed stays failed for this manager: the console lists
  // twice in a refresh, and a computer that did not answer the first time
  // would only make it wait as long again.
  if (m_snapshot || m_snapshotError != ERROR_SUCCESS) return m_snapshotError;
  auto lease = m_connection->Use();
  m_snapshotError = lease.error();
  if (m_snapshotError == ERROR_SUCCESS)
    m_snapshotError = TakeSnapshot(lease, m_connection->options(), m_snapshot);
  return m_snapshotError;
}

DWORD UnitManager::Enumerate(DWORD typeMask, DWORD stateMask,
                             std::vector<backend::ServiceEntry>& entries) {
  entries.clear();
  if ((typeMask & (codes::kOwnProcess | codes::kShareProcess)) == 0) return ERROR_SUCCESS;
  if (DWORD e = EnsureSnapshot(); e != ERROR_SUCCESS) return e;
  for (const auto& [name, record] : m_snapshot->records) {
    const UnitProperties& p = record.properties;
    backend::ServiceEntry entry;
    entry.status = StatusOf(p, TypeOf(name));
    if ((entry.status.serviceType & typeMask) == 0) continue;
    if (!codes::StateMatches(entry.status.currentState, stateMask)) continue;
    entry.name = name;
    entry.displayName = p.description.empty() ? name : p.description;
    entries.push_back(std::move(entry));
  }
  return ERROR_SUCCESS;
}

DWORD UnitManager::Names(std::set<std::string>& names) {
  names.clear();
  if (DWORD e = EnsureSnapshot(); e != ERROR_SUCCESS) return e;
  for (const auto& [name, record] : m_snapshot->records) names.insert(name);
  return ERROR_SUCCESS;
}

DWORD UnitManager::OpenService(const std::string& name, DWORD /*access*/,
                               std::unique_ptr<backend::Service>& service) {
  // Every access is granted here: systemd and polkit judge each request
  // when it is made.
  service.reset();
  if (!IsValidServiceName(name)) return ERROR_INVALID_NAME;
  if (m_snapshot) {
    auto found = m_snapshot->records.find(name);
    if (found != m_snapshot->records.end()) {
      const Snapshot::Record& record = found->second;
      service = std::make_unique<UnitService>(m_connection, record.unit, record.path, TypeOf(name),
                                              m_snapshot, &record.properties);
      return ERROR_SUCCESS;
    }
  }
  // Not listed: a unit that came since, or another name of one (an alias);
  // systemd knows.
  std::string unit = name + std::string(kServiceSuffix);
  auto lease = m_connection->Use();
  if (lease.error() != ERROR_SUCCESS) return lease.error();
  Message reply;
  DWORD e = lease.bus().Call(kManagerPath, kManagerInterface, "LoadUnit", reply, "s", unit.c_str());
  if (e == ERROR_INVALID_PARAMETER) return ERROR_INVALID_NAME;
  if (e != ERROR_SUCCESS) return e;
  const char* path = nullptr;
  if (sd_bus_message_read(reply.get(), "o", &path) < 0 || path == nullptr)
    return ERROR_SERVICE_DOES_NOT_EXIST;
  UnitProperties p;
  e = ReadProperties(lease.bus(), path, kUnitInterface, p);
  if (e != ERROR_SUCCESS) return e;
  service = std::make_unique<UnitService>(m_connection, unit, path, TypeOf(name), nullptr, nullptr);
  return ERROR_SUCCESS;
}

}  // namespace tolvane::linux_be::systemd

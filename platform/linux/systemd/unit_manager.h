// SPDX-License-Identifier: GPL-3.0-or-later
// One computer's service units over its kept connection, as a service
// manager. The enumeration takes one snapshot of every service unit, which
// answers the manager's listings, names and the services it opens (their
// configuration included) for as long as the manager lives. The services
// share the connection and outlive the manager; then they ask systemd.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/linux/systemd/connection.h"
#include "platform/linux/systemd/snapshot.h"

namespace tolvane::linux_be::systemd {

class UnitManager : public backend::ServiceManager {
 public:
  explicit UnitManager(std::shared_ptr<Connection> connection);
  ~UnitManager() override;

  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override;
  DWORD OpenService(const std::string& name, DWORD access,
                    std::unique_ptr<backend::Service>& service) override;

  // The names of the installed or loaded service units, as Enumerate names
  // them.
  DWORD Names(std::set<std::string>& names);

 private:
  // Takes the snapshot when none was taken yet.
  DWORD EnsureSnapshot();

  std::shared_ptr<Connection> m_connection;
  std::shared_ptr<Snapshot> m_snapshot;
  DWORD m_snapshotError = ERROR_SUCCESS;
};

}  // namespace tolvane::linux_be::systemd

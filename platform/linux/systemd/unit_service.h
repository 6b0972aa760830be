// SPDX-License-Identifier: GPL-3.0-or-later
// One service unit as an opened service: its status and its controls always
// ask systemd; its configuration comes from the snapshot of the manager it
// was opened from while that manager is open.
#pragma once

#include <memory>
#include <string>

#include "platform/backend/backend.h"
#include "platform/linux/systemd/connection.h"
#include "platform/linux/systemd/snapshot.h"

namespace tolvane::linux_be::systemd {

class UnitService : public backend::Service {
 public:
  // snapshot and known: what the manager's snapshot knows of the unit, or
  // nothing when it was opened without one.
  UnitService(std::shared_ptr<Connection> connection, std::string unit, std::string path,
              DWORD type, std::shared_ptr<const Snapshot> snapshot, const UnitProperties* known);

  DWORD QueryStatus(backend::ServiceStatus& status) override;
  DWORD QueryConfig(backend::ServiceConfig& config) override;
  DWORD Start() override;
  DWORD Control(DWORD control, backend::ServiceStatus& status) override;

 private:
  std::shared_ptr<Connection> m_connection;
  std::string m_unit;
  std::string m_path;
  DWORD m_type;
  std::shared_ptr<const Snapshot> m_snapshot;
  const UnitProperties* m_known;
};

}  // namespace tolvane::linux_be::systemd

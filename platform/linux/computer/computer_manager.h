// SPDX-License-Identifier: GPL-3.0-or-later
// One computer's services and drivers as one service database: the names of
// both in one namespace, a module that shares a service's name listed as
// "<name>.ko".
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/systemd/unit_manager.h"

namespace tolvane::linux_be::computer {

class ComputerManager : public backend::ServiceManager {
 public:
  // computer: its name (empty: this one); units: null when systemd could not
  // be reached (unitsError says why); drivers: null when there are none to
  // list.
  ComputerManager(std::string computer, std::unique_ptr<systemd::UnitManager> units,
                  DWORD unitsError, std::shared_ptr<kmod::Drivers> drivers);

  // What could be listed of the sides asked for, and the error of a side
  // that could not be.
  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override;
  DWORD OpenService(const std::string& name, DWORD access,
                    std::unique_ptr<backend::Service>& service) override;

 private:
  // The units' side, without names that are no unit's.
  DWORD ListUnits(DWORD typeMask, DWORD stateMask, std::vector<backend::ServiceEntry>& entries);
  const std::set<std::string>& UnitNames();
  const std::set<std::string>& ModuleNames();

  std::string m_computer;
  std::unique_ptr<systemd::UnitManager> m_units;
  DWORD m_unitsError;
  std::shared_ptr<kmod::Drivers> m_drivers;
  std::optional<std::set<std::string>> m_unitNames;
  std::optional<std::set<std::string>> m_moduleNames;
};

}  // namespace tolvane::linux_be::computer

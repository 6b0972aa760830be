// SPDX-License-Identifier: GPL-3.0-or-later
// One computer's services and drivers listed and opened by one name each.

#include "platform/linux/computer/computer_manager.h"

#include <algorithm>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "platform/base/service_codes.h"
#include "platform/base/trace.h"
#include "platform/linux/systemd/unit_names.h"

namespace tolvane::linux_be::computer {
namespace {

constexpr DWORD kServiceTypes = codes::kOwnProcess | codes::kShareProcess;
constexpr DWORD kDriverTypes = codes::kKernelDriver | codes::kFileSystemDriver;
constexpr std::string_view kModuleSuffix = ".ko";

}  // namespace

ComputerManager::ComputerManager(std::string computer, std::unique_ptr<systemd::UnitManager> units,
                                 DWORD unitsError, std::shared_ptr<kmod::Drivers> drivers)
    : m_computer(std::move(computer)),
      m_units(std::move(units)),
      m_unitsError(unitsError),
      m_drivers(std::move(drivers)) {}

DWORD ComputerManager::Enumerate(DWORD typeMask, DWORD stateMask,
                                 std::vector<backend::ServiceEntry>& entries) {
  entries.clear();
  const bool services = (typeMask & kServiceTypes) != 0;
  const bool drivers = (typeMask & kDriverTypes) != 0 && m_drivers;
  if (services && !m_units && !drivers) return m_unitsError;
  // Asked for both (as a refresh sizes its buffer), the two sides are read
  // at once: the driver listing of another computer rides on its own ssh
  // session while the bus answers, and a side that fails takes nothing of
  // the other with it. The call then gives what could be listed, and the
  // error of the side that could not.
  std::vector<backend::ServiceEntry> modules;
  DWORD driversError = ERROR_SUCCESS;
  std::thread reader;
  if (drivers && services && m_units) {
    try {
      reader =
          std::thread([&] { driversError = m_drivers->Enumerate(typeMask, stateMask, modules); });
    } catch (const std::system_error&) {
    }
  }
  DWORD unitsError = ERROR_SUCCESS;
  if (services) unitsError = m_units ? ListUnits(typeMask, stateMask, entries) : m_unitsError;
  if (reader.joinable())
    reader.join();
  else if (drivers)
    driversError = m_drivers->Enumerate(typeMask, stateMask, modules);
  if (driversError == ERROR_SUCCESS) {
    const std::set<std::string>& units = UnitNames();
    for (auto& m : modules) {
      if (units.count(m.name) != 0) m.name += kModuleSuffix;
      entries.push_back(std::move(m));
    }
  }
  return unitsError != ERROR_SUCCESS ? unitsError : driversError;
}

DWORD ComputerManager::ListUnits(DWORD typeMask, DWORD stateMask,
                                 std::vector<backend::ServiceEntry>& entries) {
  DWORD e = m_units->Enumerate(typeMask, stateMask, entries);
  // A name systemd would refuse to be asked about is no unit's: a peer that
  // answers for systemd made it up. Listed, it could not be opened, and a
  // refresh stops at the first row it cannot open.
  auto odd = std::remove_if(entries.begin(), entries.end(), [&](const backend::ServiceEntry& u) {
    if (systemd::IsValidServiceName(u.name)) return false;
    if (trace::Enabled(trace::Backend::Systemd))
      trace::Call(trace::Backend::Systemd, "list units", m_computer, {}, 0,
                  "(left out: a name no unit has, " + std::to_string(u.name.size()) + " bytes)");
    return true;
  });
  entries.erase(odd, entries.end());
  return e;
}

DWORD ComputerManager::OpenService(const std::string& name, DWORD access,
                                   std::unique_ptr<backend::Service>& service) {
  service.reset();
  const std::set<std::string>& units = UnitNames();
  if (m_units && units.count(name) != 0) return m_units->OpenService(name, access, service);
  if (m_drivers) {
    const std::set<std::string>& modules = ModuleNames();
    std::string stem = name;
    if (stem.size() > kModuleSuffix.size() && stem.ends_with(kModuleSuffix))
      stem.resize(stem.size() - kModuleSuffix.size());
    if (modules.count(stem) != 0) return m_drivers->OpenService(stem, service);
  }
  // Not listed a moment ago: a unit that came since, or another name of
  // one (an alias); systemd knows.
  if (m_units) return m_units->OpenService(name, access, service);
  return m_drivers ? ERROR_SERVICE_DOES_NOT_EXIST : m_unitsError;
}

const std::set<std::string>& ComputerManager::UnitNames() {
  if (!m_unitNames) {
    m_unitNames.emplace();
    if (m_units) m_units->Names(*m_unitNames);
  }
  return *m_unitNames;
}

const std::set<std::string>& ComputerManager::ModuleNames() {
  if (!m_moduleNames) m_moduleNames = m_drivers->Names();
  return *m_moduleNames;
}

}  // namespace tolvane::linux_be::computer

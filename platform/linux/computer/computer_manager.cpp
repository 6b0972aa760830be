// One computer's services and drivers listed and opened by one name each.

#include "platform/linux/computer/computer_manager.h"

#include <string_view>
#include <utility>

#include "platform/base/service_codes.h"

namespace tolvane::linux_be::computer {
namespace {

constexpr DWORD kServiceTypes = codes::kOwnProcess | codes::kShareProcess;
constexpr DWORD kDriverTypes = codes::kKernelDriver | codes::kFileSystemDriver;
constexpr std::string_view kModuleSuffix = ".ko";

}  // namespace

ComputerManager::ComputerManager(std::unique_ptr<systemd::UnitManager> units, DWORD unitsError,
                                 std::shared_ptr<kmod::Drivers> drivers)
    : m_units(std::move(units)), m_unitsError(unitsError), m_drivers(std::move(drivers)) {}

DWORD ComputerManager::Enumerate(DWORD typeMask, DWORD stateMask,
                                 std::vector<backend::ServiceEntry>& entries) {
  entries.clear();
  const bool services = (typeMask & kServiceTypes) != 0;
  const bool drivers = (typeMask & kDriverTypes) != 0 && m_drivers;
  if (services && !m_units && !drivers) return m_unitsError;
  if (services && m_units) {
    DWORD e = m_units->Enumerate(typeMask, stateMask, entries);
    if (e != ERROR_SUCCESS) return e;
  }
  if (drivers) {
    std::vector<backend::ServiceEntry> modules;
    DWORD e = m_drivers->Enumerate(typeMask, stateMask, modules);
    if (e != ERROR_SUCCESS) return e;
    const std::set<std::string>& units = UnitNames();
    for (auto& m : modules) {
      if (units.count(m.name) != 0) m.name += kModuleSuffix;
      entries.push_back(std::move(m));
    }
  }
  return ERROR_SUCCESS;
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

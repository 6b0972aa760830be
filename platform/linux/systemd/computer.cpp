/*
 * Joins a computer's systemd units and kernel modules into one service database. OpenManager
 * checks the request, finds or makes the computer's entry in m_connections, tries the bus once and
 * hands out a ComputerManager with the sources that could be had. That manager merges both
 * listings and settles which source an opened name belongs to. Callers and the janitor thread
 * share the map under m_mutex; a manager's name sets are filled without a lock, so calls on one
 * manager must not overlap.
 */
#include "platform/linux/systemd/computer.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "platform/base/service_codes.h"
#include "platform/base/text.h"
#include "platform/linux/systemd/bus.h"

namespace tolvane::linux_be::systemd {
namespace {

constexpr DWORD kServiceTypes = codes::kOwnProcess | codes::kShareProcess;
constexpr DWORD kDriverTypes = codes::kKernelDriver | codes::kFileSystemDriver;
constexpr std::string_view kModuleSuffix = ".ko";

class ComputerManager : public backend::ServiceManager {
 public:
  ComputerManager(std::unique_ptr<UnitManager> units, DWORD unitsError,
                  std::shared_ptr<kmod::Drivers> drivers)
      : m_units(std::move(units)), m_unitsError(unitsError), m_drivers(std::move(drivers)) {}

  DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                  std::vector<backend::ServiceEntry>& entries) override {
    entries.clear();
    const bool services = (typeMask & kServiceTypes) != 0;
    const bool drivers = (typeMask & kDriverTypes) != 0 && m_drivers;
    // Missing units are an error only when no drivers can be listed instead: asked for both types
    // where systemd is absent, the result is the modules alone and ERROR_SUCCESS.
    if (services && !m_units && !drivers) return m_unitsError;
    if (services && m_units) {
      DWORD e = m_units->Enumerate(typeMask, stateMask, entries);
      if (e != ERROR_SUCCESS) return e;
    }
    if (drivers) {
      std::vector<backend::ServiceEntry> modules;
      DWORD e = m_drivers->Enumerate(typeMask, stateMask, modules);
      if (e != ERROR_SUCCESS) return e;
      // With a unit and a module both called zram, the module is listed as zram.ko, which
      // OpenService cuts back to zram to open the module. The units are asked for even when only
      // drivers are wanted, so that a module has the same name in either listing.
      const std::set<std::string>& units = UnitNames();
      for (auto& m : modules) {
        if (units.count(m.name) != 0) m.name += kModuleSuffix;
        entries.push_back(std::move(m));
      }
    }
    return ERROR_SUCCESS;
  }

  DWORD OpenService(const std::string& name, DWORD access,
                    std::unique_ptr<backend::Service>& service) override {
    service.reset();
    const std::set<std::string>& units = UnitNames();
    if (m_units && units.count(name) != 0) return m_units->OpenService(name, access, service);
    if (m_drivers) {
      const std::set<std::string>& modules = ModuleNames();
      std::string stem = name;
      // The size test keeps a bare ".ko" from being cut to an empty name; loop.ko, seven
      // characters, becomes loop.
      if (stem.size() > kModuleSuffix.size() && stem.ends_with(kModuleSuffix))
        stem.resize(stem.size() - kModuleSuffix.size());
      if (modules.count(stem) != 0) return m_drivers->OpenService(stem, service);
    }
    // Not listed a moment ago: a unit that came since, or another name of
    // one (an alias); systemd knows.
    if (m_units) return m_units->OpenService(name, access, service);
    return m_drivers ? ERROR_SERVICE_DOES_NOT_EXIST : m_unitsError;
  }

 private:
  // Filled on the first call and kept as long as the manager, so units added later are not in it;
  // OpenService's last try covers those.
  const std::set<std::string>& UnitNames() {
    if (!m_unitNames) {
      m_unitNames.emplace();
      if (m_units) m_units->Names(*m_unitNames);
    }
    return *m_unitNames;
  }

  // Needs m_drivers, which OpenService checks first. A name found among the units returns before
  // this, so no modules are read for it.
  const std::set<std::string>& ModuleNames() {
    if (!m_moduleNames) m_moduleNames = m_drivers->Names();
    return *m_moduleNames;
  }

  std::unique_ptr<UnitManager> m_units;
  // Tells why m_units is null; ERROR_SUCCESS when it is not.
  DWORD m_unitsError;
  std::shared_ptr<kmod::Drivers> m_drivers;
  std::optional<std::set<std::string>> m_unitNames;
  std::optional<std::set<std::string>> m_moduleNames;
};

// Every computer's connection is kept here, so that a second refresh, a
// control and Service Info reuse it; a janitor closes those left unused.
class ComputerBackend : public backend::ServiceBackend {
 public:
  ComputerBackend(Options services, kmod::Options drivers, ssh::Client ssh)
      : m_services(std::move(services)), m_drivers(std::move(drivers)), m_ssh(std::move(ssh)) {
    m_janitor = std::thread([this] { Janitor(); });
  }
  ~ComputerBackend() override {
    {
      // Set under the mutex, else the janitor could test m_stop, miss the notify and sleep a whole
      // period more. The join below must come before the members it uses go.
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    m_wake.notify_all();
    m_janitor.join();
  }

  DWORD OpenManager(const std::string& machine, const std::string& database, DWORD /*access*/,
                    std::unique_ptr<backend::ServiceManager>& manager) override {
    // Every access is granted: listing is open to every user, and systemd and
    // the kernel judge each request to change something when it is made.
    manager.reset();
    if (!text::EqualsIgnoringCase(database, "ServicesActive")) return ERROR_DATABASE_DOES_NOT_EXIST;
    const bool local = ssh::IsLocalMachine(machine);
    std::optional<ssh::HostName> remote;
    if (!local) {
      remote = ssh::HostName::Of(machine);
      if (!remote) return ERROR_INVALID_COMPUTERNAME;
    }
    std::shared_ptr<Connection> connection = ConnectionOf(remote);
    // The lease ends with this statement, which frees the connection's lock; only the error is
    // kept.
    DWORD e = connection->Use().error();
    std::unique_ptr<UnitManager> units;
    if (e == ERROR_SUCCESS) units = std::make_unique<UnitManager>(connection);
    std::shared_ptr<kmod::Drivers> drivers;
    // Without systemd (a container, say) the local drivers still list.
    if (local) {
      drivers = kmod::OpenDrivers(m_drivers);
    } else if (e == ERROR_SUCCESS) {
      // Read over the connection the bus came by, when first asked for.
      drivers = kmod::OpenRemoteDrivers(*remote, {}, m_ssh);
    }
    // Only this computer goes on without a bus; e then travels into the manager as its
    // m_unitsError.
    if (e != ERROR_SUCCESS && !local) return e;
    manager = std::make_unique<ComputerManager>(std::move(units), e, std::move(drivers));
    return ERROR_SUCCESS;
  }

 private:
  std::shared_ptr<Connection> ConnectionOf(const std::optional<ssh::HostName>& remote) {
    // Lower case lets Box and box share one connection; the empty key is this computer.
    const std::string key = remote ? text::ToLower(remote->str()) : std::string();
    std::lock_guard lock(m_mutex);
    auto& connection = m_connections[key];
    if (!connection) connection = std::make_shared<Connection>(remote, m_services, m_ssh);
    return connection;
  }

  void Janitor() {
    // A quarter of the idle time, but at least 10 ms so that a tiny timeout does not make the loop
    // spin: 8 s gives 2 s, 20 ms gives 10 ms, not 5.
    auto period = std::max<std::chrono::milliseconds>(m_services.idleTimeout / 4,
                                                      std::chrono::milliseconds(10));
    std::unique_lock lock(m_mutex);
    while (!m_wake.wait_for(lock, period, [this] { return m_stop; })) {
      auto now = std::chrono::steady_clock::now();
      for (auto& [machine, connection] : m_connections) connection->CloseIfIdle(now);
    }
  }

  Options m_services;
  kmod::Options m_drivers;
  ssh::Client m_ssh;
  std::mutex m_mutex;
  std::condition_variable m_wake;
  bool m_stop = false;
  std::map<std::string, std::shared_ptr<Connection>> m_connections;
  std::thread m_janitor;
};

}  // namespace

std::shared_ptr<backend::ServiceBackend> MakeServiceBackend(const Options& services,
                                                            const kmod::Options& drivers,
                                                            const ssh::Client& ssh) {
  return std::make_shared<ComputerBackend>(services, drivers, ssh);
}

}  // namespace tolvane::linux_be::systemd

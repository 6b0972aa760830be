// SPDX-License-Identifier: GPL-3.0-or-later
// The service back end of the Linux computers: a computer's database opened
// over its kept connection, with this computer's drivers or another's.

#include <memory>
#include <optional>
#include <utility>

#include "platform/base/text.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/computer/computer_manager.h"
#include "platform/linux/computer/connection_table.h"

namespace tolvane::linux_be::computer {
namespace {

class ComputerBackend : public backend::ServiceBackend {
 public:
  ComputerBackend(systemd::Options services, kmod::Options drivers, ssh::Client ssh,
                  WindowsComputers windows)
      : m_drivers(std::move(drivers)),
        m_ssh(ssh),
        m_windows(std::move(windows)),
        m_connections(std::move(services), ssh) {}

  DWORD OpenManager(const std::string& machine, const std::string& database, DWORD access,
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
      // Its services and its drivers alike: neither systemd nor kmod is
      // there to ask.
      if (IsWindows(*remote))
        return m_windows.services->OpenManager(machine, database, access, manager);
    }
    std::shared_ptr<systemd::Connection> connection = m_connections.Of(remote);
    DWORD e = connection->Use().error();
    std::unique_ptr<systemd::UnitManager> units;
    if (e == ERROR_SUCCESS) units = std::make_unique<systemd::UnitManager>(connection);
    std::shared_ptr<kmod::Drivers> drivers;
    // Without systemd (a container, say) the local drivers still list.
    if (local) {
      drivers = kmod::OpenDrivers(m_drivers);
    } else if (e == ERROR_SUCCESS) {
      // Read over the connection the bus came by, when first asked for.
      drivers = kmod::OpenRemoteDrivers(*remote, {}, m_ssh);
    }
    if (e != ERROR_SUCCESS && !local) return e;
    manager = std::make_unique<ComputerManager>(local ? std::string() : remote->str(),
                                                std::move(units), e, std::move(drivers));
    return ERROR_SUCCESS;
  }

 private:
  bool IsWindows(const ssh::HostName& machine) const {
    return m_windows.directory && m_windows.services &&
           m_windows.directory->ReachOf(machine) == ssh::Reach::Svcctl;
  }

  kmod::Options m_drivers;
  ssh::Client m_ssh;
  WindowsComputers m_windows;
  ConnectionTable m_connections;
};

}  // namespace

std::shared_ptr<backend::ServiceBackend> MakeServiceBackend(const systemd::Options& services,
                                                            const kmod::Options& drivers,
                                                            const ssh::Client& ssh,
                                                            WindowsComputers windows) {
  return std::make_shared<ComputerBackend>(services, drivers, ssh, std::move(windows));
}

}  // namespace tolvane::linux_be::computer

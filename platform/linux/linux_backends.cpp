// SPDX-License-Identifier: GPL-3.0-or-later
// The real Linux back ends made together, with the directory of computers
// and the ssh they share.

#include "platform/linux/linux_backends.h"

#include <cstdlib>
#include <memory>

#include "platform/linux/browser/network_browser.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/journal/journal_sink.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/ssh/client.h"
#include "platform/linux/ssh/directory.h"
#include "platform/linux/svcctl/credentials.h"
#include "platform/linux/svcctl/svcctl_services.h"
#include "platform/linux/xdg/xdg.h"

namespace tolvane::linux_be {
namespace {

const char* Setting(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

}  // namespace

backend::Backends MakeBackends(const Places& places) {
  systemd::Options services;
  // A private bus in place of the local system bus, for tests.
  if (const char* address = Setting("TOLVANE_SYSTEM_BUS_ADDRESS"))
    services.localBusAddress = address;
  kmod::Options drivers;
  // Another modules folder in place of the running kernel's.
  if (const char* dir = Setting("TOLVANE_KMOD_DIR")) drivers.modulesDir = dir;

  // What the browser lists is how the services and drivers of each computer
  // are reached.
  auto directory = std::make_shared<ssh::Directory>();
  const ssh::Client ssh(ssh::Options{}, directory);

  // What fails to reach or control a computer is silent in the console;
  // the user's journal keeps why.
  journal::Install();

  // Windows computers: logged on as the desktop keeps the user's logins, at
  // the address the browser found, with the system's smb.conf.
  svcctl::Options windows;
  windows.credentials = svcctl::DesktopCredentials();
  windows.addressOf = [directory](const std::string& name) {
    auto host = ssh::HostName::Of(name);
    return host ? directory->DestinationOf(*host).str() : name;
  };

  browser::Options browse;
  browse.windows.credentials = windows.credentials;
  browse.windows.queries.program = places.smbQuery;

  backend::Backends b;
  b.services = computer::MakeServiceBackend(services, drivers, ssh,
                                            {directory, svcctl::MakeServiceBackend(windows)});
  b.browser = browser::MakeBrowserBackend(directory, browse);
  b.shell = xdg::MakeShellBackend();
  b.registry = xdg::MakeRegistryBackend();
  return b;
}

}  // namespace tolvane::linux_be

// SPDX-License-Identifier: GPL-3.0-or-later
// Drivers of a computer = kernel modules: the loaded ones, the ones built
// into the kernel, and the ones of the modules folder that could be loaded.
// The local computer's are read from its files through libkmod; another
// computer's over its shared ssh connection by one fixed, read-only command
// whose output is parsed by the same code.
#pragma once

#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/linux/ssh/client.h"

namespace tolvane::linux_be::kmod {

// Loading and unloading, kept apart so that a test can stand in for the
// kernel.
class ModuleControl {
 public:
  virtual ~ModuleControl() = default;
  // Whether this process may load and unload modules at all.
  virtual bool Permitted() = 0;
  // Loads the module and what it depends on: 0, kBlacklisted, or a negative
  // errno.
  virtual int Insert(const std::string& name) = 0;
  // 0 or a negative errno.
  virtual int Remove(const std::string& name) = 0;
  static constexpr int kBlacklisted = 1;
};

struct Options {
  // The modules folder (what libkmod calls dirname); empty: the running
  // kernel's, /lib/modules/<release>.
  std::string modulesDir;
  // modprobe configuration; empty: the system's folders.
  std::vector<std::string> configPaths;
  // The kernel's list of loaded modules.
  std::string procModules = "/proc/modules";
  // How long one listing may spend reading module descriptions; those not
  // read by then are shown by name (and read by the next listing).
  std::chrono::milliseconds describeBudget{1000};
  // null: libkmod into the running kernel.
  std::shared_ptr<ModuleControl> control;
};

class Drivers {
 public:
  virtual ~Drivers() = default;
  // Drivers whose type (1 kernel driver, 2 file-system driver) has a bit of
  // typeMask and whose state matches stateMask, by name.
  virtual DWORD Enumerate(DWORD typeMask, DWORD stateMask,
                          std::vector<backend::ServiceEntry>& entries) = 0;
  // The names of all drivers, without reading anything of the modules.
  virtual std::set<std::string> Names() = 0;
  // ERROR_SERVICE_DOES_NOT_EXIST for a name that is no module.
  virtual DWORD OpenService(const std::string& name,
                            std::unique_ptr<backend::Service>& service) = 0;
};

// Never fails: a missing modules folder lists only what is loaded.
std::shared_ptr<Drivers> OpenDrivers(const Options& options);

struct RemoteOptions {
  // How long the listing command may run, connecting aside.
  std::chrono::milliseconds listTimeout{15000};
  // How long it may send nothing. Its output comes in a steady stream (the
  // longest pause measured was half a second, with cold caches), so a
  // computer silent for longer has stalled; this bounds what a stalled
  // driver listing costs a services refresh, which asks for the drivers'
  // size too.
  std::chrono::milliseconds silence{3000};
};

// The drivers of another computer, reached through ssh, read when first
// asked for. Listing fails with RPC_S_SERVER_UNAVAILABLE when the computer
// cannot be reached or does not answer the command in time, and with
// ERROR_INVALID_DATA when what it answers is no listing (cut short, not the
// command's, or past a bound of listing.h).
std::shared_ptr<Drivers> OpenRemoteDrivers(const ssh::HostName& machine,
                                           const RemoteOptions& options, const ssh::Client& ssh);

}  // namespace tolvane::linux_be::kmod

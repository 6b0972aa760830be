// SPDX-License-Identifier: GPL-3.0-or-later
// The module files the drivers are read from: modules.dep, modules.builtin,
// modules.builtin.modinfo, the kernel's list of loaded modules and a modprobe
// configuration, then every listing and every driver's status and
// configuration. Nothing is ever loaded or unloaded.

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/fuzz_files.h"
#include "fuzz/no_module_control.h"
#include "platform/linux/kmod/descriptions.h"
#include "platform/linux/kmod/drivers.h"

namespace {

namespace kmod = tolvane::linux_be::kmod;

// The module files named in modules.dep are read for their descriptions;
// they stay inside the folder, so that the fuzzer never reads the machine's
// own files (a device or a pipe among them would only block).
std::string InsideTheFolder(const std::string& dep) {
  std::istringstream in(dep);
  std::string kept;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.front() == '/') continue;
    if (line.find("..") != std::string::npos) continue;
    kept += line + "\n";
  }
  return kept;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> parts = tolvane::fuzz::Parts(data, size, 5);
  const std::string& dir = tolvane::fuzz::Folder();
  tolvane::fuzz::WriteFile(dir + "/modules.dep", InsideTheFolder(parts[0]));
  tolvane::fuzz::WriteFile(dir + "/modules.builtin", parts[1]);
  tolvane::fuzz::WriteFile(dir + "/modules.builtin.modinfo", parts[2]);
  tolvane::fuzz::WriteFile(dir + "/proc-modules", parts[3]);
  tolvane::fuzz::WriteFile(dir + "/modprobe.conf", parts[4]);

  kmod::ForgetDescriptions();
  kmod::Options options;
  options.modulesDir = dir;
  options.configPaths = {dir + "/modprobe.conf"};
  options.procModules = dir + "/proc-modules";
  options.describeBudget = std::chrono::milliseconds(200);
  options.control = std::make_shared<tolvane::fuzz::NoModuleControl>();
  std::shared_ptr<kmod::Drivers> drivers = kmod::OpenDrivers(options);
  FUZZ_CHECK(drivers != nullptr);

  for (DWORD type : {1u, 2u, 3u}) {
    for (DWORD state : {1u, 2u, 3u}) {
      std::vector<tolvane::backend::ServiceEntry> entries;
      drivers->Enumerate(type, state, entries);
      for (const auto& entry : entries) FUZZ_CHECK(!entry.displayName.empty());
    }
  }
  for (const std::string& name : drivers->Names()) {
    std::unique_ptr<tolvane::backend::Service> service;
    if (drivers->OpenService(name, service) != 0) continue;
    FUZZ_CHECK(service != nullptr);
    tolvane::backend::ServiceStatus status;
    service->QueryStatus(status);
    tolvane::backend::ServiceConfig config;
    service->QueryConfig(config);
  }
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Run inside a container by the real-systemd tests, as a user who is not
// root: starts, pauses or stops a unit through the services back end on the
// container's own system bus and prints the result code.
#include <cstdio>
#include <cstring>

#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"

int main(int argc, char** argv) {
  using namespace tolvane;
  if (argc != 3) return 2;
  linux_be::kmod::Options drivers;
  drivers.modulesDir = "/nonexistent";
  drivers.procModules = "/nonexistent";
  auto backend =
      linux_be::computer::MakeServiceBackend({}, drivers, linux_be::ssh::Client({}, nullptr));
  std::unique_ptr<backend::ServiceManager> manager;
  DWORD e = backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, manager);
  std::unique_ptr<backend::Service> service;
  if (e == 0) e = manager->OpenService(argv[1], codes::kServiceAllAccess, service);
  if (e == 0) {
    backend::ServiceStatus status;
    if (std::strcmp(argv[2], "start") == 0)
      e = service->Start();
    else
      e = service->Control(std::strcmp(argv[2], "pause") == 0 ? 2 : 1, status);
  }
  std::printf("%u\n", static_cast<unsigned>(e));
  return 0;
}

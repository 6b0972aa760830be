// What a refresh of another computer costs with ssh's connection sharing
// against ssh connecting anew each time (as every refresh did before): sshd
// on the loopback address of a network namespace of its own, a stand-in for
// systemd behind systemd-stdio-bridge there, and the real ssh client. Prints
// medians and ratios. Needs root (namespaces, mounts); says so otherwise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include "bench/timing.h"
#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/ssh/ssh.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/netns.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/sshd.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;

using bench::Median;
using bench::Time;

bool Refresh() {
  linux_be::systemd::Options services;
  auto backend =
      linux_be::computer::MakeServiceBackend(services, {}, linux_be::ssh::Client({}, nullptr));
  std::unique_ptr<backend::ServiceManager> manager;
  if (backend->OpenManager("127.0.0.1", "ServicesActive", codes::kManagerAllAccess, manager) != 0)
    return false;
  std::vector<backend::ServiceEntry> entries;
  return manager->Enumerate(codes::kTypeWin32, codes::kStateAll, entries) == 0 &&
         entries.size() == 50;
}

bool ListDrivers() {
  std::vector<backend::ServiceEntry> entries;
  const auto loopback = *linux_be::ssh::HostName::Of("127.0.0.1");
  return linux_be::kmod::OpenRemoteDrivers(loopback, {}, linux_be::ssh::Client({}, nullptr))
             ->Enumerate(codes::kTypeDriver, codes::kStateAll, entries) == 0;
}

}  // namespace

int main() {
  if (::geteuid() != 0) {
    std::printf("ssh_bench: needs root for a network namespace with sshd; skipped\n");
    return 0;
  }
  testing::TempDir dir;
  const std::string d = dir.path();
  ::chmod(d.c_str(), 0755);
  pid_t holder = testing::NamespaceHolder();
  if (holder < 0 || testing::RunIn(holder, {"ip", "link", "set", "lo", "up"}, "/dev/null") != 0) {
    std::printf("ssh_bench: no network namespace may be made here; skipped\n");
    return 0;
  }
  if (!testing::MakeKey(d, "id") || !testing::MakeKey(d, "host")) return 1;
  testing::WriteFile(d + "/authorized_keys", testing::ReadText(d + "/id.pub"));
  testing::WriteFile(d + "/known_hosts", "127.0.0.1 " + testing::ReadText(d + "/host.pub"));
  testing::WriteFile(d + "/ssh_config", "");
  testing::WriteSshWrapper(d + "/bin/ssh", holder, d + "/ssh_config", d + "/id",
                           d + "/known_hosts");
  for (const char* sub : {"/run/dbus", "/run/sshd", "/home"}) fs::create_directories(d + sub);
  testing::PrivateBus bus(d + "/bus");
  testing::FakeSystemd fake(bus.address());
  if (!fake.ok()) return 1;
  std::map<std::string, testing::FakeUnit> units;
  for (int i = 0; i < 50; ++i)
    units["unit" + std::to_string(i) + ".service"].description = "A unit";
  fake.SetUnits(units);
  fs::create_symlink(d + "/bus/bus", d + "/run/dbus/system_bus_socket");
  testing::Sshd sshd;
  sshd.config = d + "/sshd.conf";
  sshd.hostKey = d + "/host";
  sshd.listen = {"127.0.0.1"};
  sshd.authorizedKeys = d + "/authorized_keys";
  // An empty home for the login: what this machine's own shell start-up
  // files do is no part of the measurement.
  sshd.mounts = {{d + "/run", "/run", "", ""}, {d + "/home", "/root", "", ""}};
  sshd.log = d + "/sshd.log";
  if (!sshd.Start(holder)) {
    std::printf("ssh_bench: sshd did not start: %s\n", testing::ReadText(sshd.log).c_str());
    return 1;
  }
  ::setenv("PATH", (d + "/bin:" + std::getenv("PATH")).c_str(), 1);
  fs::create_directories(d + "/rt");
  ::chmod((d + "/rt").c_str(), 0700);

  const int n = 15;
  // Without a runtime folder ssh connects anew each time.
  ::setenv("XDG_RUNTIME_DIR", (d + "/none").c_str(), 1);
  auto alone = Time(n, Refresh);
  auto aloneDrivers = Time(n, ListDrivers);
  ::setenv("XDG_RUNTIME_DIR", (d + "/rt").c_str(), 1);
  auto first = Time(1, Refresh);  // opens the shared connection
  auto shared = Time(n, Refresh);
  auto sharedDrivers = Time(n, ListDrivers);
  auto raw = Time(n, [] {
    return linux_be::ssh::Run(
               linux_be::ssh::CommandLine("ssh", "127.0.0.1", std::chrono::seconds(5), {"true"}),
               std::chrono::seconds(10))
               .status == 0;
  });

  std::printf("services refresh over ssh (50 units), median of %d, ms\n", n);
  std::printf("  connecting each time      %8.1f\n", Median(alone));
  std::printf("  first, opening the shared %8.1f\n", Median(first));
  std::printf("  later, on the shared one  %8.1f   ratio %.1fx\n", Median(shared),
              Median(alone) / std::max(Median(shared), 0.001));
  std::printf("drivers listing over ssh (this machine's modules), ms\n");
  std::printf("  connecting each time      %8.1f\n", Median(aloneDrivers));
  std::printf("  on the shared one         %8.1f   ratio %.1fx\n", Median(sharedDrivers),
              Median(aloneDrivers) / std::max(Median(sharedDrivers), 0.001));
  std::printf("one command (true) on the shared connection  %8.1f\n", Median(raw));

  linux_be::ssh::Run({d + "/bin/ssh", "-o", "ControlPath=" + d + "/rt/tolvane-ssh/%C", "-O", "exit",
                      "--", "127.0.0.1"},
                     std::chrono::seconds(5));
  sshd.Stop();
  testing::Kill(holder);
  return 0;
}

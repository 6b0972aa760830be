// What another computer's drivers cost the console, against the one fixed
// listing command alone, in the same run over the same link: sshd in a
// network namespace of its own, with a module tree of 4,000 modules laid
// over its /usr/lib for the running kernel's release and a stand-in for
// systemd behind its bus bridge, reached directly and through a relay that
// adds 50 ms to each round trip. The console's refreshes go through the
// service manager face. Prints medians and ratios. Needs root (namespaces,
// mounts); says so otherwise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

#include "platform/base/win32types.h"
#include "platform/chooser/chooser.h"
#include "platform/linux/kmod/descriptions.h"
#include "platform/linux/kmod/listing.h"
#include "platform/linux/ssh/ssh.h"
#include "tests/platform/linux_support/console_calls.h"
#include "tests/platform/linux_support/delay_relay.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/netns.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/sshd.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;
using Clock = std::chrono::steady_clock;

constexpr int kModules = 4000;
constexpr int kUnits = 50;
constexpr DWORD kServices = 0x30, kDrivers = 0x0B;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds of each of n runs of f, after before().
double MedianOf(int n, const std::function<bool()>& f, const std::function<void()>& before = {}) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    if (before) before();
    auto start = Clock::now();
    if (!f()) {
      std::fprintf(stderr, "remote_drivers_bench: a run failed\n");
      return -1;
    }
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return Median(ms);
}

// The listing command alone, as the console starts it, its output read to
// the end.
bool ListingAlone(const std::string& host) {
  linux_be::ssh::Limits limits;
  limits.timeout = std::chrono::seconds(60);
  limits.maxBytes = linux_be::kmod::kListingBytes;
  auto s = linux_be::ssh::Stream(linux_be::ssh::CommandLine("ssh", host, std::chrono::seconds(8),
                                                            {linux_be::kmod::kListingCommand}),
                                 limits, [](std::string_view) { return true; });
  return s.ending == linux_be::ssh::Ending::Exited && s.status == 0 && s.bytes > 0;
}

bool DriversRefresh(const std::string& host) {
  return testing::RefreshOf(host, kDrivers).names.size() == kModules;
}

bool ServicesRefresh(const std::string& host, bool sizeBoth) {
  return testing::RefreshOf(host, kServices, sizeBoth).names.size() == kUnits;
}

std::string Release() {
  struct utsname u {};
  ::uname(&u);
  return u.release;
}

}  // namespace

int main() {
  if (::geteuid() != 0) {
    std::printf("remote_drivers_bench: needs root for a network namespace with sshd; skipped\n");
    return 0;
  }
  testing::TempDir dir;
  const std::string d = dir.path();
  ::chmod(d.c_str(), 0755);
  pid_t holder = testing::NamespaceHolder();
  if (holder < 0 || testing::RunIn(holder, {"ip", "link", "set", "lo", "up"}, "/dev/null") != 0) {
    std::printf("remote_drivers_bench: no network namespace may be made here; skipped\n");
    return 0;
  }
  if (!testing::MakeKey(d, "id") || !testing::MakeKey(d, "host")) return 1;
  const std::string hostKey = testing::ReadText(d + "/host.pub");
  testing::WriteFile(d + "/authorized_keys", testing::ReadText(d + "/id.pub"));
  testing::WriteFile(d + "/known_hosts", "127.0.0.1 " + hostKey + "127.0.0.2 " + hostKey);
  testing::WriteFile(d + "/ssh_config", "");
  testing::WriteSshWrapper(d + "/bin/ssh", holder, d + "/ssh_config", d + "/id",
                           d + "/known_hosts");

  // The module tree: as many copies of one small module, each with its
  // description, and its index.
  const std::string modules = d + "/upper/modules/" + Release();
  fs::create_directories(modules + "/kernel/drivers/bench");
  std::string dep;
  for (int i = 0; i < kModules; ++i) {
    const std::string relative = "kernel/drivers/bench/m" + std::to_string(10000 + i) + ".ko";
    std::error_code e;
    fs::create_hard_link(BENCH_FAKE_MODULE, modules + "/" + relative, e);
    if (e) fs::copy_file(BENCH_FAKE_MODULE, modules + "/" + relative);
    dep += relative + ":\n";
  }
  testing::WriteFile(modules + "/modules.dep", dep);
  testing::WriteFile(modules + "/modules.builtin", "");
  testing::WriteFile(modules + "/modules.builtin.modinfo", "");
  fs::create_directories(d + "/work");

  for (const char* sub : {"/run/dbus", "/run/sshd", "/home"}) fs::create_directories(d + sub);
  testing::PrivateBus bus(d + "/bus");
  testing::FakeSystemd fake(bus.address());
  if (!fake.ok()) return 1;
  std::map<std::string, testing::FakeUnit> units;
  for (int i = 0; i < kUnits; ++i) units["unit" + std::to_string(i) + ".service"].description = "A";
  fake.SetUnits(units);
  fs::create_symlink(d + "/bus/bus", d + "/run/dbus/system_bus_socket");
  testing::Sshd sshd;
  sshd.config = d + "/sshd.conf";
  sshd.hostKey = d + "/host";
  sshd.listen = {"127.0.0.1"};
  sshd.authorizedKeys = d + "/authorized_keys";
  sshd.mounts = {{d + "/run", "/run", "", ""},
                 {d + "/home", "/root", "", ""},
                 {"overlay", "/usr/lib", "overlay",
                  "lowerdir=/usr/lib,upperdir=" + d + "/upper,workdir=" + d + "/work"}};
  sshd.log = d + "/sshd.log";
  if (!sshd.Start(holder)) {
    std::printf("remote_drivers_bench: sshd did not start: %s\n",
                testing::ReadText(sshd.log).c_str());
    return 1;
  }
  // 25 ms each way: 50 ms more to every round trip.
  testing::DelayRelay relay(holder, "127.0.0.2", "127.0.0.1", 22, std::chrono::milliseconds(25));
  if (!relay.ok()) return 1;
  ::setenv("PATH", (d + "/bin:" + std::getenv("PATH")).c_str(), 1);
  fs::create_directories(d + "/rt");
  ::chmod((d + "/rt").c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", (d + "/rt").c_str(), 1);
  std::string error;
  if (!chooser::ChooseBackends(error)) {
    std::printf("remote_drivers_bench: %s\n", error.c_str());
    return 1;
  }

  std::printf("another computer's drivers: %d modules, %d units; medians, ms\n", kModules, kUnits);
  std::printf("%-18s %8s %8s %6s %8s %6s %9s %9s %8s\n", "link", "listing", "drivers", "ratio",
              "drivers", "ratio", "services", "services", "apart");
  std::printf("%-18s %8s %8s %6s %8s %6s %9s %9s %8s\n", "", "alone", "first", "", "later", "",
              "+drivers", "alone", "(rounds)");
  const std::pair<const char*, std::string> links[] = {{"direct", "127.0.0.1"},
                                                       {"50 ms round trip", "127.0.0.2"}};
  for (const auto& [name, host] : links) {
    // The shared connection made, and the tree read once.
    DriversRefresh(host);
    const double alone = MedianOf(5, [&] { return ListingAlone(host); });
    const double first = MedianOf(
        3, [&] { return DriversRefresh(host); }, [] { linux_be::kmod::ForgetDescriptions(); });
    DriversRefresh(host);
    const double later = MedianOf(5, [&] { return DriversRefresh(host); });
    const double both = MedianOf(7, [&] { return ServicesRefresh(host, true); });
    const double services = MedianOf(7, [&] { return ServicesRefresh(host, false); });
    const double round = std::string(name) == "direct" ? 0 : 50;
    char apart[16] = "-";
    if (round > 0) std::snprintf(apart, sizeof apart, "%.2f", (both - services) / round);
    std::printf("%-18s %8.0f %8.0f %6.2f %8.0f %6.2f %9.1f %9.1f %8s\n", name, alone, first,
                first / alone, later, later / alone, both, services, apart);
  }

  for (const char* to : {"127.0.0.1", "127.0.0.2"})
    linux_be::ssh::Run(
        {d + "/bin/ssh", "-o", "ControlPath=" + d + "/rt/tolvane-ssh/%C", "-O", "exit", "--", to},
        std::chrono::seconds(5));
  sshd.Stop();
  testing::Kill(holder);
  return 0;
}

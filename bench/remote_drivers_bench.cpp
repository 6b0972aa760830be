// SPDX-License-Identifier: GPL-3.0-or-later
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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/utsname.h>
#include <vector>

#include "platform/base/win32types.h"
#include "platform/chooser/chooser.h"
#include "platform/linux/kmod/descriptions.h"
#include "platform/linux/kmod/listing.h"
#include "platform/linux/ssh/ssh.h"
#include "tests/platform/linux_support/console_calls.h"
#include "tests/platform/linux_support/delay_relay.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/ssh_peer.h"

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
  testing::TempDir dir;
  const std::string d = dir.path();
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

  testing::SshPeer peer;
  const std::string why =
      peer.Start(kUnits, {"127.0.0.1", "127.0.0.2"},
                 {{"overlay", "/usr/lib", "overlay",
                   "lowerdir=/usr/lib,upperdir=" + d + "/upper,workdir=" + d + "/work"}});
  if (!why.empty()) {
    std::printf("remote_drivers_bench: %s; skipped\n", why.c_str());
    return 0;
  }
  const pid_t holder = peer.holder();
  // 25 ms each way: 50 ms more to every round trip.
  testing::DelayRelay relay(holder, "127.0.0.2", "127.0.0.1", 22, std::chrono::milliseconds(25));
  if (!relay.ok()) return 1;
  ::setenv("XDG_RUNTIME_DIR", peer.runtime().c_str(), 1);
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
        {peer.dir() + "/bin/ssh", "-o", "ControlPath=" + peer.runtime() + "/tolvane-ssh/%C", "-O",
         "exit", "--", to},
        std::chrono::seconds(5));
  return 0;
}

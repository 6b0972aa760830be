// SPDX-License-Identifier: GPL-3.0-or-later
// What a refresh of another computer costs with ssh's connection sharing
// against ssh connecting anew each time (as every refresh did before): sshd
// on the loopback address of a network namespace of its own, a stand-in for
// systemd behind systemd-stdio-bridge there, and the real ssh client. Prints
// medians and ratios. Needs root (namespaces, mounts); says so otherwise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "bench/timing.h"
#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/kmod/drivers.h"
#include "platform/linux/ssh/ssh.h"
#include "tests/platform/linux_support/ssh_peer.h"

namespace {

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
  testing::SshPeer peer;
  if (std::string why = peer.Start(50, {"127.0.0.1"}); !why.empty()) {
    std::printf("ssh_bench: %s; skipped\n", why.c_str());
    return 0;
  }
  const std::string& d = peer.dir();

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
  return 0;
}

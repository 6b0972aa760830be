// SPDX-License-Identifier: GPL-3.0-or-later
// What a refresh of a Windows computer costs: the console's calls against a
// Samba server started here (smbd in a network namespace),
// side by side with Samba's own command-line client listing the same
// services with the same login (net rpc service list, a new process and
// connection each time), and the kept connection against a new one per
// refresh. Prints medians of 15 runs and the ratios. Needs root; says so
// otherwise.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench/timing.h"
#include "platform/backend/backend.h"
#include "platform/linux/svcctl/link.h"
#include "platform/linux/svcctl/network.h"
#include "platform/linux/svcctl/svcctl_services.h"
#include "tests/platform/linux_svcctl/console_calls.h"
#include "tests/platform/linux_svcctl/samba_peers.h"

namespace {

using namespace tolvane;
using linux_be::svcctl::Counts;
using testing::SambaPeers;

constexpr int kRuns = 15;
constexpr int kExtraServices = 0;

using bench::Median;
using bench::Time;

std::shared_ptr<backend::ServiceBackend> Install(const linux_be::svcctl::Login& login) {
  linux_be::svcctl::Options options;
  options.credentials = [login](const std::string&, const std::string&) { return login; };
  options.addressOf = SambaPeers::AddressOf;
  options.clientConfig = "/dev/null";
  backend::ResetForTesting();
  backend::Backends b;
  b.services = linux_be::svcctl::MakeServiceBackend(options);
  backend::InstallForTesting(b);
  return b.services;
}

std::size_t g_rows = 0;

bool Refresh() {
  std::vector<testing::ListedService> rows;
  if (testing::Refresh("PEER1", rows) != 0) return false;
  g_rows = rows.size();
  return !rows.empty();
}

// The console's two enumeration passes into one exactly sized buffer; the
// entries returned, or -1 when the manager does not open.
long ListServices(SC_HANDLE manager, std::vector<std::uint64_t>& block) {
  DWORD needed = 0, returned = 0, resume = 0;
  EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned,
                      &resume);
  block.assign(needed / 8 + 1, 0);
  if (!EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                           reinterpret_cast<ENUM_SERVICE_STATUSA*>(block.data()), needed, &needed,
                           &returned, &resume))
    return -1;
  return static_cast<long>(returned);
}

// The enumeration alone, as net lists: the manager, the two passes.
bool Enumerate() {
  SC_HANDLE manager = OpenSCManagerA("PEER1", nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return false;
  std::vector<std::uint64_t> block;
  const long listed = ListServices(manager, block);
  CloseServiceHandle(manager);
  return listed > 0;
}

// Each row's configuration read one by one after the manager is closed, as
// a computer without the snapshot would be asked: open, query, close a row.
bool RefreshRowByRow() {
  SC_HANDLE manager = OpenSCManagerA("PEER1", nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return false;
  std::vector<std::uint64_t> block;
  const long listed = ListServices(manager, block);
  auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(block.data());
  std::vector<SC_HANDLE> handles;
  for (long i = 0; i < listed; ++i)
    handles.push_back(OpenServiceA(manager, entries[i].lpServiceName, SERVICE_ALL_ACCESS));
  CloseServiceHandle(manager);
  std::size_t read = 0;
  for (SC_HANDLE h : handles) {
    if (h != nullptr && testing::ReadInfo(h)) ++read;
    if (h != nullptr) CloseServiceHandle(h);
  }
  return read == handles.size() && read > 0;
}

// net rpc service list with the same login; its password goes to net on a
// pipe it is told of (PASSWD_FD names the descriptor, not the password).
bool NetList(const std::string& password) {
  std::vector<std::string> env = {"PASSWD_FD=3", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  return testing::RunWithInput({"net", "rpc", "service", "list", "-I", SambaPeers::Address(1), "-U",
                                "root", "-s", "/dev/null"},
                               password, "/dev/null", 3, envp.data()) == 0;
}

void Report(const char* what, const std::vector<double>& ms) {
  if (ms.empty()) {
    std::printf("%-58s failed\n", what);
    return;
  }
  std::printf("%-58s %8.2f ms\n", what, Median(ms));
}

}  // namespace

int main() {
  if (std::string why = SambaPeers::Unavailable(); !why.empty()) {
    std::printf("svcctl_bench: %s; skipped\n", why.c_str());
    return 0;
  }
  if (!testing::ProgramExists("net")) {
    std::printf("svcctl_bench: net is not installed (scripts/setup.sh installs it); skipped\n");
    return 0;
  }
  testing::TempDir ccache;
  ::setenv("KRB5CCNAME", ("FILE:" + ccache.path() + "/none").c_str(), 1);
  SambaPeers peers;
  if (!peers.Start(1, false, kExtraServices)) {
    std::printf("svcctl_bench: the Samba peer did not start\n");
    return 1;
  }
  const linux_be::svcctl::Login root = peers.Root();
  auto backend = Install(root);
  // samba-dcerpcd starts on the first connection: not part of any figure.
  Refresh();
  NetList(peers.rootPassword());

  const auto before = Counts();
  auto kept = Time(kRuns, Refresh);
  const auto after = Counts();
  const std::size_t rows = g_rows;
  auto enumerate = Time(kRuns, Enumerate);
  auto rowByRow = Time(kRuns, RefreshRowByRow);
  auto fresh = Time(kRuns, [&] {
    backend = Install(root);
    return Refresh();
  });
  auto net = Time(kRuns, [&] { return NetList(peers.rootPassword()); });
  backend::ResetForTesting();

  linux_be::svcctl::ServerInfo info;
  auto serverInfo = Time(5, [&] {
    return linux_be::svcctl::ServerInformation(SambaPeers::Address(1), root, info) == 0;
  });
  // The start-up costs of the tree's other Windows sources when nothing
  // answers: an address with no computer, a workgroup with no master browser.
  auto serverInfoAbsent = Time(
      1, [&] { return linux_be::svcctl::ServerInformation("169.254.79.99", root, info) != 0; });
  std::vector<std::string> servers;
  auto browseAbsent = Time(1, [&] {
    return linux_be::svcctl::BrowseWorkgroup("NOSUCHGROUP", std::chrono::seconds(2), servers) != 0;
  });

  std::printf("A Samba server listing %d services; the refresh lists %zu of them\n",
              kExtraServices + 5, rows);
  std::printf(
      "(its svcctl-list services come with a status the server leaves unset, so a\n"
      "random share of them has a service type)\n\n");
  Report("refresh, console's calls, kept connection", kept);
  Report("refresh, console's calls, a new connection each", fresh);
  Report("refresh, each row's configuration read alone", rowByRow);
  Report("enumeration alone, console's calls, kept connection", enumerate);
  Report("net rpc service list (new process and connection)", net);
  Report("server information, level 101 (libnetapi, own connection)", serverInfo);
  Report("server information of an address with no computer", serverInfoAbsent);
  Report("browse list of a workgroup with no master browser", browseAbsent);
  if (!kept.empty() && kRuns > 0)
    std::printf("\ncalls per refresh: %.1f in %.1f rounds (%zu rows)\n",
                double(after.calls - before.calls) / kRuns,
                double(after.rounds - before.rounds) / kRuns, rows);
  auto ratio = [](const char* what, const std::vector<double>& a, const std::vector<double>& b) {
    if (!a.empty() && !b.empty() && Median(b) > 0)
      std::printf("%-58s %8.2f\n", what, Median(a) / Median(b));
  };
  ratio("ratio: net list / enumeration, kept connection", net, enumerate);
  ratio("ratio: net list / full refresh, kept connection", net, kept);
  ratio("ratio: new connection / kept connection", fresh, kept);
  ratio("ratio: row by row / snapshot's pipelined rounds", rowByRow, kept);
  return 0;
}

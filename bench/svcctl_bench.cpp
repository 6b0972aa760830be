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

#include "platform/backend/backend.h"
#include "platform/linux/svcctl/link.h"
#include "platform/linux/svcctl/network.h"
#include "platform/linux/svcctl/svcctl_services.h"
#include "tests/platform/linux_svcctl/console_calls.h"
#include "tests/platform/linux_svcctl/samba_peers.h"

namespace {

using namespace tolvane;
using Clock = std::chrono::steady_clock;
using linux_be::svcctl::Counts;
using testing::SambaPeers;

constexpr int kRuns = 15;
constexpr int kExtraServices = 0;

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Milliseconds of each of n runs of f; empty when a run fails.
std::vector<double> Time(int n, const std::function<bool()>& f) {
  std::vector<double> ms;
  for (int i = 0; i < n; ++i) {
    auto start = Clock::now();
    if (!f()) return {};
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return ms;
}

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

// The enumeration alone, as net lists: the manager, the two passes.
bool Enumerate() {
  SC_HANDLE manager = OpenSCManagerA("PEER1", nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return false;
  DWORD needed = 0, returned = 0, resume = 0;
  EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned,
                      &resume);
  std::vector<std::uint64_t> block(needed / 8 + 1);
  BOOL ok = EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL,
                                reinterpret_cast<ENUM_SERVICE_STATUSA*>(block.data()), needed,
                                &needed, &returned, &resume);
  CloseServiceHandle(manager);
  return ok && returned > 0;
}

// Each row's configuration read one by one after the manager is closed, as
// a computer without the snapshot would be asked: open, query, close a row.
bool RefreshRowByRow() {
  std::vector<testing::ListedService> rows;
  std::vector<SC_HANDLE> handles;
  SC_HANDLE manager = OpenSCManagerA("PEER1", nullptr, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) return false;
  DWORD needed = 0, returned = 0, resume = 0;
  EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &needed, &returned,
                      &resume);
  std::vector<std::uint64_t> block(needed / 8 + 1);
  auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(block.data());
  EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, entries, needed, &needed,
                      &returned, &resume);
  for (DWORD i = 0; i < returned; ++i)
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
  int in[2];
  if (::pipe(in) != 0) return false;
  std::vector<std::string> words = {
      "net", "rpc",  "service", "list",     "-I", SambaPeers::Address(1),
      "-U",  "root", "-s",      "/dev/null"};
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> env = {"PASSWD_FD=3", "PATH=/usr/bin:/bin"};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 3);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = -1;
  int r = ::posix_spawnp(&pid, "net", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (r == 0) (void)!::write(in[1], password.data(), password.size());
  ::close(in[1]);
  if (r != 0) return false;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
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

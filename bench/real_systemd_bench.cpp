// SPDX-License-Identifier: GPL-3.0-or-later
// What a refresh of the service list costs the computer it reads, against a
// real systemd in a container, side by side with systemctl on the same bus:
// at the tree's own units and with about 1,000 and 3,000 generated service
// units, on this computer's side of the container's bus and over ssh with
// 50 ms added to every answer. For each peer: the time, the method calls
// sent to systemd, the calls the bus daemon refused, the lines written to
// the container's journal, and the CPU of systemd, of the bus daemon and of
// the journal; medians of the same run, and their ratio to the listing pair.
//
// The peers:
// - Tolvane, the console's refresh: open the manager, size, list, then open
//   each row's service and read its configuration;
// - the listing pair: `systemctl list-units --all --type=service` and
//   `systemctl list-unit-files --type=service`;
// - the same information: the pair, then `systemctl show` of every listed
//   unit with the properties the console shows.
// Locally systemctl runs inside the container with SYSTEMCTL_FORCE_BUS=1, so
// that it goes through the same bus daemon (as root it would use systemd's
// own socket); over ssh it runs here with -H, through the same ssh and link.
//
// Then the serial rounds of a refresh on a kept connection over ssh: the
// refresh over a link that holds every answer back 50 ms less the one over
// the same link without the delay, in delays; by time, and by the time
// systemd itself was idle (its own work varies by more than a round at
// thousands of units). And the rounds against the tests' stand-in for
// systemd, which answers at once.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <thread>

#include "bench/timing.h"
#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"
#include "tests/platform/linux_support/container.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/programs.h"
#include "tests/platform/linux_support/reply_bridge.h"
#include "tests/platform/linux_support/sshd.h"

namespace {

using namespace tolvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr auto kDelay = std::chrono::milliseconds(50);
constexpr const char* kHost = "bench-host";             // over the delayed link
constexpr const char* kDirectHost = "bench-host-fast";  // the same without the delay

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using bench::Median;

// One refresh as the console makes it; the number of rows, or -1. Its
// sizing pass asks for services and drivers at once; servicesOnly leaves the
// drivers out, to tell what the services alone cost.
long ConsoleRefresh(backend::ServiceBackend& backend, const std::string& machine,
                    bool servicesOnly = false) {
  std::unique_ptr<backend::ServiceManager> manager;
  if (backend.OpenManager(machine, "ServicesActive", codes::kManagerAllAccess, manager) != 0)
    return -1;
  std::vector<backend::ServiceEntry> sizing, entries;
  const DWORD sized = servicesOnly ? codes::kTypeWin32 : codes::kTypeAll;
  if (manager->Enumerate(sized, codes::kStateAll, sizing) != 0) return -1;
  if (manager->Enumerate(codes::kTypeWin32, codes::kStateAll, entries) != 0) return -1;
  std::vector<std::unique_ptr<backend::Service>> rows;
  for (const auto& e : entries) {
    std::unique_ptr<backend::Service> service;
    if (manager->OpenService(e.name, codes::kServiceAllAccess, service) != 0) return -1;
    backend::ServiceConfig config;
    service->QueryConfig(config);
    rows.push_back(std::move(service));
  }
  return static_cast<long>(rows.size());
}

// The names of the service units a refresh lists.
std::vector<std::string> ListedUnits(backend::ServiceBackend& backend) {
  std::unique_ptr<backend::ServiceManager> manager;
  std::vector<backend::ServiceEntry> entries;
  std::vector<std::string> units;
  if (backend.OpenManager("", "ServicesActive", codes::kManagerAllAccess, manager) == 0 &&
      manager->Enumerate(codes::kTypeWin32, codes::kStateAll, entries) == 0)
    for (const auto& e : entries) units.push_back(e.name + ".service");
  return units;
}

std::shared_ptr<backend::ServiceBackend> Backend(const std::string& socket,
                                                 const std::string& ssh = "ssh") {
  linux_be::systemd::Options options;
  if (!socket.empty()) options.localBusAddress = "unix:path=" + socket;
  linux_be::kmod::Options noDrivers;
  noDrivers.modulesDir = "/nonexistent";
  noDrivers.procModules = "/nonexistent";
  linux_be::ssh::Options remote;
  remote.program = ssh;
  return linux_be::computer::MakeServiceBackend(options, noDrivers,
                                                linux_be::ssh::Client(remote, nullptr));
}

// Generated units: every tenth enabled (a oneshot that stays active), the
// rest installed and disabled, as on a host with many packages.
void Generate(const std::string& upper, int count) {
  std::string dir = upper + "/etc/systemd/system";
  fs::create_directories(dir + "/multi-user.target.wants");
  for (int i = 0; i < count; ++i) {
    std::string name = "bench-" + std::to_string(i) + ".service";
    testing::WriteFile(dir + "/" + name,
                       "[Unit]\nDescription=Generated unit " + std::to_string(i) +
                           "\n[Service]\nType=oneshot\nRemainAfterExit=yes\n"
                           "ExecStart=/bin/true\n[Install]\nWantedBy=multi-user.target\n");
    if (i % 10 == 0) fs::create_symlink("../" + name, dir + "/multi-user.target.wants/" + name);
  }
}

// ------------------------------------------------------------ what it costs

// The CPU time of the container's systemd, bus daemon and journal.
class Daemons {
 public:
  explicit Daemons(pid_t init) : m_systemd(init) {
    for (const auto& entry : fs::directory_iterator("/proc")) {
      const std::string name = entry.path().filename();
      if (name.find_first_not_of("0123456789") != std::string::npos) continue;
      std::ifstream status(entry.path() / "status");
      std::string line, comm;
      int parent = -1;
      while (std::getline(status, line)) {
        if (line.rfind("Name:", 0) == 0) comm = line.substr(6);
        if (line.rfind("PPid:", 0) == 0) parent = std::stoi(line.substr(5));
      }
      if (parent != init) continue;
      if (comm == "dbus-daemon") m_dbus = std::stoi(name);
      if (comm == "systemd-journal") m_journald = std::stoi(name);
    }
  }
  struct Cpu {
    double systemd = 0, dbus = 0, journald = 0;
  };
  Cpu Now() const { return {Of(m_systemd), Of(m_dbus), Of(m_journald)}; }

 private:
  // Every thread's time on a CPU, from the scheduler's own count.
  static double Of(pid_t pid) {
    if (pid <= 0) return 0;
    double total = 0;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
      std::ifstream in(task.path() / "schedstat");
      double ns = 0;
      if (in >> ns) total += ns / 1e9;
    }
    return total;
  }
  pid_t m_systemd, m_dbus = -1, m_journald = -1;
};

struct Cost {
  double seconds = 0;
  long rows = 0;
  long calls = -1, refused = -1, journal = 0;
  Daemons::Cpu cpu;
};

// The peer once with the calls counted, then `repeats` times measured.
Cost Measure(testing::Container& c, const Daemons& daemons, int repeats,
             const std::function<long()>& refresh) {
  Cost cost;
  {
    testing::CallCounter counter(c.busSocket());
    cost.rows = refresh();
    // The last answers reach the counter a moment after the peer has them.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (counter.ok()) {
      cost.calls = counter.calls();
      cost.refused = counter.refused();
    }
  }
  std::vector<double> seconds, systemd, dbus, journald, journal;
  for (int i = 0; i < repeats; ++i) {
    const std::string cursor = c.JournalCursor();
    const Daemons::Cpu before = daemons.Now();
    const auto start = Clock::now();
    cost.rows = refresh();
    seconds.push_back(Seconds(Clock::now() - start));
    // What systemd still does after the last answer (dropping units).
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const Daemons::Cpu after = daemons.Now();
    systemd.push_back(after.systemd - before.systemd);
    dbus.push_back(after.dbus - before.dbus);
    journald.push_back(after.journald - before.journald);
    journal.push_back(static_cast<double>(c.JournalLinesSince(cursor)));
  }
  cost.seconds = Median(seconds);
  cost.cpu = {Median(systemd), Median(dbus), Median(journald)};
  cost.journal = static_cast<long>(Median(journal));
  return cost;
}

void PrintRow(const char* peer, const Cost& cost, const Cost& pair) {
  std::printf("  %-40s %8.3f s %6.2fx %7ld %7ld %7ld %8.3f s %7.3f s %7.3f s %6ld\n", peer,
              cost.seconds, cost.seconds / pair.seconds, cost.calls, cost.refused, cost.journal,
              cost.cpu.systemd, cost.cpu.dbus, cost.cpu.journald, cost.rows);
}

// ------------------------------------------------------------ the container

// The container's sshd, and an ssh here that reaches it through a relay in
// the container's network holding back every answer by delay.
struct SshLink {
  testing::TempDir dir;
  std::string program;  // the ssh to give the console and systemctl
  bool ok = false;
};

void PrepareSsh(testing::Container& c, SshLink& link) {
  if (!testing::MakeKey(link.dir.path(), "key")) return;
  const std::string ssh = c.upper() + "/root/.ssh";
  fs::create_directories(ssh);
  fs::copy_file(link.dir.path() + "/key.pub", ssh + "/authorized_keys");
  ::chmod(ssh.c_str(), 0700);
  ::chmod((ssh + "/authorized_keys").c_str(), 0600);
  const std::string hostKey =
      testing::ReadText(testing::SystemdTreePath() + "/etc/ssh/ssh_host_ed25519_key.pub");
  if (hostKey.empty()) return;
  testing::WriteFile(link.dir.path() + "/known_hosts",
                     std::string(kHost) + " " + hostKey + std::string(kDirectHost) + " " + hostKey);
  link.ok = true;
}

void StartSsh(testing::Container& c, SshLink& link) {
  if (!link.ok) return;
  const std::string relay = BENCH_DELAY_RELAY;
  testing::WriteFile(link.dir.path() + "/config",
                     "Host " + std::string(kHost) + "\n  ProxyCommand " + relay + " 127.0.0.1 22 " +
                         std::to_string(kDelay.count()) + "\nHost " + kDirectHost +
                         "\n  ProxyCommand " + relay + " 127.0.0.1 22 0\n");
  // systemctl -H runs "ssh" from PATH: this one, first.
  fs::create_directories(link.dir.path() + "/bin");
  link.program = link.dir.path() + "/bin/ssh";
  testing::WriteSshWrapper(link.program, c.init(), link.dir.path() + "/config",
                           link.dir.path() + "/key", link.dir.path() + "/known_hosts");
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin";
  ::setenv("PATH", (link.dir.path() + "/bin:" + path).c_str(), 1);
  // The console shares one ssh connection per computer, its socket in a
  // folder of the user's own.
  const std::string runtime = link.dir.path() + "/runtime";
  fs::create_directories(runtime);
  ::chmod(runtime.c_str(), 0700);
  ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
}

void MeasureSize(int generated, int repeats) {
  testing::Container container;
  Generate(container.upper(), generated);
  SshLink link;
  PrepareSsh(container, link);
  std::string why = container.Boot();
  if (!why.empty()) {
    std::printf("skipped at %d generated units: %s\n", generated, why.c_str());
    return;
  }
  StartSsh(container, link);
  const Daemons daemons(container.init());
  const std::string out = container.upper() + "/../systemctl.out";
  auto local = Backend(container.busSocket());
  // A console started after boot: systemd has worked out nothing yet.
  auto begin = Clock::now();
  long rows = ConsoleRefresh(*local, "");
  std::printf("\n+%d generated units: %ld rows; the first refresh %.3f s\n", generated, rows,
              Seconds(Clock::now() - begin));
  const std::vector<std::string> units = ListedUnits(*local);
  const std::string shown =
      "Id,Description,LoadState,ActiveState,FreezerState,UnitFileState,CanStop,CanFreeze,"
      "Requires,Requisite,BindsTo,Wants,WantedBy,RequiredBy,ExecStart,User";

  for (bool remote : {false, true}) {
    if (remote && link.program.empty()) {
      std::printf("  over ssh: skipped, no key or host key for the container's sshd\n");
      continue;
    }
    // systemctl's words, inside the container or over ssh from here.
    auto systemctl = [&](std::vector<std::string> words) {
      std::vector<std::string> all;
      if (remote) {
        // systemctl lists unit files itself, from this computer's own
        // folders, where systemd does not run; in a mount namespace of its
        // own that says it does, it asks the other computer's systemd.
        all = {"unshare",
               "-m",
               "--propagation",
               "private",
               "sh",
               "-c",
               "mount -t tmpfs tmpfs /run && mkdir -p /run/systemd/system && exec \"$@\"",
               "systemctl",
               "systemctl",
               "--no-pager",
               "-H",
               std::string("root@") + kHost};
        all.insert(all.end(), words.begin(), words.end());
        return testing::RunProgram(all, out);
      }
      all = {"env", "SYSTEMCTL_FORCE_BUS=1", "systemctl", "--no-pager"};
      all.insert(all.end(), words.begin(), words.end());
      return container.Run(all, out);
    };
    auto pairOnly = [&] {
      systemctl({"list-units", "--all", "--type=service"});
      systemctl({"list-unit-files", "--type=service"});
      return static_cast<long>(units.size());
    };
    auto equal = [&] {
      pairOnly();
      std::vector<std::string> words = {"show", "-p", shown};
      words.insert(words.end(), units.begin(), units.end());
      systemctl(words);
      return static_cast<long>(units.size());
    };
    auto tolvane = remote ? Backend("", link.program) : local;
    const std::string machine = remote ? kHost : "";
    ConsoleRefresh(*tolvane, machine);  // connects, so that the rest is kept
    auto console = [&] { return ConsoleRefresh(*tolvane, machine); };

    Cost pair = Measure(container, daemons, repeats, pairOnly);
    Cost same = Measure(container, daemons, repeats, equal);
    Cost mine = Measure(container, daemons, repeats, console);
    std::printf("  %s, medians of %d:\n",
                remote ? "over ssh, 50 ms added to every answer"
                       : "on the container's bus from this computer",
                repeats);
    std::printf("  %-40s %10s %7s %7s %7s %7s %10s %9s %9s %6s\n", "peer", "time", "ratio", "calls",
                "refused", "journal", "systemd", "dbus", "journald", "rows");
    PrintRow("systemctl listing pair", pair, pair);
    PrintRow("the pair + systemctl show of every unit", same, pair);
    PrintRow("Tolvane", mine, pair);
    std::printf("  Tolvane / listing pair %.2f, Tolvane / the same information %.2f\n",
                mine.seconds / pair.seconds, mine.seconds / same.seconds);
    std::fflush(stdout);
  }

  if (link.program.empty()) return;
  // Serial rounds over ssh on kept connections, in turns: the console's
  // refresh, and its services alone.
  auto slow = Backend("", link.program);
  auto fast = Backend("", link.program);
  const double delay = std::chrono::duration<double>(kDelay).count();
  for (bool servicesOnly : {false, true}) {
    ConsoleRefresh(*slow, kHost, servicesOnly);
    ConsoleRefresh(*fast, kDirectHost, servicesOnly);
    std::vector<double> with, without, idleWith, idleWithout;
    for (int i = 0; i < repeats; ++i) {
      for (bool delayed : {false, true}) {
        const Daemons::Cpu before = daemons.Now();
        const auto start = Clock::now();
        ConsoleRefresh(delayed ? *slow : *fast, delayed ? kHost : kDirectHost, servicesOnly);
        const double seconds = Seconds(Clock::now() - start);
        const double idle = seconds - (daemons.Now().systemd - before.systemd);
        (delayed ? with : without).push_back(seconds);
        (delayed ? idleWith : idleWithout).push_back(idle);
      }
    }
    std::printf(
        "  rounds over ssh, kept connection, %s: %.3f s with the delay, %.3f s without: %.1f "
        "rounds; systemd idle %.3f s and %.3f s: %.1f rounds\n",
        servicesOnly ? "services alone" : "the console's refresh", Median(with), Median(without),
        (Median(with) - Median(without)) / delay, Median(idleWith), Median(idleWithout),
        (Median(idleWith) - Median(idleWithout)) / delay);
  }
  std::fflush(stdout);
}

// The same count against the tests' stand-in for systemd, which answers at
// once, so that only the delays remain: through a bus daemon with a system
// bus's limit of 128 pending replies per connection.
void MeasureRoundsOnFake(int units) {
  testing::TempDir dir;
  testing::PrivateBus bus(dir.path());
  if (bus.address().empty()) {
    std::printf("rounds on the stand-in skipped: dbus-daemon could not be started\n");
    return;
  }
  testing::FakeSystemd fake(bus.address());
  std::map<std::string, testing::FakeUnit> table;
  for (int i = 0; i < units; ++i) {
    testing::FakeUnit u;
    u.description = "Unit " + std::to_string(i);
    u.inMemory = i % 10 == 0;  // the rest installed, not in memory
    u.unitFileState = u.inMemory ? "enabled" : "disabled";
    table["u" + std::to_string(i) + ".service"] = u;
  }
  fake.SetUnits(table);
  testing::ReplyBridge bridge(bus.socket(), testing::ReplyBridge::Hold::ForDelay, kDelay);
  auto plain = Backend(bus.socket());
  auto slow = Backend(bridge.path());
  ConsoleRefresh(*plain, "");
  ConsoleRefresh(*slow, "");
  std::vector<double> without, with;
  for (int i = 0; i < 3; ++i) {
    // Everything not in memory again, as systemd drops it after each read.
    fake.SetUnits(table);
    auto start = Clock::now();
    ConsoleRefresh(*plain, "");
    without.push_back(Seconds(Clock::now() - start));
    fake.SetUnits(table);
    start = Clock::now();
    ConsoleRefresh(*slow, "");
    with.push_back(Seconds(Clock::now() - start));
  }
  std::printf(
      "stand-in answering at once, %4d units, a system bus's limit: rounds through a 50 ms "
      "bridge %.1f\n",
      units, (Median(with) - Median(without)) / std::chrono::duration<double>(kDelay).count());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // No argument: everything; "stand-in": the stand-in's rounds alone; a
  // number (and a number of repeats): the container with that many
  // generated units alone.
  const bool standIn = argc > 1 && std::string(argv[1]) == "stand-in";
  if (argc == 1 || standIn)
    for (int units : {100, 3000}) MeasureRoundsOnFake(units);
  if (standIn) return 0;
  std::string why = testing::ContainerUnavailable();
  if (!why.empty()) {
    std::printf("real systemd benchmark skipped: %s\n", why.c_str());
    return 0;
  }
  std::vector<int> sizes = {0, 1000, 3000};
  if (argc > 1) sizes = {std::atoi(argv[1])};
  const int repeats = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  for (int generated : sizes) MeasureSize(generated, repeats);
  return 0;
}

// A refresh of the service list against a real systemd in a container,
// side by side with systemctl on the same bus, at the tree's own units and
// with about 1,000 and 3,000 generated service units; and the round trips of
// one refresh, counted through a bridge that holds back every reply.
//
// The refresh is the console's: open the manager, size, list, then open each
// row's service and read its configuration. systemctl runs inside the
// container: `list-units --all --type=service` and `list-unit-files
// --type=service`, with SYSTEMCTL_FORCE_BUS=1 so that it goes through the
// same bus daemon as the back end (as root it would use systemd's own socket).
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>

#include "bench/timing.h"
#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"
#include "tests/platform/linux_support/container.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/reply_bridge.h"

namespace {

using namespace tolvane;
using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

using bench::Median;

// One refresh as the console makes it; the number of rows, or -1.
long ConsoleRefresh(backend::ServiceBackend& backend) {
  std::unique_ptr<backend::ServiceManager> manager;
  if (backend.OpenManager("", "ServicesActive", codes::kManagerAllAccess, manager) != 0) return -1;
  std::vector<backend::ServiceEntry> sizing, entries;
  if (manager->Enumerate(codes::kTypeAll, codes::kStateAll, sizing) != 0) return -1;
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

std::shared_ptr<backend::ServiceBackend> BackendOn(const std::string& socket) {
  linux_be::systemd::Options options;
  options.localBusAddress = "unix:path=" + socket;
  linux_be::kmod::Options noDrivers;
  noDrivers.modulesDir = "/nonexistent";
  noDrivers.procModules = "/nonexistent";
  return linux_be::computer::MakeServiceBackend(options, noDrivers,
                                                linux_be::ssh::Client({}, nullptr));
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

// The time of a refresh on a kept connection (made by one refresh before).
double KeptRefresh(backend::ServiceBackend& backend, long& rows) {
  auto start = Clock::now();
  rows = ConsoleRefresh(backend);
  return Seconds(Clock::now() - start);
}

void MeasureSize(int generated, int repeats) {
  testing::Container container;
  Generate(container.upper(), generated);
  std::string why = container.Boot();
  if (!why.empty()) {
    std::printf("skipped at %d generated units: %s\n", generated, why.c_str());
    return;
  }
  std::string out = container.upper() + "/../systemctl.out";
  auto backend = BackendOn(container.busSocket());
  // The first refresh connects, and systemd has not yet worked out anything
  // for anyone (a console started after boot).
  auto begin = Clock::now();
  long rows = ConsoleRefresh(*backend);
  const double first = Seconds(Clock::now() - begin);
  std::vector<double> tolvane, systemctl;
  for (int i = 0; i < repeats; ++i) {
    tolvane.push_back(KeptRefresh(*backend, rows));
    auto start = Clock::now();
    container.Run({"env", "SYSTEMCTL_FORCE_BUS=1", "systemctl", "--no-pager", "list-units", "--all",
                   "--type=service"},
                  out);
    container.Run({"env", "SYSTEMCTL_FORCE_BUS=1", "systemctl", "--no-pager", "list-unit-files",
                   "--type=service"},
                  out);
    systemctl.push_back(Seconds(Clock::now() - start));
  }
  double t = Median(tolvane), s = Median(systemctl);
  std::printf(
      "+%4d generated: %5ld rows  Tolvane %7.3f s  systemctl %7.3f s  ratio %.2f  (median of %d; "
      "first refresh %.3f s)\n",
      generated, rows, t, s, t / s, repeats, first);
  std::fflush(stdout);

  // Serial rounds: the same refresh through a bridge that holds back every
  // answer for 50 ms, less the refresh through one that holds nothing back,
  // in delays; the two taken in turns, as systemd's own time varies.
  constexpr auto kDelay = std::chrono::milliseconds(50);
  testing::ReplyBridge bridge(container.busSocket(), testing::ReplyBridge::Hold::ForDelay, kDelay);
  testing::ReplyBridge direct(container.busSocket(), testing::ReplyBridge::Hold::ForDelay,
                              std::chrono::milliseconds(0));
  auto slow = BackendOn(bridge.path());
  auto fast = BackendOn(direct.path());
  ConsoleRefresh(*slow);
  ConsoleRefresh(*fast);
  std::vector<double> without, with;
  for (int i = 0; i < repeats; ++i) {
    without.push_back(KeptRefresh(*fast, rows));
    with.push_back(KeptRefresh(*slow, rows));
  }
  std::printf(
      "+%4d generated: %5ld rows  rounds through a 50 ms bridge: %.1f (%.3f s with, %.3f s "
      "without)\n",
      generated, rows,
      (Median(with) - Median(without)) / std::chrono::duration<double>(kDelay).count(),
      Median(with), Median(without));
  std::fflush(stdout);
}

// The same count against the tests' stand-in for systemd, which answers at
// once, so that only the delays remain: through a bus daemon with a system
// bus's limit of 128 pending replies per connection, and through one
// without that limit.
void MeasureRoundsOnFake(int units, bool systemLimit) {
  testing::TempDir dir;
  testing::PrivateBus bus(
      dir.path(),
      systemLimit ? "" : "  <limit name=\"max_replies_per_connection\">50000</limit>\n");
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
  constexpr auto kDelay = std::chrono::milliseconds(50);
  testing::ReplyBridge bridge(bus.socket(), testing::ReplyBridge::Hold::ForDelay, kDelay);
  auto plain = BackendOn(bus.socket());
  auto slow = BackendOn(bridge.path());
  long rows = 0;
  ConsoleRefresh(*plain);
  ConsoleRefresh(*slow);
  std::vector<double> without, with;
  for (int i = 0; i < 3; ++i) {
    // Everything not in memory again, as systemd drops it after each read.
    fake.SetUnits(table);
    without.push_back(KeptRefresh(*plain, rows));
    fake.SetUnits(table);
    with.push_back(KeptRefresh(*slow, rows));
  }
  std::printf("stand-in, %4d units, %s: %5ld rows  rounds through a 50 ms bridge: %.1f\n", units,
              systemLimit ? "system bus limit (128 pending)" : "no pending limit    ", rows,
              (Median(with) - Median(without)) / std::chrono::duration<double>(kDelay).count());
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  // No argument: everything; "stand-in": the stand-in's rounds alone; a
  // number: the container with that many generated units alone.
  const bool standIn = argc > 1 && std::string(argv[1]) == "stand-in";
  if (argc == 1 || standIn)
    for (int units : {100, 3000})
      for (bool limit : {true, false}) MeasureRoundsOnFake(units, limit);
  if (standIn) return 0;
  std::string why = testing::ContainerUnavailable();
  if (!why.empty()) {
    std::printf("real systemd benchmark skipped: %s\n", why.c_str());
    return 0;
  }
  std::vector<int> sizes = {0, 1000, 3000};
  if (argc > 1) sizes = {std::atoi(argv[1])};
  for (int generated : sizes) MeasureSize(generated, 3);
  return 0;
}

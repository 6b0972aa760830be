// SPDX-License-Identifier: GPL-3.0-or-later
// What a list refresh costs on the Linux back ends: listing every kernel
// module of a modules folder (descriptions read afresh, or known from before),
// and listing, opening and reading the configuration of systemd's services
// over a private bus.
//
// The modules folder is TOLVANE_KMOD_DIR when set (a real kernel's, indexed
// by depmod); otherwise one of 4000 fake modules is laid out and indexed.
#include <benchmark/benchmark.h>
#include <filesystem>
#include <map>

#include "platform/base/service_codes.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/kmod/descriptions.h"
#include "platform/linux/kmod/drivers.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/programs.h"

namespace {

namespace fs = std::filesystem;
using namespace tolvane;

// Settles which modules folder the driver benchmarks read. A folder named by the environment is
// taken as it is, with no depmod run and ok left true; otherwise the constructor fills a temporary
// tree, which lasts as long as this object.
struct ModulesFolder {
  ModulesFolder() {
    if (const char* dir = std::getenv("TOLVANE_KMOD_DIR")) {
      path = dir;
      return;
    }
    std::string release = "9.9.9-bench";
    // depmod is given the tree's root and the release and looks below lib/modules/ itself, so the
    // path has to follow that layout.
    path = tree.path() + "/lib/modules/" + release;
    for (int i = 0; i < 4000; ++i) {
      // Every tenth module goes to fs and the others spread over 37 driver folders: number 41
      // becomes kernel/drivers/d4/bench_41.ko, since 41 % 37 is 4.
      std::string group = i % 10 == 0 ? "fs" : "drivers/d" + std::to_string(i % 37);
      fs::path file = path + "/kernel/" + group + "/bench_" + std::to_string(i) + ".ko";
      fs::create_directories(file.parent_path());
      fs::copy_file(BENCH_FAKE_MODULE, file);
    }
    // A failed index is only recorded here; each drivers benchmark checks ok and skips itself with
    // an error.
    ok = testing::RunProgram({"depmod", "-b", tree.path(), release}) == 0;
  }
  testing::TempDir tree;
  std::string path;
  bool ok = true;
};

// Built on the first call and shared from then on, so the copying and indexing happen once per
// process, and not at all when no drivers benchmark runs.
ModulesFolder& Modules() {
  static ModulesFolder folder;
  return folder;
}

linux_be::kmod::Options DriverOptions(std::chrono::milliseconds budget) {
  linux_be::kmod::Options options;
  options.modulesDir = Modules().path;
  options.describeBudget = budget;
  return options;
}

// The common body of the three listing benchmarks. Each pass opens the drivers anew, so only the
// remembered descriptions can carry over from one pass to the next; cold drops those too.
void ListDrivers(benchmark::State& state, bool cold, std::chrono::milliseconds budget) {
  if (!Modules().ok) {
    state.SkipWithError("depmod could not index the modules folder");
    return;
  }
  auto options = DriverOptions(budget);
  std::vector<backend::ServiceEntry> entries;
  linux_be::kmod::OpenDrivers(options)->Enumerate(codes::kTypeDriver, codes::kStateAll,
                                                  entries);  // warms the cache
  std::size_t described = 0;
  for (auto _ : state) {
    if (cold) {
      // Forgetting happens with the clock stopped, so a cold pass is charged for reading the
      // descriptions and not for discarding them.
      state.PauseTiming();
      linux_be::kmod::ForgetDescriptions();
      state.ResumeTiming();
    }
    linux_be::kmod::OpenDrivers(options)->Enumerate(codes::kTypeDriver, codes::kStateAll, entries);
    // Reset in each pass, so the counter reports the last pass alone and not a sum. An entry
    // counts as described when its display name differs from its name; set against the modules
    // counter, this shows how much of the list got a description.
    described = 0;
    for (const auto& e : entries) described += e.displayName != e.name;
  }
  state.counters["modules"] = static_cast<double>(entries.size());
  state.counters["described"] = static_cast<double>(described);
}

void BM_DriversUnbounded_Cold(benchmark::State& s) {
  ListDrivers(s, true, std::chrono::minutes(1));
}
void BM_DriversDefaultBudget_Cold(benchmark::State& s) {
  // The budget comes from a default-constructed Options, so this benchmark follows the default if
  // it changes.
  ListDrivers(s, true, linux_be::kmod::Options{}.describeBudget);
}
void BM_Drivers_Warm(benchmark::State& s) { ListDrivers(s, false, std::chrono::minutes(1)); }
BENCHMARK(BM_DriversUnbounded_Cold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DriversDefaultBudget_Cold)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Drivers_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();

// A refresh of the drivers list as the console makes it: both types to size,
// the drivers, then per row an open and a configuration read.
void BM_DriversRefresh_Warm(benchmark::State& state) {
  if (!Modules().ok) {
    state.SkipWithError("depmod could not index the modules folder");
    return;
  }
  testing::TempDir dir;
  linux_be::systemd::Options noSystemd;
  // Nothing creates this socket in the fresh folder, so no systemd is reached and the figure stays
  // one of drivers.
  noSystemd.localBusAddress = "unix:path=" + dir.path() + "/none";
  auto backend = linux_be::computer::MakeServiceBackend(
      noSystemd, DriverOptions(std::chrono::minutes(1)), linux_be::ssh::Client({}, nullptr));
  std::size_t rows = 0;
  for (auto _ : state) {
    // Manager, entries and services live inside the loop, so releasing them is timed along with
    // the refresh.
    std::unique_ptr<backend::ServiceManager> manager;
    backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, manager);
    std::vector<backend::ServiceEntry> entries;
    manager->Enumerate(codes::kTypeAll, codes::kStateAll, entries);
    manager->Enumerate(codes::kTypeDriver, codes::kStateAll, entries);
    for (const auto& e : entries) {
      std::unique_ptr<backend::Service> service;
      manager->OpenService(e.name, codes::kServiceAllAccess, service);
      backend::ServiceConfig config;
      // A service that did not open is passed over, yet its row still counts in rows.
      if (service) service->QueryConfig(config);
    }
    rows = entries.size();
  }
  state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_DriversRefresh_Warm)->Unit(benchmark::kMillisecond)->UseRealTime();

// A refresh of the services list: open the manager, list, then open each
// service and read its configuration, as the console does per row.
void BM_ServicesRefresh(benchmark::State& state) {
  testing::TempDir dir;
  // The bus works in dir, so dir is declared first and removed last.
  testing::PrivateBus bus(dir.path());
  if (bus.address().empty()) {
    state.SkipWithError("no dbus-daemon");
    return;
  }
  testing::FakeSystemd fake(bus.address());
  std::map<std::string, testing::FakeUnit> units;
  const int count = static_cast<int>(state.range(0));
  for (int i = 0; i < count; ++i) {
    testing::FakeUnit u;
    u.description = "Service number " + std::to_string(i);
    u.activeState = i % 6 == 0 ? "active" : "inactive";
    u.inMemory = i % 3 != 0;
    u.execPath = "/usr/sbin/daemon" + std::to_string(i);
    u.execArgv = {"daemon", "--flag"};
    u.requirements = {"sysinit.target"};
    // The map is keyed by full unit name, suffix included; the index keeps the names distinct.
    units["svc" + std::to_string(i) + ".service"] = u;
  }
  fake.SetUnits(units);
  linux_be::systemd::Options options;
  options.localBusAddress = bus.address();
  linux_be::kmod::Options noDrivers;
  // Neither path leads to kernel modules, which keeps this computer's own drivers out of the
  // measurement.
  noDrivers.modulesDir = dir.path();
  noDrivers.procModules = dir.path() + "/none";
  auto backend = linux_be::computer::MakeServiceBackend(options, noDrivers,
                                                        linux_be::ssh::Client({}, nullptr));
  for (auto _ : state) {
    std::unique_ptr<backend::ServiceManager> manager;
    backend->OpenManager("", "ServicesActive", codes::kManagerAllAccess, manager);
    std::vector<backend::ServiceEntry> entries;
    manager->Enumerate(codes::kTypeWin32, codes::kStateAll, entries);
    for (const auto& e : entries) {
      std::unique_ptr<backend::Service> service;
      manager->OpenService(e.name, codes::kServiceAllAccess, service);
      backend::ServiceConfig config;
      if (service) service->QueryConfig(config);
    }
    benchmark::DoNotOptimize(entries.size());
  }
}
// Wall time is what counts here: the bus daemon is a process of its own, and its work would not
// show in this process's CPU time.
BENCHMARK(BM_ServicesRefresh)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

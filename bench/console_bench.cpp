// SPDX-License-Identifier: GPL-3.0-or-later
// What a refresh of the service list costs on the simulated platform: the two
// enumeration passes, one open and one or two configuration reads per
// service, and the rows of the report list; and the API face's packing alone.

#include <benchmark/benchmark.h>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/enumerate_peer.h"
#include "console/console.h"
#include "platform/backend/backend.h"
#include "platform/com/com.h"
#include "platform/sim/sim.h"
#include "platform/win32/startup.h"

namespace {

CWinApp g_application;

// A computer with this many services, with binary paths of growing length so
// that the configuration buffer grows now and then.
tolvane::backend::Backends NetworkWith(int services) {
  tolvane::sim::NetworkSpec spec;
  tolvane::sim::ComputerSpec computer;
  computer.name = "BENCH";
  for (int i = 0; i < services; ++i) {
    tolvane::sim::ServiceSpec service;
    service.name = "Service" + std::to_string(services - i);
    service.displayName = "Benchmark service number " + std::to_string(i);
    service.state = 1 + static_cast<DWORD>(i % 7);
    service.startType = static_cast<DWORD>(i % 5);
    service.binaryPath = "/usr/lib/bench/" + std::string(static_cast<std::size_t>(i % 97), 'x');
    service.dependencies = {"RemoteCall", "+NetTransport"};
    computer.services.push_back(service);
  }
  spec.computers.push_back(computer);
  return tolvane::sim::MakeBackends(spec);
}

class BenchConsole : public CServiceConsoleDlg {
 public:
  using CServiceConsoleDlg::m_listServices;
};

void BM_RefreshServiceList(benchmark::State& state) {
  tolvane::backend::InstallForTesting(NetworkWith(static_cast<int>(state.range(0))));
  BenchConsole console;
  console.Create(IDD_CONSOLE, nullptr);
  for (auto _ : state) {
    console.RefreshServiceList("BENCH");
    benchmark::DoNotOptimize(console.m_listServices.GetItemCount());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  console.DestroyWindow();
  tolvane::backend::ResetForTesting();
}
BENCHMARK(BM_RefreshServiceList)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

// The console's peak memory (the process's high-water mark) with a list of
// 3,000 rows, as a counter in KiB.
long PeakKiB() {
  std::FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return -1;
  char line[256];
  long kib = -1;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmHWM: %ld", &kib) == 1) break;
  std::fclose(status);
  return kib;
}

void BM_PeakMemoryWith3000Rows(benchmark::State& state) {
  tolvane::backend::InstallForTesting(NetworkWith(3000));
  BenchConsole console;
  console.Create(IDD_CONSOLE, nullptr);
  for (auto _ : state) {
    console.RefreshServiceList("BENCH");
    benchmark::DoNotOptimize(console.m_listServices.GetItemCount());
  }
  state.counters["rows"] = console.m_listServices.GetItemCount();
  state.counters["peak_KiB"] = static_cast<double>(PeakKiB());
  console.DestroyWindow();
  tolvane::backend::ResetForTesting();
}
BENCHMARK(BM_PeakMemoryWith3000Rows)->Iterations(3)->Unit(benchmark::kMillisecond);

void BM_EnumerateAndPack(benchmark::State& state) {
  tolvane::backend::InstallForTesting(NetworkWith(static_cast<int>(state.range(0))));
  SC_HANDLE manager = OpenSCManagerA("BENCH", nullptr, SC_MANAGER_ALL_ACCESS);
  std::vector<char> buffer;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        tolvane::bench::EnumerateLikeTheConsole(manager, SERVICE_WIN32, buffer));
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  CloseServiceHandle(manager);
  tolvane::backend::ResetForTesting();
}
BENCHMARK(BM_EnumerateAndPack)->Arg(100)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv("QT_QPA_PLATFORM") == nullptr) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  tolvane::win32::StartWindowSystem(argc, argv);
  AfxInitializeFramework();
  CoInitialize(nullptr);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  CoUninitialize();
  tolvane::win32::StopWindowSystem();
  return 0;
}

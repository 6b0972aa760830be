// SPDX-License-Identifier: GPL-3.0-or-later
// A refresh of the service list through the program (the Windows build's
// console over Wine's or Windows' service manager) against its peer: the
// two EnumServicesStatusA calls alone, which any lister of services makes.
// Both in the same run; the median of five rounds of each, and the ratio.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/enumerate_peer.h"
#include "tests/windows/console_fixture.h"

namespace {

constexpr int kRounds = 5;
constexpr int kPerRound = 20;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

template <typename Work>
double MedianPerCall(Work work) {
  std::vector<double> rounds;
  for (int r = 0; r < kRounds; ++r) {
    LARGE_INTEGER start;
    LARGE_INTEGER end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kPerRound; ++i) work();
    QueryPerformanceCounter(&end);
    rounds.push_back(Milliseconds(start, end) / kPerRound);
  }
  std::sort(rounds.begin(), rounds.end());
  return rounds[kRounds / 2];
}

}  // namespace

int main(int argc, char** argv) {
  tolvane::afx::platform::StartWindowSystem(argc, argv);
  AfxInitializeFramework();
  tolvane::checks::Console console;
  HTREEITEM computer = console.FirstComputer();
  CString machine = console.TreeText(computer).c_str();
  console.Select(computer);
  int rows = console.RowCount();

  double program = MedianPerCall([&] { console.Dialog().RefreshServiceList(machine); });

  SC_HANDLE manager = OpenSCManagerA(machine, SERVICES_ACTIVE_DATABASE, SC_MANAGER_ALL_ACCESS);
  std::vector<char> buffer;
  double peer = MedianPerCall(
      [&] { tolvane::bench::EnumerateLikeTheConsole(manager, SERVICE_WIN32, buffer); });
  // Where the rest goes: the calls the console makes for each row, each a
  // round trip to the service manager.
  std::vector<std::string> names;
  for (const auto& listed : tolvane::checks::ListServices(SERVICE_WIN32))
    names.push_back(listed.name);
  std::vector<char> config(8192);
  double rowCalls = MedianPerCall([&] {
    for (const auto& name : names) {
      SC_HANDLE service = OpenServiceA(manager, name.c_str(), SERVICE_ALL_ACCESS);
      DWORD needed = 0;
      QueryServiceConfigA(service, reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(config.data()),
                          static_cast<DWORD>(config.size()), &needed);
      CloseServiceHandle(service);
    }
  });
  CloseServiceHandle(manager);

  std::printf("refresh of %d services through the console: %.3f ms\n", rows, program);
  std::printf("the two EnumServicesStatusA calls alone:     %.3f ms\n", peer);
  std::printf("ratio (console / calls alone):               %.1f\n",
              peer > 0 ? program / peer : 0.0);
  std::printf("each row's open, configuration and close:   %.3f ms\n", rowCalls);
  return 0;
}

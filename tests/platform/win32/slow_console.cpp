// SPDX-License-Identifier: GPL-3.0-or-later
// The console on a computer whose refresh waits the milliseconds given, for
// the liveness test under an X server: it says "refreshing" when the
// refresh begins and "returned" when it has, then goes.
#include <QApplication>
#include <QElapsedTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "console/console.h"
#include "platform/backend/backend.h"
#include "platform/com/com.h"
#include "platform/win32/startup.h"
#include "res/resource.h"
#include "tests/platform/win32/slow_computer.h"

namespace {

CWinApp g_application;

void Run(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char** argv) {
  const int wait = argc > 1 ? std::atoi(argv[1]) : 3000;
  tolvane::win32::StartWindowSystem(argc, argv);
  AfxInitializeFramework();
  CoInitialize(nullptr);
  tolvane::backend::Backends backends;
  backends.services = std::make_shared<tolvane::testing::SlowComputer>(
      std::make_shared<tolvane::testing::Gate>(std::chrono::milliseconds(wait)));
  tolvane::backend::InstallForTesting(backends);
  CServiceConsoleDlg console;
  console.Create(IDD_CONSOLE, nullptr);
  console.ShowWindow(SW_SHOW);
  Run(500);
  std::printf("refreshing\n");
  std::fflush(stdout);
  console.RefreshServiceList("SLOW");
  std::printf("returned\n");
  std::fflush(stdout);
  Run(300);
  console.DestroyWindow();
  tolvane::backend::ResetForTesting();
  CoUninitialize();
  return 0;
}

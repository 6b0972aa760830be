// SPDX-License-Identifier: GPL-3.0-or-later
// checks.exe: the checks of the Windows build, run under Wine by
// run-check.sh, one group a run: checks.exe GROUP [ARGUMENTS].
#include <cstdio>
#include <cstring>

#include "platform/afx/afx.h"
#include "platform/com/com.h"
#include "tests/windows/check.h"

namespace {

// The application object, as the program's own: Help reaches the help file.
class CChecksApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CChecksApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CChecksApp theChecksApp;

}  // namespace

int main(int argc, char** argv) {
  using tolvane::checks::Groups;
  if (argc < 2) {
    std::printf("usage: checks.exe GROUP [ARGUMENTS]; groups:");
    for (const auto& group : Groups()) std::printf(" %s", group.name);
    std::printf("\n");
    return 2;
  }
  tolvane::afx::platform::StartWindowSystem(argc, argv);
  AfxInitializeFramework();
  theChecksApp.SetNamesFromExecutable();
  CoInitialize(nullptr);
  theChecksApp.SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
  int status = 2;
  for (const auto& group : Groups()) {
    if (std::strcmp(group.name, argv[1]) != 0) continue;
    group.run(argc - 2, argv + 2);
    int failures = tolvane::checks::Failures();
    std::printf("%s: %s\n", group.name, failures == 0 ? "passed" : "FAILED");
    status = failures == 0 ? 0 : 1;
  }
  if (status == 2) std::printf("checks.exe: no group %s\n", argv[1]);
  CoUninitialize();
  std::fflush(stdout);
  return status;
}

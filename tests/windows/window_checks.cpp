// SPDX-License-Identifier: GPL-3.0-or-later
// The real program, tolvane.exe, started by run-window-check.sh under Wine
// on Xvfb and driven with the X server's own input (xdotool). These groups
// look at it from another process: where its tree's computer is, and what
// it shows after the click. Only messages without pointers cross processes,
// so the probe reads counts, handles and window texts.
#include <cstdio>

#include "res/resource.h"
#include "tests/windows/check.h"
#include "tests/windows/console_fixture.h"

namespace tolvane::checks {

namespace {

HWND FindConsole() {
  HWND console = nullptr;
  for (int waited = 0; waited < 30000 && console == nullptr; waited += 100) {
    console = FindWindowA(nullptr, "Tolvane");
    if (console == nullptr || !IsWindowVisible(console)) {
      console = nullptr;
      Sleep(100);
    }
  }
  return console;
}

HTREEITEM Next(HWND tree, UINT code, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(item)));
}

// Prints where a click lands on the label of the tree's first computer.
void Locate(int, char**) {
  HWND console = FindConsole();
  if (!Expect(console != nullptr, "tolvane.exe shows its console")) return;
  HWND tree = GetDlgItem(console, IDC_COMPUTER_TREE);
  HTREEITEM root = Next(tree, TVGN_ROOT, nullptr);
  HTREEITEM computer = Next(tree, TVGN_CHILD, root);
  Expect(SendMessageA(tree, TVM_GETCOUNT, 0, 0) == 2,
         "the tree holds the network and this computer");
  if (!Expect(computer != nullptr, "the tree lists this computer")) return;
  Expect(SendMessageA(GetDlgItem(console, IDC_SERVICE_LIST), LVM_GETITEMCOUNT, 0, 0) == 0,
         "no computer is chosen yet");
  // The second row; its label after two indents (the lines at the root and
  // the level) and its picture.
  int height = static_cast<int>(SendMessageA(tree, TVM_GETITEMHEIGHT, 0, 0));
  int indent = static_cast<int>(SendMessageA(tree, TVM_GETINDENT, 0, 0));
  POINT label{2 * indent + 16 + 6, height + height / 2};
  ClientToScreen(tree, &label);
  std::printf("CLICK %ld %ld\n", static_cast<long>(label.x), static_cast<long>(label.y));
}

// After the click: the computer is chosen and its services are listed.
void Shown(int, char**) {
  HWND console = FindConsole();
  if (!Expect(console != nullptr, "tolvane.exe shows its console")) return;
  HWND tree = GetDlgItem(console, IDC_COMPUTER_TREE);
  HWND list = GetDlgItem(console, IDC_SERVICE_LIST);
  HTREEITEM computer = Next(tree, TVGN_CHILD, Next(tree, TVGN_ROOT, nullptr));
  auto services = static_cast<LRESULT>(ListServices(SERVICE_WIN32).size());
  bool chosen = false;
  LRESULT rows = 0;
  for (int waited = 0; waited < 15000; waited += 100) {
    chosen = Next(tree, TVGN_CARET, nullptr) == computer;
    rows = SendMessageA(list, LVM_GETITEMCOUNT, 0, 0);
    if (chosen && rows == services) break;
    Sleep(100);
  }
  Expect(chosen, "the click chose this computer");
  Expect(rows == services, "the list shows its " + std::to_string(services) + " services, not " +
                               std::to_string(rows));
}

const bool kAdded = AddGroup("window-locate", &Locate) && AddGroup("window-shown", &Shown);

}  // namespace

}  // namespace tolvane::checks

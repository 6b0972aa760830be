// SPDX-License-Identifier: GPL-3.0-or-later
// Bringing the window system up and down: the toolkit's application, the
// input bridge, the platform's window classes, fonts and stock objects.

#include <QApplication>

#include "platform/win32/startup.h"
#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {
QApplication* g_ownApplication = nullptr;
}  // namespace

void RegisterPlatformClasses() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterDialogClass();
  RegisterStaticClass();
  RegisterButtonClass();
  RegisterEditClass();
  RegisterListBoxClass();
  RegisterListViewClass();
  RegisterTreeViewClass();
  RegisterToolTipClass();
}

void EnsureInitialized() {
  if (!InstallInputBridge()) return;
  InstallCallKeeper();
  RegisterPlatformClasses();
  LoadPlatformFonts();
  // The stock objects hold the toolkit's fonts and pictures: they go while
  // it still runs.
  qAddPostRoutine(FreeStockObjects);
}

void StartWindowSystem(int& argc, char** argv) {
  if (QApplication::instance() == nullptr) {
    g_ownApplication = new QApplication(argc, argv);
    // The desktop's style would be the platform's; the program expects the
    // classic grey one.
    QApplication::setStyle("windows");
  }
  EnsureInitialized();
}

void StopWindowSystem() {
  // Top-level windows still open go first, while the application can still
  // tell them.
  std::vector<HWND> tops;
  for (auto& [id, record] : AllWindows()) {
    if ((record->style & WS_CHILD) == 0) tops.push_back(record->handle);
  }
  for (HWND w : tops) {
    if (IsWindow(w)) DestroyWindow(w);
  }
  ForgetInputBridge();
  RemoveCallKeeper();
  delete g_ownApplication;
  g_ownApplication = nullptr;
}
}  // namespace tolvane::win32

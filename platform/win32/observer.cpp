// SPDX-License-Identifier: GPL-3.0-or-later
// The test observer of the platform's interactive parts, and what an observer
// does by default.

#include "platform/win32/observer.h"

#include <atomic>

namespace tolvane::platform {

namespace {
std::atomic<Observer*> g_observer{nullptr};
}

int Observer::OnMessageBox(HWND, const std::string&, const std::string&, UINT) {
  return 1;  // IDOK
}
void Observer::OnMessageBeep(UINT) {}
void Observer::OnWaitCursor(int) {}
std::optional<int> Observer::OnShellExecute(const std::string&, const std::string&, int) {
  return std::nullopt;
}
std::optional<unsigned> Observer::OnWinExec(const std::string&, int) { return std::nullopt; }

Observer* GetObserver() { return g_observer.load(); }
Observer* SetObserver(Observer* observer) { return g_observer.exchange(observer); }

}  // namespace tolvane::platform

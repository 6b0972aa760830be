// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/ui_test.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/backend/backend.h"
#include "platform/sim/sim.h"
#include "platform/win32/window_internal.h"

namespace tolvane::testing {

// The observer replaced here is put back by the destructor, so recorders may be nested but must go
// in the reverse order of their creation.
RecordingObserver::RecordingObserver() : m_previous(platform::SetObserver(this)) {}
RecordingObserver::~RecordingObserver() { platform::SetObserver(m_previous); }

int RecordingObserver::OnMessageBox(HWND owner, const std::string& text, const std::string& caption,
                                    UINT type) {
  // The box is recorded before the callback runs, so the callback already finds it in boxes and
  // events.
  boxes.push_back(Box{owner, text, caption, type});
  events.push_back("box");
  if (whileBoxShown) whileBoxShown(boxes.back());
  return IDOK;
}

void RecordingObserver::OnMessageBeep(UINT type) {
  beeps.push_back(type);
  events.push_back("beep");
}

void RecordingObserver::OnWaitCursor(int depth) {
  waitDepths.push_back(depth);
  events.push_back("wait:" + std::to_string(depth));
}

std::optional<int> RecordingObserver::OnShellExecute(const std::string& verb,
                                                     const std::string& file, int showCommand) {
  shellCalls.push_back(ShellCall{verb, file, showCommand});
  events.push_back("shell");
  return shellResult;
}

std::optional<unsigned> RecordingObserver::OnWinExec(const std::string& commandLine,
                                                     int /*showCommand*/) {
  commandLines.push_back(commandLine);
  events.push_back("winexec");
  return winExecResult;
}

QWidget* WidgetOf(HWND window) {
  win32::WindowRecord* record = win32::Find(window);
  return record != nullptr ? record->widget.data() : nullptr;
}

QWidget* WidgetOf(const CWnd& window) { return WidgetOf(window.m_hWnd); }

INT_PTR RunModal(CDialog& dialog, const std::function<void()>& whileRunning) {
  bool ran = false;
  // DoModal blocks, so the call is queued beforehand and runs from the dialog's own loop.
  QTimer::singleShot(0, [&]() {
    ran = true;
    // Input goes to the active window: wait until the dialog is it.
    if (QWidget* widget = WidgetOf(dialog.m_hWnd)) (void)QTest::qWaitForWindowActive(widget, 2000);
    if (whileRunning) whileRunning();
    // whileRunning may have ended the dialog itself, and its result must then stand. Otherwise
    // IDCANCEL ends it here, or DoModal would not return.
    if (dialog.m_hWnd != nullptr && !IsDialogEnded(dialog.m_hWnd)) dialog.EndDialog(IDCANCEL);
  });
  INT_PTR result = dialog.DoModal();
  // The queued call refers to local variables of this function, so it must run before they go.
  if (!ran) {
    // The dialog never reached its loop; let the pending call go harmlessly.
    ProcessEvents();
  }
  return result;
}

void ProcessEvents() {
  // Handling an event can queue another, such as a repaint after a posted message, so one pass may
  // not be enough.
  for (int i = 0; i < 3; ++i) QApplication::processEvents();
}

SimulatedNetwork::SimulatedNetwork(const std::string& json) {
  std::string error;
  std::optional<backend::Backends> backends = sim::LoadText(json, "test-network.json", error);
  if (!backends) {
    // A constructor can't use ASSERT, so the failure is recorded and the test goes on, with
    // network() null and no back ends installed.
    ADD_FAILURE() << "the test network does not load: " << error;
    return;
  }
  m_network = sim::NetworkOf(*backends);
  backend::InstallForTesting(*backends);
}

SimulatedNetwork::~SimulatedNetwork() { backend::ResetForTesting(); }

}  // namespace tolvane::testing

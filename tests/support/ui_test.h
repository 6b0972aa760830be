// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers for tests of windows and dialogs.
#pragma once

#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afx.h"
#include "platform/win32/observer.h"

namespace tolvane::sim {
class Network;
}

namespace tolvane::testing {

// Records what the platform would have shown or sounded; answers message
// boxes with OK (or what the test sets) without blocking.
class RecordingObserver : public platform::Observer {
 public:
  struct Box {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
  };
  struct ShellCall {
    std::string verb;
    std::string file;
    int show;
  };

  RecordingObserver();
  ~RecordingObserver() override;

  int OnMessageBox(HWND owner, const std::string& text, const std::string& caption,
                   UINT type) override;
  void OnMessageBeep(UINT type) override;
  void OnWaitCursor(int depth) override;
  std::optional<int> OnShellExecute(const std::string& verb, const std::string& file,
                                    int showCommand) override;
  std::optional<unsigned> OnWinExec(const std::string& commandLine, int showCommand) override;

  std::vector<Box> boxes;
  std::vector<UINT> beeps;
  std::vector<int> waitDepths;
  std::vector<ShellCall> shellCalls;
  std::vector<std::string> commandLines;
  // Events in the order they happened: "box", "beep", "wait:N", "shell".
  std::vector<std::string> events;
  // When set, ShellExecute and WinExec stop here with these results.
  std::optional<int> shellResult;
  std::optional<unsigned> winExecResult;
  // Runs while a message box is "up" (the window system still runs).
  std::function<void(const Box&)> whileBoxShown;

 private:
  platform::Observer* m_previous;
};

// The Qt widget that shows a window.
QWidget* WidgetOf(HWND window);
QWidget* WidgetOf(const CWnd& window);

// Runs dialog.DoModal(); once the dialog's loop runs, calls whileRunning.
// When whileRunning leaves the dialog running, it is ended with IDCANCEL.
INT_PTR RunModal(CDialog& dialog, const std::function<void()>& whileRunning);

// Lets queued events (repaints, posted messages) run.
void ProcessEvents();

// A JSON network for the simulated platform, installed for this process's
// back ends until the object goes.
class SimulatedNetwork {
 public:
  explicit SimulatedNetwork(const std::string& json);
  ~SimulatedNetwork();
  SimulatedNetwork(const SimulatedNetwork&) = delete;
  SimulatedNetwork& operator=(const SimulatedNetwork&) = delete;

  // The network behind the back ends, to look at its requests and states or
  // to change them; nullptr when the text did not load.
  const std::shared_ptr<sim::Network>& network() const { return m_network; }

 private:
  std::shared_ptr<sim::Network> m_network;
};

}  // namespace tolvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// What tests see of the platform's interactive parts. With an observer
// installed, message boxes are answered by it instead of being shown, beeps
// are reported instead of sounded, the shell's calls are reported before they
// are carried out, and every change of the wait cursor is reported; nothing
// blocks.
#pragma once

#include <optional>
#include <string>

#include "platform/base/win32types.h"

namespace tolvane::platform {

class Observer {
 public:
  virtual ~Observer() = default;
  // Returns the button the user "pressed" (IDOK = 1 by default).
  virtual int OnMessageBox(HWND owner, const std::string& text, const std::string& caption,
                           UINT type);
  virtual void OnMessageBeep(UINT type);
  // depth: the wait cursor's nesting count after the change.
  virtual void OnWaitCursor(int depth);
  // Reported before the call reaches the back end. A value stops the call
  // there and becomes its result.
  virtual std::optional<int> OnShellExecute(const std::string& verb, const std::string& file,
                                            int showCommand);
  virtual std::optional<unsigned> OnWinExec(const std::string& commandLine, int showCommand);
};

// The installed observer, or nullptr.
Observer* GetObserver();
// Installs an observer (nullptr removes it); returns the previous one.
Observer* SetObserver(Observer* observer);

}  // namespace tolvane::platform

// SPDX-License-Identifier: GPL-3.0-or-later
// The console of the Windows build, made by the checks as the program makes
// it (from its template, over Windows' own service manager), but modeless,
// so that a check can work it and read it between messages.
#pragma once

#include <string>
#include <vector>

#include "console/console.h"

namespace tolvane::checks {

// Hands the queued messages to their windows for about ms milliseconds,
// through the class library's message filter as its modal loop does.
void Pump(int ms);

// Waits up to ms milliseconds, pumping, until done() says so.
template <typename Done>
bool PumpUntil(Done done, int ms) {
  for (int waited = 0; waited < ms; waited += 50) {
    if (done()) return true;
    Pump(50);
  }
  return done();
}

class Console {
 public:
  Console();
  ~Console();
  HWND Window() const { return m_dialog.m_hWnd; }
  CServiceConsoleDlg& Dialog() { return m_dialog; }
  HWND Item(int id) const { return GetDlgItem(m_dialog.m_hWnd, id); }
  // The tree's first computer (the one under the network's root).
  HTREEITEM FirstComputer() const;
  std::string TreeText(HTREEITEM item) const;
  // Chooses the computer as a click on it would.
  void Select(HTREEITEM item);
  // A click on a button of the console.
  void Click(int id);
  int RowCount() const;
  std::string Text(int row, int column) const;
  int Image(int row, int column) const;
  // The row whose service name is name, or -1.
  int RowOf(const std::string& name) const;
  // Makes the row the list's only selected one.
  void SelectRow(int row);

 private:
  CServiceConsoleDlg m_dialog;
};

// What Windows' service manager itself lists: names and display names of
// the type's services, in its order, with their states.
struct Listed {
  std::string name;
  std::string displayName;
  DWORD state;
};
std::vector<Listed> ListServices(DWORD type);

// The state of a service, asked of the service manager; 0 when it cannot
// be asked.
DWORD StateOf(const std::string& name);
// Its start type and the rest of its configuration; false when unreadable.
struct Config {
  DWORD startType = 0;
  std::string account;
  std::string binaryPath;
  std::string displayName;
  std::vector<std::string> dependencies;
};
bool ConfigOf(const std::string& name, Config& config);

// The texts and list pictures the console shows for a state and a start type.
std::string StateText(DWORD state);
std::string StartTypeText(DWORD startType);

}  // namespace tolvane::checks

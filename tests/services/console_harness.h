// SPDX-License-Identifier: GPL-3.0-or-later
// What the tests of the service list, the commands, the Service Info box and
// the computer tree share: a console whose members are in reach, running on
// a simulated network, and readers of what its controls show.
#pragma once

#include <QObject>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/advapi/services.h"
#include "platform/sim/sim.h"
#include "tests/support/ui_test.h"

namespace tolvane::testing {

// The application's name, which titles the framework's message boxes.
inline constexpr char kAppName[] = "Tolvane Tests";

class TestConsole : public CServiceConsoleDlg {
 public:
  using CServiceConsoleDlg::m_dwServiceType;
  using CServiceConsoleDlg::m_listServices;
  using CServiceConsoleDlg::m_nStateFilter;
  using CServiceConsoleDlg::m_strCurrentMachine;
  using CServiceConsoleDlg::m_treeComputers;
};

// One row of the service list, as the list holds it.
struct ServiceRow {
  std::string name;
  std::string displayName;
  std::string status;
  int statusImage = -1;
  std::string startType;
  int startTypeImage = -1;
  SC_HANDLE handle = nullptr;

  bool operator==(const ServiceRow&) const = default;
};
void PrintTo(const ServiceRow& row, std::ostream* out);

std::vector<ServiceRow> RowsOf(const CListCtrl& list);
std::vector<std::string> NamesOf(const std::vector<ServiceRow>& rows);

// What the service manager tells through a handle of the display name,
// start type and current state; nullopt when the handle reads nothing.
struct ServiceFacts {
  std::string displayName;
  DWORD startType = 0;
  DWORD state = 0;
};
std::optional<ServiceFacts> FactsOf(SC_HANDLE service);

// What the Service Info box showed in its fields and its list.
struct InfoView {
  std::string displayName;
  std::string accountName;
  std::string binaryPath;
  std::vector<std::string> dependencies;

  bool operator==(const InfoView&) const = default;
};
void PrintTo(const InfoView& view, std::ostream* out);

// The captions of the top-level windows that were shown while it lived.
class ShownWindows : public QObject {
 public:
  ShownWindows();
  ~ShownWindows() override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  std::vector<std::string> captions;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  // Closes the console when a test left it open, then checks that no
  // service or manager handle outlived it.
  void TearDown() override;

  // Installs the network and opens the console on it; its initialisation
  // fills the tree from the network's browser.
  void Open(const std::string& json);
  // Ends the console the way its window goes: destroying it.
  void Close();
  sim::Network& Network() const;

  // The computer items under the tree's root, in the tree's order.
  std::vector<HTREEITEM> ComputerItems() const;
  std::vector<std::string> ComputerNames() const;
  HTREEITEM ComputerItem(const std::string& name, int occurrence = 0) const;
  void SelectComputer(const std::string& name, int occurrence = 0);
  void SelectRoot();

  // BM_CLICK on a button of the console.
  void Click(int id);
  std::vector<ServiceRow> Rows() const;
  int RowIndex(const std::string& name) const;
  void SelectRow(const std::string& name);

  // Presses INFO. While the Service Info box runs, reads what it shows and
  // closes it with close (its Cancel command when none is given); nullopt
  // when no box ran.
  std::optional<InfoView> PressInfo(const std::function<void(HWND box)>& close = nullptr);

  RecordingObserver m_observer;
  std::unique_ptr<SimulatedNetwork> m_network;
  std::unique_ptr<TestConsole> m_console;
  advapi::testing::HandleCounts m_handlesBefore;
};

}  // namespace tolvane::testing

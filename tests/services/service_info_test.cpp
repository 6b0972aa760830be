// SPDX-License-Identifier: GPL-3.0-or-later
// INFO and the Service Info box.
#include <QApplication>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "tests/services/console_harness.h"

namespace tolvane::testing {
namespace {

using advapi::testing::HandleKind;
using advapi::testing::KindOf;

// "Broken" can be opened and listed but its configuration cannot be read
// again; "Secret", the last, cannot be opened, so its row holds no handle.
constexpr char kNetwork[] = R"({
  "computers": [
    {"name": "ALDER",
     "services": [
       {"name": "Printing", "displayName": "Print Queue", "state": "running",
        "binaryPath": "/usr/lib/printing/queued --foreground", "accepts": ["stop", "pauseContinue"],
        "dependencies": ["Transport", "+NetworkGroup", "Alerts"]},
       {"name": "Terminal", "displayName": "Remote Shell", "binaryPath": "/usr/sbin/termd -debug",
        "startName": "ops/terminal user"},
       {"name": "Quiet", "displayName": "", "startName": "", "dependencies": ["+Base"]},
       {"name": "Broken", "displayName": "Broken Service", "state": "running", "configUnreadable": true},
       {"name": "Secret", "displayName": "Secret Service", "openRefused": true}
     ]}
  ]
})";

// A key typed into the box's focused field, as the user types it.
std::function<void(HWND)> PressKey(Qt::Key key) {
  // The key is captured by value because the returned function runs long after this call has
  // ended, from within the box's own loop.
  return [key](HWND box) {
    QWidget* widget = WidgetOf(box);
    // Focus is settled only once the window is active, so the key waits up to two seconds for
    // that. On failure the assertion leaves just this function, and PressInfo then ends the box.
    ASSERT_TRUE(QTest::qWaitForWindowActive(widget, 2000));
    QWidget* focus = QApplication::focusWidget();
    // If no widget has the focus, the key goes to the box itself.
    QTest::keyClick(focus != nullptr ? focus : widget, key);
  };
}

class ServiceInfo : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    Open(kNetwork);
    SelectComputer("ALDER");
  }

  // Reads the list anew on each call, so a handle replaced or lost in the meantime shows up. The
  // name must be in the list, as the index is not checked.
  SC_HANDLE HandleOf(const std::string& name) const {
    return Rows()[static_cast<std::size_t>(RowIndex(name))].handle;
  }
};

TEST_F(ServiceInfo, ShowsTheConfigurationOfTheSelectedRowEveryTimeAfresh) {
  // The network gives "Printing" no start name, so the account expected here is the default one.
  // The plus sign in front of a dependency is kept as it stands.
  const InfoView kPrinting{"Print Queue",
                           "LocalSystem",
                           "/usr/lib/printing/queued --foreground",
                           {"Transport", "+NetworkGroup", "Alerts"}};
  struct Case {
    const char* service;
    const char* closing;
    std::function<void(HWND)> close;
    InfoView view;
  };
  // Message and parameter are copied into the inner function, which is called after send has
  // returned.
  auto send = [](UINT message, WPARAM wParam) {
    return [=](HWND box) { SendMessage(box, message, wParam, 0); };
  };
  // One box after the other on the same console: nothing of an opening
  // carries over to the next.
  const Case kCases[] = {
      {"Printing", "Cancel", send(WM_COMMAND, IDCANCEL), kPrinting},
      {"Terminal",
       "OK",
       send(WM_COMMAND, IDOK),
       {"Remote Shell", "ops/terminal user", "/usr/sbin/termd -debug", {}}},
      // An empty account is not "no account".
      {"Quiet", "close box", send(WM_SYSCOMMAND, SC_CLOSE), {"", "", "", {"+Base"}}},
      {"Printing", "Escape", PressKey(Qt::Key_Escape), kPrinting},
      {"Terminal",
       "Enter",
       PressKey(Qt::Key_Return),
       {"Remote Shell", "ops/terminal user", "/usr/sbin/termd -debug", {}}},
  };
  std::vector<ServiceRow> rows = Rows();
  for (const Case& c : kCases) {
    // A new watcher for each case holds only the captions of this opening. Comparing with a single
    // caption also rules out a second window.
    ShownWindows shown;
    SelectRow(c.service);
    std::optional<InfoView> view = PressInfo(c.close);
    ASSERT_TRUE(view) << c.service << ": no Service Info box ran";
    EXPECT_EQ(*view, c.view) << c.service << ", closed by " << c.closing;
    EXPECT_EQ(shown.captions, std::vector<std::string>{"Service Info"}) << c.service;
    // The box works with the row's handle but does not own it, so after closing the handle must
    // still be an open service handle.
    EXPECT_EQ(KindOf(HandleOf(c.service)), HandleKind::Service) << c.service;
    EXPECT_EQ(Rows(), rows);
  }
  EXPECT_TRUE(m_observer.boxes.empty());
  // A modal box disables its owner while it runs, so the console must have been enabled again
  // after the last one.
  EXPECT_TRUE(IsWindowEnabled(m_console->m_hWnd));

  // The borrowed handle still serves the commands.
  SelectRow("Printing");
  const struct {
    int button;
    const char* status;
  } kCommands[] = {{IDC_PAUSE, "Paused"}, {IDC_START, "Running"}, {IDC_STOP, "Not running"}};
  // The order matters, as each command needs the state left by the one before: running to paused,
  // then continued, then stopped. START on a service that is already running would send nothing.
  for (const auto& command : kCommands) {
    Click(command.button);
    EXPECT_EQ(Rows()[static_cast<std::size_t>(RowIndex("Printing"))].status, command.status);
  }
  // The log has not been cleared since SetUp, so a count of three also shows that opening the
  // boxes sent no requests of their own.
  ASSERT_EQ(Network().Requests().size(), 3u);
  for (const sim::Request& request : Network().Requests()) EXPECT_EQ(request.result, 0u);
}

// Covers two ways to the same message: "Broken" has an open handle whose configuration cannot be
// read, while "Secret" has no handle at all.
TEST_F(ServiceInfo, AnUnreadableConfigurationShowsOnlyTheMessage) {
  for (const char* service : {"Broken", "Secret"}) {
    ShownWindows shown;
    // Emptied on each pass so that the count of one below belongs to this service alone.
    m_observer.boxes.clear();
    SelectRow(service);
    SC_HANDLE handle = HandleOf(service);
    std::vector<ServiceRow> rows = Rows();
    EXPECT_EQ(PressInfo(), std::nullopt) << service;
    ASSERT_EQ(m_observer.boxes.size(), 1u) << service;
    const RecordingObserver::Box& box = m_observer.boxes[0];
    EXPECT_EQ(box.text, "Unable to obtain service information!");
    EXPECT_EQ(box.caption, kAppName);
    // The type packs the button set and the icon into separate bit fields, so each is masked out
    // before it is compared.
    EXPECT_EQ(box.type & MB_TYPEMASK, static_cast<UINT>(MB_OK));
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_TRUE(shown.captions.empty())
        << service << ": " << ::testing::PrintToString(shown.captions);
    EXPECT_EQ(Rows(), rows) << service;
    // For "Secret" this means null before and after; for "Broken" it means the failed reading did
    // not replace the handle.
    EXPECT_EQ(HandleOf(service), handle);
    EXPECT_TRUE(IsWindowEnabled(m_console->m_hWnd));
  }
  // A failed reading must not close the borrowed handle either, and the STOP that follows proves
  // it by still working through the same row.
  EXPECT_EQ(KindOf(HandleOf("Broken")), HandleKind::Service);
  SelectRow("Broken");
  Click(IDC_STOP);
  EXPECT_EQ(Rows()[static_cast<std::size_t>(RowIndex("Broken"))].status, "Not running");
}

}  // namespace
}  // namespace tolvane::testing

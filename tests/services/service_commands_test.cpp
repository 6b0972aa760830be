// SPDX-License-Identifier: GPL-3.0-or-later
// START, PAUSE and STOP on the selected row.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "tests/services/console_harness.h"

namespace tolvane::testing {
namespace {

// Drives the console's START, PAUSE and STOP buttons against a simulated computer and checks both
// what reaches that computer and what the list shows afterwards. SetUp opens the console and
// selects the computer; table-driven tests then hand each case to Run, which prepares the
// service's state, clicks and compares. Requests are compared as text, rows as whole snapshots,
// and the observer's records show whether a wait cursor, message box or beep occurred. Preparation
// must finish before the snapshot and the click, since it refreshes the list and empties the logs.
constexpr DWORD kAccepted = 0;
constexpr DWORD kAccessDenied = 5;
constexpr DWORD kCannotAcceptControl = 1061;
constexpr DWORD kNotActive = 1062;

// "Web" takes every request; "Locked" refuses them all; "Faulty" accepts a
// start and then fails; "Secret", the last, cannot be opened, so its row
// holds no handle.
constexpr char kNetwork[] = R"({
  "computers": [
    {"name": "ALDER",
     "services": [
       {"name": "Web", "displayName": "Web Server", "state": "running", "startType": "automatic",
        "accepts": ["stop", "pauseContinue"]},
       {"name": "Locked", "displayName": "Locked Down", "state": "running", "startType": "manual",
        "accepts": ["stop", "pauseContinue"], "refuseStart": true, "refuseControl": true},
       {"name": "Faulty", "displayName": "Faulty Service", "startType": "manual", "failsToStart": true},
       {"name": "Secret", "displayName": "Secret Service", "state": "running", "openRefused": true}
     ]}
  ]
})";

// When control is empty no request is expected and result is not looked at. When status is null
// the row must stay as it was and statusImage is ignored.
struct Case {
  int button;
  const char* service;
  DWORD state;                   // before the command
  std::optional<DWORD> control;  // what reaches the computer
  DWORD result;                  // its answer
  const char* status;            // the row's status afterwards; nullptr: unchanged
  int statusImage;
};

const char* ButtonName(int button) {
  switch (button) {
    case IDC_START:
      return "START";
    case IDC_PAUSE:
      return "PAUSE";
    case IDC_STOP:
      return "STOP";
    default:
      return "INFO";
  }
}

// Logged and expected requests both go through this, so they compare as plain strings and a
// mismatch is readable. A refused start of "Locked" becomes "ALDER/Locked control 0 result 5".
std::string Describe(const std::string& computer, const std::string& service, DWORD control,
                     DWORD result) {
  return computer + "/" + service + " control " + std::to_string(control) + " result " +
         std::to_string(result);
}

class ServiceCommands : public ConsoleTest {
 protected:
  // The requests that reached a computer.
  std::vector<std::string> Requests() const {
    std::vector<std::string> log;
    for (const sim::Request& r : Network().Requests()) {
      log.push_back(Describe(r.computer, r.service, r.control, r.result));
    }
    return log;
  }

  void SetUp() override {
    // The base must take its handle baseline before Open creates a console that holds handles.
    ConsoleTest::SetUp();
    Open(kNetwork);
    SelectComputer("ALDER");
  }

  // Puts the service into the state, lists again and selects its row; the
  // request log and the observer start afresh.
  void Prepare(const char* service, DWORD state) {
    // This changes the simulated computer behind the console's back, so the list has to be
    // refreshed before its row shows the new state.
    ASSERT_TRUE(Network().SetState("ALDER", service, state));
    Click(IDC_RADIO_ALL);
    SelectRow(service);
    // Clearing comes last so that nothing recorded while listing and selecting is counted against
    // the command under test.
    Network().ClearRequests();
    m_observer.waitDepths.clear();
  }

  // Prepares its own state each time, so cases can share one console and do not depend on how the
  // previous one ended.
  void Run(const Case& c) {
    std::string what = std::string(ButtonName(c.button)) + " on " + c.service + " in state " +
                       std::to_string(c.state);
    Prepare(c.service, c.state);
    std::vector<ServiceRow> before = Rows();
    Click(c.button);
    std::vector<ServiceRow> after = Rows();

    std::vector<std::string> requests;
    if (c.control) requests.push_back(Describe("ALDER", c.service, *c.control, c.result));
    EXPECT_EQ(Requests(), requests) << what;
    // The wait cursor shows for a request only.
    std::vector<int> waits;
    // The depth goes up to 1 and back to 0, so exactly one wait is expected and it must have ended
    // by the time the click returns.
    if (c.control) waits = {1, 0};
    EXPECT_EQ(m_observer.waitDepths, waits) << what;
    EXPECT_TRUE(m_observer.boxes.empty()) << what;
    EXPECT_TRUE(m_observer.beeps.empty()) << what;

    // Only the status cells of the row change, and only on acceptance.
    std::vector<ServiceRow> expected = before;
    if (c.status != nullptr) {
      // The index comes from the live list but is applied to the earlier snapshot, which relies on
      // a command not reordering rows. The full comparison below also covers the other rows, the
      // start type and the handles.
      ServiceRow& row = expected[static_cast<std::size_t>(RowIndex(c.service))];
      row.status = c.status;
      row.statusImage = c.statusImage;
    }
    EXPECT_EQ(after, expected) << what;
  }
};

// START chooses its request by state: a stopped service is started, logged as control 0, and a
// paused one gets the continue control. The row changes only when the answer is kAccepted.
TEST_F(ServiceCommands, StartStartsAStoppedServiceAndContinuesAPausedOne) {
  const Case kCases[] = {
      {IDC_START, "Web", SERVICE_STOPPED, 0, kAccepted, "Running", 2},
      {IDC_START, "Web", SERVICE_PAUSED, SERVICE_CONTROL_CONTINUE, kAccepted, "Running", 2},
      // Any other state sends nothing.
      {IDC_START, "Web", SERVICE_RUNNING, std::nullopt, 0, nullptr, 0},
      {IDC_START, "Web", SERVICE_START_PENDING, std::nullopt, 0, nullptr, 0},
      {IDC_START, "Web", SERVICE_STOP_PENDING, std::nullopt, 0, nullptr, 0},
      {IDC_START, "Web", SERVICE_CONTINUE_PENDING, std::nullopt, 0, nullptr, 0},
      {IDC_START, "Web", SERVICE_PAUSE_PENDING, std::nullopt, 0, nullptr, 0},
      // A refused request leaves the row as it was.
      {IDC_START, "Locked", SERVICE_STOPPED, 0, kAccessDenied, nullptr, 0},
      {IDC_START, "Locked", SERVICE_PAUSED, SERVICE_CONTROL_CONTINUE, kAccessDenied, nullptr, 0},
  };
  for (const Case& c : kCases) Run(c);
}

// Unlike START, these two buttons leave it to the computer to judge the state. PAUSE on a stopped
// service is still sent and comes back as 1062, and during a pending start as 1061; in both cases
// the row stays unchanged.
TEST_F(ServiceCommands, PauseAndStopAreSentWhateverTheState) {
  const Case kCases[] = {
      {IDC_PAUSE, "Web", SERVICE_RUNNING, SERVICE_CONTROL_PAUSE, kAccepted, "Paused", 5},
      {IDC_PAUSE, "Web", SERVICE_PAUSED, SERVICE_CONTROL_PAUSE, kAccepted, "Paused", 5},
      {IDC_PAUSE, "Web", SERVICE_STOPPED, SERVICE_CONTROL_PAUSE, kNotActive, nullptr, 0},
      {IDC_PAUSE, "Web", SERVICE_START_PENDING, SERVICE_CONTROL_PAUSE, kCannotAcceptControl,
       nullptr, 0},
      {IDC_PAUSE, "Locked", SERVICE_RUNNING, SERVICE_CONTROL_PAUSE, kAccessDenied, nullptr, 0},
      {IDC_STOP, "Web", SERVICE_RUNNING, SERVICE_CONTROL_STOP, kAccepted, "Not running", 3},
      {IDC_STOP, "Web", SERVICE_PAUSED, SERVICE_CONTROL_STOP, kAccepted, "Not running", 3},
      {IDC_STOP, "Web", SERVICE_STOPPED, SERVICE_CONTROL_STOP, kNotActive, nullptr, 0},
      {IDC_STOP, "Web", SERVICE_PAUSE_PENDING, SERVICE_CONTROL_STOP, kCannotAcceptControl, nullptr,
       0},
      {IDC_STOP, "Locked", SERVICE_RUNNING, SERVICE_CONTROL_STOP, kAccessDenied, nullptr, 0},
  };
  for (const Case& c : kCases) Run(c);
}

TEST_F(ServiceCommands, AnAcceptedStartShowsRunningUntilTheListIsRefreshed) {
  // The request itself is accepted, so the row is expected to read "Running" even though the
  // service fails afterwards.
  Run({IDC_START, "Faulty", SERVICE_STOPPED, 0, kAccepted, "Running", 2});
  // Looks at the computer directly, without touching the list, to show that the two now disagree.
  std::optional<backend::ServiceStatus> status = Network().PeekStatus("ALDER", "Faulty");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->currentState, SERVICE_STOPPED);
  // Listing again reads the real state, which replaces the status text and image that the accepted
  // command had set.
  Click(IDC_RADIO_ALL);
  ServiceRow row = Rows()[static_cast<std::size_t>(RowIndex("Faulty"))];
  EXPECT_EQ(row.status, "Not running");
  EXPECT_EQ(row.statusImage, 3);
}

TEST_F(ServiceCommands, ARowWithoutAHandleChangesNothing) {
  SelectRow("Secret");
  // Confirms the premise: with a handle in the row, the checks below would be testing something
  // else.
  ASSERT_EQ(Rows()[static_cast<std::size_t>(RowIndex("Secret"))].handle, nullptr);
  std::vector<ServiceRow> before = Rows();
  for (int button : {IDC_START, IDC_PAUSE, IDC_STOP}) {
    Click(button);
    // Checked after each click, so a failure names the button that caused it.
    EXPECT_EQ(Rows(), before) << ButtonName(button);
  }
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(m_observer.boxes.empty());
  EXPECT_TRUE(m_observer.beeps.empty());
}

TEST_F(ServiceCommands, WithoutASelectedRowNoButtonDoesAnything) {
  ShownWindows shown;
  std::vector<ServiceRow> before = Rows();
  // Selecting the computer must not have selected a row, or the buttons would have something to
  // act on.
  ASSERT_EQ(m_console->m_listServices.GetNextItem(-1, LVNI_SELECTED), -1);
  // Drops the waits recorded during SetUp, so that any entry found below comes from the buttons.
  m_observer.waitDepths.clear();
  for (int button : {IDC_START, IDC_PAUSE, IDC_STOP}) Click(button);
  // With no box to run a loop, PressInfo processes the queued callback itself, which finds no box
  // and leaves the view empty.
  EXPECT_EQ(PressInfo(), std::nullopt);
  EXPECT_EQ(Rows(), before);
  EXPECT_TRUE(Requests().empty());
  EXPECT_TRUE(m_observer.waitDepths.empty());
  EXPECT_TRUE(m_observer.boxes.empty());
  EXPECT_TRUE(shown.captions.empty()) << ::testing::PrintToString(shown.captions);
}

}  // namespace
}  // namespace tolvane::testing

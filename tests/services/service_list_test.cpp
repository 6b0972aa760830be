// SPDX-License-Identifier: GPL-3.0-or-later
// The service list: its rows, the filters, the handles the rows own and the
// buffers a refresh uses.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "platform/win32/kernel.h"
#include "tests/services/console_harness.h"

namespace tolvane::testing {
namespace {

using advapi::testing::GetHandleCounts;
using advapi::testing::HandleKind;
using advapi::testing::KindOf;

// ALDER enumerates its services out of name order and has one in every
// state, and drivers of the three kinds. OAK refuses to open "charlie", the
// third of its five. BIRCH cannot be reached, ASH grants no full access and
// OLDBOX has no service manager. GROWING gains a service between the sizing
// and the listing of a refresh.
constexpr char kNetwork[] = R"({
  "computers": [
    {"name": "ALDER",
     "services": [
       {"name": "Printing", "displayName": "Print Queue", "state": "running", "startType": "automatic"},
       {"name": "alerts", "displayName": "Alert Sender", "type": "shared", "startType": "manual"},
       {"name": "Catalog", "displayName": "Computer Catalog", "state": "paused", "startType": "disabled",
        "accepts": ["stop", "pauseContinue"]},
       {"name": "Dynaddr", "displayName": "Address Client", "state": "startPending", "startType": "system"},
       {"name": "Journal", "displayName": "Event Journal", "state": "stopPending", "startType": "boot"},
       {"name": "Notary", "displayName": "Logon Notary", "state": "continuePending", "startType": "manual"},
       {"name": "Messages", "displayName": "Message Relay", "type": "shared", "state": "pausePending",
        "startType": "automatic"},
       {"name": "Terminal", "displayName": "Remote Shell", "type": "shared", "state": "running",
        "startType": "disabled"}
     ],
     "drivers": [
       {"name": "uart", "displayName": "Serial Line", "type": "kernel", "state": "running", "startType": "system"},
       {"name": "Discfs", "displayName": "Disc File System", "type": "fileSystem", "startType": "disabled"},
       {"name": "Fs_Probe", "displayName": "File System Probe", "type": "recognizer", "state": "running",
        "startType": "boot"}
     ]},
    {"name": "OAK",
     "services": [
       {"name": "delta", "displayName": "Delta", "state": "running"},
       {"name": "alpha", "displayName": "Alpha"},
       {"name": "charlie", "displayName": "Charlie", "state": "paused", "openRefused": true},
       {"name": "bravo", "displayName": "Bravo"},
       {"name": "echo", "displayName": "Echo"}
     ]},
    {"name": "BIRCH", "reachable": false,
     "services": [{"name": "Web", "displayName": "Web Server", "state": "running"}]},
    {"name": "ASH", "refuseFullAccess": true, "services": [{"name": "Web"}]},
    {"name": "OLDBOX", "nt": false},
    {"name": "EMPTY"},
    {"name": "GROWING",
     "services": [{"name": "first"}, {"name": "added-after-sizing", "appearsAfterListings": 1}]},
    {"name": "ELM",
     "services": [
       {"name": "a-running", "state": "running", "startType": "automatic"},
       {"name": "b-odd", "state": 9, "startType": 7},
       {"name": "c-stopped", "state": "stopped", "startType": 4294967295}
     ]}
  ]
})";

// The numeric state and startType are compared with what the service itself reports through the
// row's handle; the texts and pictures are compared with the row. For "alerts", state 1 must show
// as "Not running" with picture 3, and start type 3 as "Manual" with picture 1.
struct Expected {
  const char* name;
  const char* displayName;
  DWORD state;
  DWORD startType;
  const char* status;
  int statusImage;
  const char* startTypeText;
  int startTypeImage;
};

// ALDER's services as "Services" with "All" lists them.
constexpr Expected kAlderServices[] = {
    {"alerts", "Alert Sender", 1, 3, "Not running", 3, "Manual", 1},
    {"Catalog", "Computer Catalog", 7, 4, "Paused", 5, "Disabled", 6},
    {"Dynaddr", "Address Client", 2, 1, "Starting", 5, "System", 7},
    {"Journal", "Event Journal", 3, 0, "Stopping", 5, "Boot", 8},
    {"Messages", "Message Relay", 6, 2, "Pause is pending", 5, "Automatic", 4},
    {"Notary", "Logon Notary", 5, 3, "Pending", 5, "Manual", 1},
    {"Printing", "Print Queue", 4, 2, "Running", 2, "Automatic", 4},
    {"Terminal", "Remote Shell", 4, 4, "Running", 2, "Disabled", 6},
};

// Each test starts with a console on kNetwork and no computer selected. A test that needs another
// network calls Open again, as the buffer test at the end does for each of its cases.
class ServiceList : public ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    Open(kNetwork);
  }

  // Every handle of the rows, which must all be open.
  static std::vector<SC_HANDLE> OpenHandles(const std::vector<ServiceRow>& rows) {
    // The result holds plain handle values and owns nothing: the rows still own the handles. Tests
    // keep the values past a refresh and ask KindOf about them again. EXPECT rather than ASSERT
    // lets one bad row be reported by name while the others are still checked.
    std::vector<SC_HANDLE> handles;
    for (const ServiceRow& row : rows) {
      EXPECT_EQ(KindOf(row.handle), HandleKind::Service) << row.name;
      handles.push_back(row.handle);
    }
    return handles;
  }
};

// ALDER enumerates "Printing" first and "alerts" second, so a list left in enumeration order fails
// here. The expected order ignores case: "alerts" comes before "Catalog", which an ordering by
// character code would reverse.
TEST_F(ServiceList, RowsAreInNameOrderAndEachRowIsItsOwnService) {
  SelectComputer("ALDER");
  std::vector<ServiceRow> rows = Rows();
  // The loop below indexes kAlderServices by row number, so a list of another length must end the
  // test here.
  ASSERT_EQ(rows.size(), std::size(kAlderServices)) << ::testing::PrintToString(rows);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Expected& want = kAlderServices[i];
    const ServiceRow& row = rows[i];
    // The handle value can't be known beforehand, so it is copied from the row itself. The
    // comparison therefore covers the texts and pictures only; the handle is checked through
    // FactsOf below.
    ServiceRow expected{want.name,          want.displayName,    want.status, want.statusImage,
                        want.startTypeText, want.startTypeImage, row.handle};
    EXPECT_EQ(row, expected);
    // The handle reaches the service of the row, not a neighbour's.
    std::optional<ServiceFacts> facts = FactsOf(row.handle);
    ASSERT_TRUE(facts) << row.name;
    EXPECT_EQ(facts->displayName, want.displayName) << row.name;
    EXPECT_EQ(facts->startType, want.startType) << row.name;
    EXPECT_EQ(facts->state, want.state) << row.name;
  }
  // A set drops duplicates, so two rows sharing one handle would leave it smaller than the list.
  std::set<SC_HANDLE> distinct;
  for (const ServiceRow& row : rows) distinct.insert(row.handle);
  EXPECT_EQ(distinct.size(), rows.size());
  // The observer notes the depth at each change of the wait cursor: one step up to 1 and one back
  // to 0 means a single, balanced wait for the whole selection.
  EXPECT_EQ(m_observer.waitDepths, (std::vector<int>{1, 0}));
  EXPECT_TRUE(m_observer.boxes.empty());
}

// The cases share one console and follow each other without a new selection, so each list must
// also replace the rows of the case before it.
TEST_F(ServiceList, FiltersChooseTypeAndState) {
  struct Case {
    int typeButton;
    int stateButton;
    DWORD type;
    int stateFilter;
    std::vector<std::string> names;
  };
  const Case kCases[] = {
      {IDC_RADIO_SERVICES, IDC_RADIO_ACTIVE, SERVICE_WIN32, 1, {"Printing", "Terminal"}},
      // Paused and pending services are not active.
      {IDC_RADIO_SERVICES,
       IDC_RADIO_INACTIVE,
       SERVICE_WIN32,
       2,
       {"alerts", "Catalog", "Dynaddr", "Journal", "Messages", "Notary"}},
      {IDC_RADIO_DRIVERS, IDC_RADIO_ALL, SERVICE_DRIVER, 0, {"Discfs", "Fs_Probe", "uart"}},
      {IDC_RADIO_DRIVERS, IDC_RADIO_ACTIVE, SERVICE_DRIVER, 1, {"Fs_Probe", "uart"}},
      {IDC_RADIO_DRIVERS, IDC_RADIO_INACTIVE, SERVICE_DRIVER, 2, {"Discfs"}},
      {IDC_RADIO_SERVICES,
       IDC_RADIO_ALL,
       SERVICE_WIN32,
       0,
       {"alerts", "Catalog", "Dynaddr", "Journal", "Messages", "Notary", "Printing", "Terminal"}},
  };
  SelectComputer("ALDER");
  // Both buttons are clicked in every case, so a case doesn't depend on the filters left by the
  // one before. The rows are read after the second click only; a list made in between, with the
  // new type and the old state filter, is not compared.
  for (const Case& c : kCases) {
    Click(c.typeButton);
    Click(c.stateButton);
    EXPECT_EQ(m_console->m_dwServiceType, c.type);
    EXPECT_EQ(m_console->m_nStateFilter, c.stateFilter);
    std::vector<ServiceRow> rows = Rows();
    EXPECT_EQ(NamesOf(rows), c.names) << "buttons " << c.typeButton << ", " << c.stateButton;
    for (const ServiceRow& row : rows) {
      std::optional<ServiceFacts> facts = FactsOf(row.handle);
      ASSERT_TRUE(facts) << row.name;
      // After filtering and sorting, the handle must still belong to the service named in its row.
      // Comparing the display name read through the handle with the one shown finds a handle that
      // ended up on another row.
      EXPECT_EQ(facts->displayName, row.displayName);
    }
  }
  EXPECT_TRUE(m_observer.boxes.empty());
  EXPECT_EQ(GetHandleCounts().openManagers, 0);
}

TEST_F(ServiceList, AFilterClickedBeforeAnyComputerOnlyChangesTheFilter) {
  struct Case {
    int button;
    DWORD type;
    int stateFilter;
  };
  // The cases build on each other and must stay in this order. A type button keeps the state
  // filter and a state button keeps the type: IDC_RADIO_SERVICES still expects filter 2 because
  // IDC_RADIO_INACTIVE was clicked just before it.
  const Case kCases[] = {
      {IDC_RADIO_DRIVERS, SERVICE_DRIVER, 0},  {IDC_RADIO_ACTIVE, SERVICE_DRIVER, 1},
      {IDC_RADIO_INACTIVE, SERVICE_DRIVER, 2}, {IDC_RADIO_SERVICES, SERVICE_WIN32, 2},
      {IDC_RADIO_ALL, SERVICE_WIN32, 0},
  };
  for (const Case& c : kCases) {
    // Without this the depths would pile up, and the second click would be compared with 1, 0, 1,
    // 0.
    m_observer.waitDepths.clear();
    Click(c.button);
    EXPECT_EQ(m_console->m_dwServiceType, c.type) << "button " << c.button;
    EXPECT_EQ(m_console->m_nStateFilter, c.stateFilter) << "button " << c.button;
    EXPECT_EQ(m_console->m_listServices.GetItemCount(), 0);
    EXPECT_EQ(m_observer.waitDepths, (std::vector<int>{1, 0})) << "button " << c.button;
  }
  // This counts managers opened since the start, not those open now, so one that was opened and
  // closed again during a click would show up too.
  EXPECT_EQ(GetHandleCounts().managersOpened, 0);
  EXPECT_TRUE(m_observer.boxes.empty());
  // The filter applies to the computer selected next.
  Click(IDC_RADIO_DRIVERS);
  // The loop ended on services in all states, so both filters differ from that here. Of ALDER's
  // three drivers "Discfs" is not running and must be left out.
  Click(IDC_RADIO_ACTIVE);
  SelectComputer("ALDER");
  EXPECT_EQ(NamesOf(Rows()), (std::vector<std::string>{"Fs_Probe", "uart"}));
}

TEST_F(ServiceList, ClickingThePressedButtonListsCurrentStatesAgain) {
  SelectComputer("ALDER");
  // These values are kept to find out later whether the second listing closed what the first one
  // opened.
  std::vector<SC_HANDLE> first = OpenHandles(Rows());
  // The states change in the network only, behind the console's back. The rows go on showing the
  // old ones until something lists the computer again.
  ASSERT_TRUE(Network().SetState("ALDER", "alerts", SERVICE_RUNNING));
  ASSERT_TRUE(Network().SetState("ALDER", "Printing", SERVICE_PAUSED));
  // "All" is already in effect, so the click changes no filter. New states can appear only if the
  // click lists again regardless.
  Click(IDC_RADIO_ALL);
  std::vector<ServiceRow> rows = Rows();
  ASSERT_EQ(rows.size(), std::size(kAlderServices));
  EXPECT_EQ(rows[static_cast<std::size_t>(RowIndex("alerts"))].status, "Running");
  EXPECT_EQ(rows[static_cast<std::size_t>(RowIndex("alerts"))].statusImage, 2);
  EXPECT_EQ(rows[static_cast<std::size_t>(RowIndex("Printing"))].status, "Paused");
  EXPECT_EQ(rows[static_cast<std::size_t>(RowIndex("Printing"))].statusImage, 5);
  // The replaced rows must have given up their handles. The check relies on the second listing not
  // being handed the same handle values again, since a reused value would count as an open
  // service.
  for (SC_HANDLE handle : first) EXPECT_EQ(KindOf(handle), HandleKind::None);
  OpenHandles(rows);
}

// ELM has state 9, start type 7 and start type 4294967295, the largest DWORD. The tests of the
// state table expect GetStateText to leave its arguments alone for a state like 9, so a lookup by
// itself does not produce "Unknown" in the row.
TEST_F(ServiceList, StatesAndStartTypesWithoutAnEntryShowUnknown) {
  // The odd state follows a running service: it shows "Unknown", not the
  // status of the row listed before it.
  SelectComputer("ELM");
  std::vector<ServiceRow> rows = Rows();
  ASSERT_EQ(NamesOf(rows), (std::vector<std::string>{"a-running", "b-odd", "c-stopped"}));
  EXPECT_EQ(rows[0].status, "Running");
  EXPECT_EQ(rows[1].status, "Unknown");
  EXPECT_EQ(rows[1].statusImage, 0);
  EXPECT_EQ(rows[1].startType, "Unknown");
  EXPECT_EQ(rows[1].startTypeImage, 0);
  EXPECT_EQ(rows[2].status, "Not running");
  EXPECT_EQ(rows[2].startType, "Unknown");
  EXPECT_EQ(rows[2].startTypeImage, 0);
  OpenHandles(rows);
}

// OAK enumerates delta, alpha, charlie, bravo, echo. The refusal at "charlie" ends the listing,
// but the three rows reached so far stay and are sorted, which puts "charlie" in the middle at
// index 1.
TEST_F(ServiceList, TheListingStopsAtAServiceThatCannotBeOpened) {
  SelectComputer("OAK");
  std::vector<ServiceRow> rows = Rows();
  // "bravo" and "echo" come after "charlie" in OAK's order.
  ASSERT_EQ(NamesOf(rows), (std::vector<std::string>{"alpha", "charlie", "delta"}));
  // The refused service keeps its row. Its name and status need no open service, but its start
  // type does, so that stays "Unknown" with picture 0, and the handle is null.
  EXPECT_EQ(rows[1], (ServiceRow{"charlie", "Charlie", "Paused", 5, "Unknown", 0, nullptr}));
  EXPECT_EQ(rows[0].startType, "Manual");
  EXPECT_EQ(rows[2].status, "Running");
  EXPECT_EQ(KindOf(rows[0].handle), HandleKind::Service);
  EXPECT_EQ(KindOf(rows[2].handle), HandleKind::Service);
  EXPECT_EQ(GetHandleCounts().openManagers, 0);
  EXPECT_EQ(m_observer.waitDepths, (std::vector<int>{1, 0}));
  EXPECT_TRUE(m_observer.boxes.empty());
  // The result is FALSE although three rows are listed: it tells that the listing is incomplete,
  // not that it is empty.
  EXPECT_FALSE(m_console->RefreshServiceList("OAK"));
}

TEST_F(ServiceList, AnUnreachableComputerGivesAnEmptyListUntilItAnswers) {
  SelectComputer("ALDER");
  std::vector<SC_HANDLE> handles = OpenHandles(Rows());
  // Drops the depths of ALDER's selection, so that the check below sees those of BIRCH alone.
  m_observer.waitDepths.clear();
  SelectComputer("BIRCH");
  EXPECT_EQ(m_console->m_listServices.GetItemCount(), 0);
  EXPECT_STREQ(m_console->m_strCurrentMachine, "BIRCH");
  EXPECT_EQ(m_observer.waitDepths, (std::vector<int>{1, 0}));
  EXPECT_TRUE(m_observer.boxes.empty());
  EXPECT_TRUE(m_observer.beeps.empty());
  // ALDER's handles must be closed even though the new computer gave no list to replace its rows.
  for (SC_HANDLE handle : handles) EXPECT_EQ(KindOf(handle), HandleKind::None);
  // The name stays, so a filter button tries again.
  ASSERT_TRUE(Network().SetReachable("BIRCH", true));
  Click(IDC_RADIO_ALL);
  EXPECT_EQ(NamesOf(Rows()), (std::vector<std::string>{"Web"}));
}

// The order of the cases matters for the row counts, because one console runs them all. The empty
// name follows ALDER's 8 rows and EMPTY follows OAK's 3, and both must end with 0. EMPTY also
// shows that no rows can still be a success.
TEST_F(ServiceList, RefreshTellsWhetherEveryEntryWasListed) {
  struct Case {
    const char* machine;
    BOOL result;
    int rows;
  };
  const Case kCases[] = {
      {"ALDER", TRUE, 8},
      {"", FALSE, 0},
      {"BIRCH", FALSE, 0},
      {"NOSUCH", FALSE, 0},
      {"ASH", FALSE, 0},
      {"OLDBOX", FALSE, 0},
      {"OAK", FALSE, 3},
      {"EMPTY", TRUE, 0},
      // What fits the buffer sized before the service came is listed.
      {"GROWING", TRUE, 1},
  };
  for (const Case& c : kCases) {
    // The quotes around the name make the case with the empty name recognisable in a failure
    // message.
    EXPECT_EQ(m_console->RefreshServiceList(c.machine), c.result) << '"' << c.machine << '"';
    EXPECT_EQ(m_console->m_listServices.GetItemCount(), c.rows) << '"' << c.machine << '"';
  }
  EXPECT_EQ(GetHandleCounts().openManagers, 0);
}

// What empties the list, and the computer it held.
struct Emptying {
  const char* name;
  const char* computer;
  long handles;  // the rows that hold one
};

// GoogleTest finds this overload by the type of its argument and uses it to print the parameter;
// without it a failure would show the raw bytes of the struct.
void PrintTo(const Emptying& c, std::ostream* out) { *out << c.computer << ", " << c.name; }

// The fixture inherits the set-up of ServiceList, so every parameter starts with its own console
// and with handle counts that its test can compare as absolute numbers.
class HandleRelease : public ServiceList, public ::testing::WithParamInterface<Emptying> {};

TEST_P(HandleRelease, EveryRowHandleIsClosedExactlyOnce) {
  const Emptying& c = GetParam();
  SelectComputer(c.computer);
  std::vector<ServiceRow> rows = Rows();
  std::vector<SC_HANDLE> handles;
  for (const ServiceRow& row : rows) {
    // A refused service has a row without a handle. OAK therefore shows 3 rows but contributes 2
    // handles, the number its parameters give.
    if (row.handle != nullptr) handles.push_back(row.handle);
  }
  ASSERT_EQ(static_cast<long>(handles.size()), c.handles);
  // Taken before the list is emptied. The service manager is needed only while listing, so it is
  // already closed again, while the service handles stay open as long as their rows.
  advapi::testing::HandleCounts listed = GetHandleCounts();
  EXPECT_EQ(listed.managersOpened, 1);
  EXPECT_EQ(listed.managersClosed, 1);
  EXPECT_EQ(listed.openManagers, 0);
  EXPECT_EQ(listed.servicesOpened, c.handles);
  EXPECT_EQ(listed.openServices, c.handles);

  std::string how = c.name;
  if (how == "refresh") {
    // This lists ALDER or OAK anew and so opens further service handles. That is why the checks at
    // the end count closed services and not open ones.
    Click(IDC_RADIO_INACTIVE);
  } else if (how == "root") {
    SelectRoot();
    EXPECT_EQ(m_console->m_listServices.GetItemCount(), 0);
    EXPECT_STREQ(m_console->m_strCurrentMachine, "");
  } else if (how == "other computer") {
    SelectComputer("ELM");
  } else if (how == "deselection") {
    ASSERT_TRUE(m_console->m_treeComputers.SelectItem(nullptr));
    EXPECT_EQ(m_console->m_listServices.GetItemCount(), 0);
    EXPECT_STREQ(m_console->m_strCurrentMachine, "");
  } else {
    // A parameter with a misspelt name stops here and doesn't pass as a case of closing.
    ASSERT_EQ(how, "closing");
    Close();
  }
  advapi::testing::HandleCounts after = GetHandleCounts();
  for (SC_HANDLE handle : handles) EXPECT_EQ(KindOf(handle), HandleKind::None);
  // Together these checks prove exactly one close per handle: no old handle is open any more, the
  // number of closes equals the number of handles, and no close failed, as a second one on the
  // same handle would.
  EXPECT_EQ(after.servicesClosed, c.handles);
  EXPECT_EQ(after.failedCloses, 0);
  EXPECT_EQ(after.openManagers, 0);
}

INSTANTIATE_TEST_SUITE_P(
    , HandleRelease,
    ::testing::Values(Emptying{"refresh", "ALDER", 8}, Emptying{"root", "ALDER", 8},
                      Emptying{"other computer", "ALDER", 8}, Emptying{"deselection", "ALDER", 8},
                      Emptying{"closing", "ALDER", 8}, Emptying{"refresh", "OAK", 2},
                      Emptying{"root", "OAK", 2}, Emptying{"other computer", "OAK", 2},
                      Emptying{"closing", "OAK", 2}),
    [](const ::testing::TestParamInfo<Emptying>& info) {
      // GoogleTest accepts only letters, digits and underscores in a parameter name, so "other
      // computer" on ALDER becomes ALDER_other_computer. Computer and action together keep the
      // names distinct, which it requires as well.
      std::string name = std::string(info.param.computer) + "_" + info.param.name;
      for (char& ch : name) {
        if (ch == ' ') ch = '_';
      }
      return name;
    });

// PINE's services differ only in the length of their binary paths, so their
// configurations differ only in size; they are read in PINE's order.
std::string PathsNetwork(const std::vector<int>& lengths, const std::string& last = "") {
  std::string services;
  for (std::size_t i = 0; i < lengths.size(); ++i) {
    if (!services.empty()) services += ",";
    // Lengths 10 and 30 give "s0" with a path of 10 characters and "s1" with one of 30. Keep the
    // list under ten entries: a tenth would be called "s9", the name the tests give to the extra
    // service.
    services += R"({"name": "s)" + std::to_string(i) + R"(", "binaryPath": ")" +
                std::string(static_cast<std::size_t>(lengths[i]), 'x') + "\"}";
  }
  // The extra service is a finished JSON object and goes in last, so it is read after the buffer
  // has been sized for the others. The comma is left out when nothing comes before it.
  if (!last.empty()) services += (services.empty() ? "" : ",") + last;
  return R"({"computers": [{"name": "PINE", "services": [)" + services + "]}]}";
}

TEST_F(ServiceList, OneConfigurationBufferServesTheRefreshAndGrowsOnlyWhenNeeded) {
  struct Case {
    const char* what;
    std::string network;
    long allocations;  // the enumeration buffer, then the configuration buffers
    int rows;
  };
  // A new configuration buffer is expected only when a path is longer than all before it. Lengths
  // 10, 30, 5, 30, 60 need one at 10, 30 and 60, so 3; with 60 first, the later ones fit and 1 is
  // enough. A refused service has no configuration read and adds none.
  const Case kCases[] = {
      {"growing twice", PathsNetwork({10, 30, 5, 30, 60}), 1 + 3, 5},
      {"largest first", PathsNetwork({60, 10, 30, 59}), 1 + 1, 4},
      {"no services", PathsNetwork({}), 1 + 0, 0},
      {"refused open", PathsNetwork({10, 40}, R"({"name": "s9", "openRefused": true})"), 1 + 2, 3},
      // Larger than the buffer, so that its configuration is read again.
      {"unreadable configuration",
       PathsNetwork(
           {10},
           R"({"name": "s9", "binaryPath": "yyyyyyyyyyyyyyyyyyyy", "configUnreadable": true})"),
       1 + 2, 2},
  };
  for (const Case& c : kCases) {
    Open(c.network);
    // Taken after Open, so that the difference covers the selection alone and not the making of
    // the console.
    kernel::testing::LocalMemoryCounts before = kernel::testing::GetLocalMemoryCounts();
    SelectComputer("PINE");
    kernel::testing::LocalMemoryCounts after = kernel::testing::GetLocalMemoryCounts();
    EXPECT_EQ(m_console->m_listServices.GetItemCount(), c.rows) << c.what;
    EXPECT_EQ(after.allocations - before.allocations, c.allocations) << c.what;
    EXPECT_EQ(after.outstanding, before.outstanding) << c.what << ": a buffer was not freed";
    for (const ServiceRow& row : Rows()) {
      // The network gives no start types, and a readable service shows "Manual". "s9" shows
      // "Unknown" for either reason, a refused open or an unreadable configuration; the name is
      // tested besides the handle because the second case need not leave the handle null.
      EXPECT_EQ(row.startType, row.handle != nullptr && row.name != "s9" ? "Manual" : "Unknown")
          << c.what << ": " << row.name;
    }
  }
}

}  // namespace
}  // namespace tolvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// The console against Wine's real service manager: what a refresh lists,
// START, PAUSE and STOP, and the Service Info box.
#include <cstdio>
#include <cstdlib>

#include "tests/windows/check.h"
#include "tests/windows/console_fixture.h"

namespace tolvane::checks {

namespace {

// Every row against what the service manager lists for the type: the same
// services, each with its state and start type, in the list's own order (its
// template sorts it by name).
void ExpectListShows(Console& console, DWORD type, const char* what) {
  std::vector<Listed> listed = ListServices(type);
  Expect(!listed.empty(), std::string(what) + ": the service manager lists some");
  Expect(console.RowCount() == static_cast<int>(listed.size()),
         std::string(what) + ": " + std::to_string(console.RowCount()) + " rows for " +
             std::to_string(listed.size()) + " listed");
  for (const Listed& entry : listed) {
    int row = console.RowOf(entry.name);
    std::string where = std::string(what) + " " + entry.name;
    if (!Expect(row >= 0, where + " has a row")) continue;
    EXPECT_EQ_TEXT(console.Text(row, 1), entry.displayName, where + " display name");
    // The state from a fresh query: nothing changes a service meanwhile.
    EXPECT_EQ_TEXT(console.Text(row, 2), StateText(StateOf(entry.name)), where + " state");
    Config config;
    Expect(ConfigOf(entry.name, config), where + ": its configuration reads");
    EXPECT_EQ_TEXT(console.Text(row, 3), StartTypeText(config.startType), where + " start type");
  }
  for (int row = 1; row < console.RowCount(); ++row) {
    Expect(lstrcmpiA(console.Text(row - 1, 0).c_str(), console.Text(row, 0).c_str()) <= 0,
           std::string(what) + ": the rows are sorted by name at row " + std::to_string(row));
  }
}

void Refresh(int, char**) {
  Console console;
  HTREEITEM computer = console.FirstComputer();
  if (!Expect(computer != nullptr, "the tree lists a computer")) return;
  char self[MAX_COMPUTERNAME_LENGTH + 1] = {0};
  DWORD length = sizeof self;
  GetComputerNameA(self, &length);
  EXPECT_EQ_TEXT(console.TreeText(computer), self, "the tree's first computer is this one");
  console.Select(computer);
  ExpectListShows(console, SERVICE_WIN32, "services");
  console.Click(IDC_RADIO_DRIVERS);
  ExpectListShows(console, SERVICE_DRIVER, "drivers");

  // The filters keep the running ones, or the others.
  console.Click(IDC_RADIO_SERVICES);
  console.Click(IDC_RADIO_ACTIVE);
  int running = 0;
  int others = 0;
  for (const Listed& entry : ListServices(SERVICE_WIN32))
    ++(entry.state == SERVICE_RUNNING ? running : others);
  Expect(console.RowCount() == running, "Active shows the running services");
  for (int row = 0; row < console.RowCount(); ++row)
    EXPECT_EQ_TEXT(console.Text(row, 2), "Running", "an active row");
  console.Click(IDC_RADIO_INACTIVE);
  Expect(console.RowCount() == others, "Inactive shows the others");

  // Wine answers a short buffer with the size of the whole list and a resume
  // handle of 0; the documented answer is the size of what did not fit and
  // a handle to go on from. The console sizes its buffer first, so it never
  // meets a short one.
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
  DWORD whole = 0;
  DWORD count = 0;
  DWORD resume = 0;
  EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, nullptr, 0, &whole, &count,
                      &resume);
  ENUM_SERVICE_STATUSA one[1];
  DWORD needed = 0;
  count = 0;
  resume = 0;
  BOOL ok = EnumServicesStatusA(manager, SERVICE_WIN32, SERVICE_STATE_ALL, one, sizeof one + 64,
                                &needed, &count, &resume);
  DWORD error = GetLastError();
  CloseServiceHandle(manager);
  Expect(!ok && error == ERROR_MORE_DATA, "a short buffer is refused with ERROR_MORE_DATA");
  char line[320];
  std::snprintf(line, sizeof line,
                "Wine: a short buffer got %lu entries, %lu bytes needed (the whole list needs "
                "%lu), resume handle %lu; documented: the bytes of the entries that did not "
                "fit, and a handle to go on from",
                static_cast<unsigned long>(count), static_cast<unsigned long>(needed),
                static_cast<unsigned long>(whole), static_cast<unsigned long>(resume));
  Note(line);

  // Wine has one service manager, whatever computer is named.
  SC_HANDLE other =
      OpenSCManagerA("TOLVANE-NO-SUCH-COMPUTER", SERVICES_ACTIVE_DATABASE, SC_MANAGER_CONNECT);
  Note(std::string("Wine: OpenSCManagerA of a computer that does not exist ") +
       (other != nullptr
            ? "opens this computer's manager (documented: the named computer's, or an error)"
            : "fails"));
  if (other != nullptr) CloseServiceHandle(other);
}

// Waits for the service to reach the state, pumping the console meanwhile.
bool Reaches(const std::string& name, DWORD state) {
  return PumpUntil([&] { return StateOf(name) == state; }, 15000);
}

void Control(int, char**) {
  const std::string kService = "Spooler";
  Console console;
  console.Select(console.FirstComputer());
  int row = console.RowOf(kService);
  if (!Expect(row >= 0, kService + " is listed")) return;
  if (StateOf(kService) != SERVICE_STOPPED) {
    Expect(false, kService + " is stopped before the check; it is " + StateText(StateOf(kService)));
    return;
  }

  // Each button: the row says at once what was asked, the service gets
  // there, and a refresh shows it from the service manager.
  struct Step {
    int button;
    const char* what;
    DWORD state;
  };
  for (const Step& step :
       {Step{IDC_START, "START", SERVICE_RUNNING}, Step{IDC_STOP, "STOP", SERVICE_STOPPED}}) {
    std::string what = std::string(step.what) + ": ";
    console.SelectRow(row);
    console.Click(step.button);
    EXPECT_EQ_TEXT(console.Text(row, 2), StateText(step.state), what + "the row shows it");
    Expect(Reaches(kService, step.state), what + "the service gets there");
    console.Click(IDC_RADIO_SERVICES);
    row = console.RowOf(kService);
    EXPECT_EQ_TEXT(console.Text(row, 2), StateText(step.state), what + "a refresh shows it");
  }

  // A service that accepts PAUSE: Wine's takes the control and reports
  // success, but none of Wine's services ever reports SERVICE_PAUSED, so
  // the row says what was asked and the service stays running.
  const std::string kPausable = "BITS";
  console.Click(IDC_RADIO_SERVICES);
  row = console.RowOf(kPausable);
  if (!Expect(row >= 0, kPausable + " is listed")) return;
  console.SelectRow(row);
  console.Click(IDC_START);
  if (!Expect(Reaches(kPausable, SERVICE_RUNNING), kPausable + " runs")) return;
  console.SelectRow(row);
  console.Click(IDC_PAUSE);
  EXPECT_EQ_TEXT(console.Text(row, 2), "Paused", "PAUSE: the row shows the state asked for");
  Pump(1000);
  Note("Wine: " + kPausable + " accepted PAUSE and is " + StateText(StateOf(kPausable)) +
       " a second later (Wine's services take the control but never report SERVICE_PAUSED)");
  console.SelectRow(row);
  console.Click(IDC_STOP);
  Expect(Reaches(kPausable, SERVICE_STOPPED), kPausable + " stops again");
}

struct InfoSeen {
  bool found = false;
  std::string displayName;
  std::string account;
  std::string binaryPath;
  int dependencies = -1;
  RECT box{};
};
InfoSeen g_seen;

BOOL CALLBACK FindInfoBox(HWND window, LPARAM) {
  char caption[64] = {0};
  GetWindowTextA(window, caption, sizeof caption);
  if (std::string(caption) != "Service Info" || !IsWindowVisible(window)) return TRUE;
  auto text = [&](int id) {
    char value[1024] = {0};
    GetDlgItemTextA(window, id, value, sizeof value);
    return std::string(value);
  };
  g_seen.found = true;
  g_seen.displayName = text(IDC_DISPLAY_NAME);
  g_seen.account = text(IDC_ACCOUNT_NAME);
  g_seen.binaryPath = text(IDC_BINARY_PATH);
  g_seen.dependencies =
      static_cast<int>(SendDlgItemMessageA(window, IDC_DEPENDENCIES, LB_GETCOUNT, 0, 0));
  GetWindowRect(window, &g_seen.box);
  PostMessageA(window, WM_COMMAND, IDCANCEL, 0);
  return FALSE;
}

void CALLBACK LookForInfoBox(HWND, UINT, UINT_PTR timer, DWORD) {
  EnumThreadWindows(GetCurrentThreadId(), &FindInfoBox, 0);
  if (g_seen.found) KillTimer(nullptr, timer);
}

void Info(int, char**) {
  Console console;
  console.Select(console.FirstComputer());
  for (const std::string name : {"Spooler", "RpcSs", "MSIServer"}) {
    Config config;
    if (!Expect(ConfigOf(name, config), name + ": its configuration reads")) continue;
    int row = console.RowOf(name);
    if (!Expect(row >= 0, name + " is listed")) continue;
    console.SelectRow(row);
    g_seen = InfoSeen{};
    // The box is modal: a timer looks at it from inside its loop and
    // closes it.
    UINT_PTR timer = SetTimer(nullptr, 0, 100, &LookForInfoBox);
    console.Click(IDC_INFO);
    KillTimer(nullptr, timer);
    if (!Expect(g_seen.found, name + ": the Service Info box opened")) continue;
    EXPECT_EQ_TEXT(g_seen.displayName, config.displayName, name + " display name");
    EXPECT_EQ_TEXT(g_seen.account, config.account.empty() ? "LocalSystem" : config.account,
                   name + " account");
    EXPECT_EQ_TEXT(g_seen.binaryPath, config.binaryPath, name + " binary path");
    Expect(g_seen.dependencies == static_cast<int>(config.dependencies.size()),
           name + ": one line per dependency");
    // Its template has no place of its own: it opens over the console's
    // middle.
    RECT owner;
    GetWindowRect(console.Window(), &owner);
    int dx = (g_seen.box.left + g_seen.box.right) - (owner.left + owner.right);
    int dy = (g_seen.box.top + g_seen.box.bottom) - (owner.top + owner.bottom);
    Expect(std::abs(dx) <= 2 && std::abs(dy) <= 2, name + ": the box is centred on the console");
  }
}

const bool kAdded =
    AddGroup("refresh", &Refresh) && AddGroup("control", &Control) && AddGroup("info", &Info);

}  // namespace

}  // namespace tolvane::checks

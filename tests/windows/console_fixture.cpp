// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/windows/console_fixture.h"

#include <cstring>

namespace tolvane::checks {

// The body runs at least once, so even a wait of 0 ms empties the queue. The time left is compared
// as a signed difference, which survives the tick count's wrap: an end of 0x10 seen from tick
// 0xFFFFFFF0 leaves 0x20, still 32 ms to go.
void Pump(int ms) {
  DWORD end = GetTickCount() + static_cast<DWORD>(ms);
  do {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
      // A message the filter takes is finished; dispatching it as well would handle it twice.
      if (CWnd::WalkPreTranslateTree(nullptr, &message)) continue;
      TranslateMessage(&message);
      DispatchMessageA(&message);
    }
    // Sleeps until new input arrives or 10 ms pass, so the loop neither spins nor oversleeps its
    // end by much.
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_ALLINPUT);
  } while (static_cast<LONG>(end - GetTickCount()) > 0);
}

Console::Console() {
  m_dialog.Create(IDD_CONSOLE);
  if (CWinApp* app = AfxGetApp()) app->m_pMainWnd = &m_dialog;
  Pump(200);
}

Console::~Console() {
  // The application must let go of the pointer first: it points at a member that dies with this
  // object.
  if (CWinApp* app = AfxGetApp()) app->m_pMainWnd = nullptr;
  m_dialog.DestroyWindow();
  Pump(50);
}

HTREEITEM Console::FirstComputer() const {
  HWND tree = Item(IDC_COMPUTER_TREE);
  auto root = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  return reinterpret_cast<HTREEITEM>(
      SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
}

std::string Console::TreeText(HTREEITEM item) const {
  char text[256] = {0};
  TVITEMA tv{};
  tv.mask = TVIF_TEXT;
  tv.hItem = item;
  tv.pszText = text;
  tv.cchTextMax = sizeof text;
  SendMessageA(Item(IDC_COMPUTER_TREE), TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&tv));
  return text;
}

void Console::Select(HTREEITEM item) {
  SendMessageA(Item(IDC_COMPUTER_TREE), TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
  Pump(50);
}

void Console::Click(int id) {
  // The click is sent, not posted, so the button's handler runs inside this call. If it opens a
  // modal box, the call returns only once that box is closed, and whatever is to close it must be
  // arranged beforehand.
  SendMessageA(Item(id), BM_CLICK, 0, 0);
  Pump(50);
}

int Console::RowCount() const {
  return static_cast<int>(SendMessageA(Item(IDC_SERVICE_LIST), LVM_GETITEMCOUNT, 0, 0));
}

std::string Console::Text(int row, int column) const {
  // Zeroed, so a row that does not exist reads as an empty text; longer texts are cut at 511
  // characters.
  char text[512] = {0};
  LVITEMA item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  SendMessageA(Item(IDC_SERVICE_LIST), LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
               reinterpret_cast<LPARAM>(&item));
  return text;
}

int Console::Image(int row, int column) const {
  LVITEMA item{};
  item.mask = LVIF_IMAGE;
  item.iItem = row;
  item.iSubItem = column;
  SendMessageA(Item(IDC_SERVICE_LIST), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  return item.iImage;
}

// Compares the first column exactly, case included. The number holds only until the list is filled
// again, so look it up anew after a refresh.
int Console::RowOf(const std::string& name) const {
  for (int row = 0; row < RowCount(); ++row) {
    if (Text(row, 0) == name) return row;
  }
  return -1;
}

void Console::SelectRow(int row) {
  HWND list = Item(IDC_SERVICE_LIST);
  LVITEMA item{};
  item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  item.state = 0;
  // Row -1 addresses all rows at once: this clears the old selection and focus before the one row
  // gets them.
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
  item.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  Pump(20);
}

std::vector<Listed> ListServices(DWORD type) {
  std::vector<Listed> listed;
  SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ENUMERATE_SERVICE);
  if (manager == nullptr) return listed;
  DWORD needed = 0;
  DWORD count = 0;
  DWORD resume = 0;
  // Meant to fail: with no buffer it only reports the bytes needed.
  EnumServicesStatusA(manager, type, SERVICE_STATE_ALL, nullptr, 0, &needed, &count, &resume);
  std::vector<char> buffer(needed);
  auto* entries = reinterpret_cast<ENUM_SERVICE_STATUSA*>(buffer.data());
  // The second call has to start from the first service again. Should the list outgrow the buffer
  // between the calls, it fails and the result stays empty.
  resume = 0;
  if (EnumServicesStatusA(manager, type, SERVICE_STATE_ALL, entries, needed, &needed, &count,
                          &resume)) {
    for (DWORD i = 0; i < count; ++i) {
      // The entries' names point into the buffer, so they are copied out before it goes.
      listed.push_back(Listed{entries[i].lpServiceName, entries[i].lpDisplayName,
                              entries[i].ServiceStatus.dwCurrentState});
    }
  }
  CloseServiceHandle(manager);
  return listed;
}

namespace {

// A service of this computer's manager, opened for what a check asks.
class OpenedService {
 public:
  OpenedService(const std::string& name, DWORD access)
      : m_manager(OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT)),
        m_service(m_manager != nullptr ? OpenServiceA(m_manager, name.c_str(), access) : nullptr) {}
  ~OpenedService() {
    if (m_service != nullptr) CloseServiceHandle(m_service);
    if (m_manager != nullptr) CloseServiceHandle(m_manager);
  }
  // A copy would close the same handles a second time.
  OpenedService(const OpenedService&) = delete;
  OpenedService& operator=(const OpenedService&) = delete;
  SC_HANDLE Handle() const { return m_service; }

 private:
  // Declared before the service because members are initialized in this order, and opening the
  // service needs the manager.
  SC_HANDLE m_manager;
  SC_HANDLE m_service;
};

}  // namespace

DWORD StateOf(const std::string& name) {
  OpenedService service(name, SERVICE_QUERY_STATUS);
  SERVICE_STATUS status{};
  // 0 is no service state, so a wait for a real state is not ended by a failed query, and
  // StateText gives "Unknown" for it.
  if (service.Handle() == nullptr || !QueryServiceStatus(service.Handle(), &status)) return 0;
  return status.dwCurrentState;
}

bool ConfigOf(const std::string& name, Config& config) {
  OpenedService service(name, SERVICE_QUERY_CONFIG);
  if (service.Handle() == nullptr) return false;
  DWORD needed = 0;
  QueryServiceConfigA(service.Handle(), nullptr, 0, &needed);
  std::vector<char> buffer(needed);
  auto* c = reinterpret_cast<QUERY_SERVICE_CONFIGA*>(buffer.data());
  // Both failures return before config is touched, so the caller's values stay as they were.
  if (needed == 0 || !QueryServiceConfigA(service.Handle(), c, needed, &needed)) return false;
  config.startType = c->dwStartType;
  config.account = c->lpServiceStartName != nullptr ? c->lpServiceStartName : "";
  config.binaryPath = c->lpBinaryPathName != nullptr ? c->lpBinaryPathName : "";
  config.displayName = c->lpDisplayName != nullptr ? c->lpDisplayName : "";
  config.dependencies.clear();
  // The names lie end to end, each with its own terminator, and an empty one ends the list:
  // "RpcSs\0http\0\0" steps 6 bytes, then 5, and gives two entries.
  for (const char* d = c->lpDependencies; d != nullptr && *d != '\0'; d += std::strlen(d) + 1)
    config.dependencies.emplace_back(d);
  return true;
}

std::string StateText(DWORD state) {
  switch (state) {
    case SERVICE_STOPPED:
      return "Not running";
    case SERVICE_START_PENDING:
      return "Starting";
    case SERVICE_STOP_PENDING:
      return "Stopping";
    case SERVICE_RUNNING:
      return "Running";
    case SERVICE_CONTINUE_PENDING:
      return "Pending";
    case SERVICE_PAUSE_PENDING:
      return "Pause is pending";
    case SERVICE_PAUSED:
      return "Paused";
    default:
      return "Unknown";
  }
}

// Boot start has the value 0, so a Config that was never filled reads as "Boot", not "Unknown";
// check ConfigOf's result first.
std::string StartTypeText(DWORD startType) {
  switch (startType) {
    case SERVICE_BOOT_START:
      return "Boot";
    case SERVICE_SYSTEM_START:
      return "System";
    case SERVICE_AUTO_START:
      return "Automatic";
    case SERVICE_DEMAND_START:
      return "Manual";
    case SERVICE_DISABLED:
      return "Disabled";
    default:
      return "Unknown";
  }
}

}  // namespace tolvane::checks

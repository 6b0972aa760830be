// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/services/console_harness.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <cstdint>

#include "platform/win32/kernel.h"
#include "platform/win32/window_internal.h"

namespace tolvane::testing {

namespace {

// Titles the message boxes as the program's own application object does.
CWinApp g_application(kAppName);

// The buffer is one character longer than the reported length because GetWindowText also writes a
// terminating null. For "Web" the length is 3, the buffer 4 and the copied count 3, so the resize
// drops the null. A window without text gives an empty string by the same path.
std::string WindowText(HWND window) {
  int length = GetWindowTextLength(window);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  int copied = GetWindowText(window, text.data(), length + 1);
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

// Everything is copied into strings, so the view stays usable after the box has been destroyed.
// The box must still exist while this runs, which is why PressInfo calls it before closing
// anything.
InfoView ReadInfo(HWND box) {
  InfoView view;
  view.displayName = WindowText(GetDlgItem(box, IDC_DISPLAY_NAME));
  view.accountName = WindowText(GetDlgItem(box, IDC_ACCOUNT_NAME));
  view.binaryPath = WindowText(GetDlgItem(box, IDC_BINARY_PATH));
  HWND list = GetDlgItem(box, IDC_DEPENDENCIES);
  // A count of zero or below skips the loop and leaves the dependencies empty.
  auto count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    auto length = SendMessage(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0);
    // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, so room is made for it
    // here and cut off again below.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessage(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(length));
    view.dependencies.push_back(text);
  }
  return view;
}

// The visible top-level window owned by the console that has the Service
// Info box's dependency list.
HWND OpenInfoBox(HWND console) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (!widget->isVisible()) continue;
    win32::WindowRecord* record = win32::FromWidget(widget);
    // A widget without a window record has no handle to ask about, so the null test must come
    // first. Comparing the owner leaves out windows that belong to something else.
    if (record == nullptr || GetWindow(record->handle, GW_OWNER) != console) continue;
    // The dependency list tells the box from any other window the console owns.
    if (GetDlgItem(record->handle, IDC_DEPENDENCIES) != nullptr) return record->handle;
  }
  return nullptr;
}

}  // namespace

// GoogleTest finds this overload by argument-dependent lookup when it prints a failed comparison,
// so it has to stay in the namespace of ServiceRow.
void PrintTo(const ServiceRow& row, std::ostream* out) {
  *out << "{" << row.name << " | " << row.displayName << " | " << row.status << " ("
       << row.statusImage << ") | " << row.startType << " (" << row.startTypeImage << ") | "
       << row.handle << "}";
}

void PrintTo(const InfoView& view, std::ostream* out) {
  *out << "{display \"" << view.displayName << "\", account \"" << view.accountName << "\", path \""
       << view.binaryPath << "\", dependencies [";
  // Each name brings its own leading space and quotes: two names print as [ "A" "B" ] and none as
  // [ ], so an empty list and an empty name look different.
  for (const std::string& name : view.dependencies) *out << " \"" << name << "\"";
  *out << " ]}";
}

// Takes a snapshot in list order. The texts are copies, so rows read before a command can be
// compared with rows read after it.
std::vector<ServiceRow> RowsOf(const CListCtrl& list) {
  std::vector<ServiceRow> rows;
  for (int i = 0; i < list.GetItemCount(); ++i) {
    ServiceRow row;
    row.name = list.GetItemText(i, 0);
    row.displayName = list.GetItemText(i, 1);
    row.status = list.GetItemText(i, 2);
    row.startType = list.GetItemText(i, 3);
    // One request structure serves both image columns: only the subitem changes between the calls.
    // When a call fails, the image in the row keeps its initial -1.
    LVITEM item{};
    item.mask = LVIF_IMAGE;
    item.iItem = i;
    item.iSubItem = 2;
    if (list.GetItem(&item)) row.statusImage = item.iImage;
    item.iSubItem = 3;
    if (list.GetItem(&item)) row.startTypeImage = item.iImage;
    // The item data carries the service handle, or null for a row without one. The copy in the row
    // is borrowed and must not be closed through it.
    row.handle = reinterpret_cast<SC_HANDLE>(list.GetItemData(i));
    rows.push_back(row);
  }
  return rows;
}

std::vector<std::string> NamesOf(const std::vector<ServiceRow>& rows) {
  std::vector<std::string> names;
  for (const ServiceRow& row : rows) names.push_back(row.name);
  return names;
}

std::optional<ServiceFacts> FactsOf(SC_HANDLE service) {
  DWORD needed = 0;
  // Asking with no buffer is expected to fail, but it reports the size needed. If that size is
  // still zero the handle could not be read at all, and there is nothing to allocate for.
  QueryServiceConfigA(service, nullptr, 0, &needed);
  if (needed == 0) return std::nullopt;
  // 8-aligned, as the records need.
  std::vector<std::uint64_t> buffer(needed / 8 + 1);
  // The division rounds down and the added element makes up for it: 20 bytes give 3 elements,
  // which is 24 bytes, and 16 bytes also give 3, with one to spare.
  auto* config = reinterpret_cast<LPQUERY_SERVICE_CONFIGA>(buffer.data());
  SERVICE_STATUS status{};
  // Both queries must succeed. The status is asked for only once the configuration has been read,
  // and a failure of either gives nullopt rather than half-filled facts.
  if (!QueryServiceConfigA(service, config, needed, &needed) ||
      !QueryServiceStatus(service, &status)) {
    return std::nullopt;
  }
  // The display name points into the buffer, so it is copied into the result's string before the
  // buffer goes.
  return ServiceFacts{config->lpDisplayName, config->dwStartType, status.dwCurrentState};
}

// A filter on the application object sees events for widgets created later too, so a test can
// start watching before the window it expects exists.
ShownWindows::ShownWindows() { QApplication::instance()->installEventFilter(this); }

ShownWindows::~ShownWindows() { QApplication::instance()->removeEventFilter(this); }

// Child controls get show events as well, so isWindow keeps only top-level windows. The
// isWidgetType test is what makes the static cast valid. A window shown twice adds its caption
// twice.
bool ShownWindows::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show && watched->isWidgetType()) {
    auto* widget = static_cast<QWidget*>(watched);
    if (widget->isWindow()) {
      win32::WindowRecord* record = win32::FromWidget(widget);
      captions.push_back(record != nullptr ? WindowText(record->handle)
                                           : widget->windowTitle().toStdString());
    }
  }
  // Returning true would swallow the event and keep it from its receiver.
  return false;
}

// The counters are reset first because TearDown compares the failed closes with zero, while it
// compares the open handles with this snapshot. A derived SetUp must call this before Open, or the
// console's own handles would enter the baseline.
void ConsoleTest::SetUp() {
  advapi::testing::ResetHandleCounters();
  m_handlesBefore = advapi::testing::GetHandleCounts();
}

void ConsoleTest::TearDown() {
  // The console has to go before the counts are taken, since handles it still holds would count as
  // left open.
  Close();
  advapi::testing::HandleCounts after = advapi::testing::GetHandleCounts();
  EXPECT_EQ(after.openServices, m_handlesBefore.openServices) << "service handles left open";
  EXPECT_EQ(after.openManagers, m_handlesBefore.openManagers) << "manager handles left open";
  EXPECT_EQ(after.failedCloses, 0) << "handles closed that were not open";
  m_network.reset();
}

void ConsoleTest::Open(const std::string& json) {
  // The old console is closed before its network is dropped, so it never outlives the network it
  // runs on.
  Close();
  // The old network goes first: its going resets the back ends.
  m_network.reset();
  m_network = std::make_unique<SimulatedNetwork>(json);
  ASSERT_NE(m_network->network(), nullptr);
  m_console = std::make_unique<TestConsole>();
  ASSERT_TRUE(m_console->Create(IDD_CONSOLE, nullptr));
  ProcessEvents();
}

// Calling this twice does no harm, as the second call finds no console. A test may have destroyed
// the window itself, in which case the handle is null and only the object is left to release.
void ConsoleTest::Close() {
  if (!m_console) return;
  if (m_console->m_hWnd != nullptr) m_console->DestroyWindow();
  m_console.reset();
  ProcessEvents();
}

// Valid only after Open has installed a network, as both pointers are followed unchecked.
sim::Network& ConsoleTest::Network() const { return *m_network->network(); }

std::vector<HTREEITEM> ConsoleTest::ComputerItems() const {
  std::vector<HTREEITEM> items;
  const CTreeCtrl& tree = m_console->m_treeComputers;
  HTREEITEM root = tree.GetRootItem();
  if (root == nullptr) return items;
  // Walks the root's direct children only; anything nested deeper is not reported.
  for (HTREEITEM item = tree.GetChildItem(root); item != nullptr;
       item = tree.GetNextSiblingItem(item)) {
    items.push_back(item);
  }
  return items;
}

std::vector<std::string> ConsoleTest::ComputerNames() const {
  std::vector<std::string> names;
  for (HTREEITEM item : ComputerItems()) {
    names.emplace_back(static_cast<LPCSTR>(m_console->m_treeComputers.GetItemText(item)));
  }
  return names;
}

// Occurrence counts from zero among items of the same name. The name is compared first, so only a
// match uses up a count: with A, B, A and occurrence 1, the first A lowers it to 0, B leaves it
// alone and the second A is returned.
HTREEITEM ConsoleTest::ComputerItem(const std::string& name, int occurrence) const {
  for (HTREEITEM item : ComputerItems()) {
    if (name == static_cast<LPCSTR>(m_console->m_treeComputers.GetItemText(item)) &&
        occurrence-- == 0) {
      return item;
    }
  }
  // An ASSERT macro cannot be used in a function that returns a value, so the failure is added
  // here and the caller checks for null.
  ADD_FAILURE() << "no computer item \"" << name << "\"";
  return nullptr;
}

void ConsoleTest::SelectComputer(const std::string& name, int occurrence) {
  HTREEITEM item = ComputerItem(name, occurrence);
  ASSERT_NE(item, nullptr);
  ASSERT_TRUE(m_console->m_treeComputers.SelectItem(item));
}

void ConsoleTest::SelectRoot() {
  HTREEITEM root = m_console->m_treeComputers.GetRootItem();
  ASSERT_NE(root, nullptr);
  ASSERT_TRUE(m_console->m_treeComputers.SelectItem(root));
}

void ConsoleTest::Click(int id) {
  HWND button = ::GetDlgItem(m_console->m_hWnd, id);
  ASSERT_NE(button, nullptr) << "no button " << id;
  // SendMessage returns only after the click has been handled, so callers can read the rows
  // straight away. If the handler runs a modal box, this call lasts as long as the box does.
  SendMessage(button, BM_CLICK, 0, 0);
}

std::vector<ServiceRow> ConsoleTest::Rows() const { return RowsOf(m_console->m_listServices); }

// Gives the first row of that name, or -1 when there is none. Callers that use the result as an
// index need the row to be present.
int ConsoleTest::RowIndex(const std::string& name) const {
  std::vector<ServiceRow> rows = Rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

void ConsoleTest::SelectRow(const std::string& name) {
  int row = RowIndex(name);
  ASSERT_NE(row, -1) << "no row \"" << name << "\"";
  ASSERT_TRUE(m_console->m_listServices.SetItemState(row, LVIS_SELECTED, LVIS_SELECTED));
  // The search from -1 finds the first selected row, so this fails if an earlier row is still
  // selected as well.
  ASSERT_EQ(m_console->m_listServices.GetNextItem(-1, LVNI_SELECTED), row);
}

// Click blocks while the box runs its modal loop, so the reading and closing are queued beforehand
// and carried out from inside that loop.
std::optional<InfoView> ConsoleTest::PressInfo(const std::function<void(HWND box)>& close) {
  std::optional<InfoView> view;
  bool ran = false;
  HWND console = m_console->m_hWnd;
  // The callback refers to locals of this function, so it must have run before the function
  // returns. Either the box's loop runs it or the event processing after the click does.
  QTimer::singleShot(0, [&]() {
    ran = true;
    HWND box = OpenInfoBox(console);
    if (box == nullptr) return;
    view = ReadInfo(box);
    if (close) {
      close(box);
    } else {
      SendMessage(box, WM_COMMAND, IDCANCEL, 0);
    }
    // A close action that leaves the box running would keep Click from ever returning. The failure
    // is recorded and the box ended by force, so the rest of the tests can go on.
    if (IsWindow(box) && !IsDialogEnded(box)) {
      ADD_FAILURE() << "the Service Info box did not close";
      EndDialog(box, IDCANCEL);
    }
  });
  Click(IDC_INFO);
  // When no box ran a loop, the pending call finds none.
  if (!ran) ProcessEvents();
  return view;
}

}  // namespace tolvane::testing

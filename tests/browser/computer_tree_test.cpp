// SPDX-License-Identifier: GPL-3.0-or-later
// The computer tree: filled once from the network browser, and its selection
// choosing the computer whose services are listed.
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/netapi/netapi.h"
#include "tests/services/console_harness.h"

namespace tolvane::testing {
namespace {

using advapi::testing::GetHandleCounts;
using advapi::testing::HandleKind;
using advapi::testing::KindOf;

// The browser's order is not the names' order; OLDBOX is no NT computer.
constexpr char kCologne[] = "K\xC3\x96LN";
// Six entries give five computers in the tree, as OLDBOX is left out. The two PINE entries let a
// test change the selected item without changing the name, while alder and ALDER differ in nothing
// but letter case.
const std::string kNetwork = R"({
  "computers": [
    {"name": "PINE", "services": [{"name": "Pine-1"}, {"name": "Pine-2"}]},
    {"name": "alder", "services": [{"name": "small-alder"}]},
    {"name": "OLDBOX", "nt": false},
    {"name": "ALDER", "services": [{"name": "LARGE-ALDER"}, {"name": "Second"}]},
    {"name": ")" + std::string(kCologne) +
                             R"(", "services": [{"name": "Dom"}]},
    {"name": "PINE", "services": [{"name": "never listed"}]}
  ]
})";

class ComputerTree : public ConsoleTest {
 protected:
  // Each listing opens the service manager once, so this number counts the refreshes. It counts
  // openings and not open handles, so closing one does not lower it. The tests compare it with
  // absolute numbers and rely on it starting at zero.
  long ManagersOpened() const { return GetHandleCounts().managersOpened; }
};

TEST_F(ComputerTree, FillsTheTreeOnceInTheBrowsersOrder) {
  // Taken before the console opens and compared at the end, so the check is that filling the tree
  // frees as many buffers as it receives, whatever was outstanding earlier.
  long buffers = netapi::testing::OutstandingBuffers();
  Open(kNetwork);
  const CTreeCtrl& tree = m_console->m_treeComputers;
  HTREEITEM root = tree.GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_STREQ(tree.GetItemText(root), "Network Neighborhood");
  EXPECT_EQ(tree.GetNextSiblingItem(root), nullptr);
  EXPECT_EQ(ComputerNames(),
            (std::vector<std::string>{"PINE", "alder", "ALDER", kCologne, "PINE"}));
  // The root and the five computers.
  EXPECT_EQ(tree.GetCount(), 6u);

  // Starting at -1 keeps a call that succeeds without writing its outputs from passing as picture
  // 0.
  int image = -1;
  int selected = -1;
  ASSERT_TRUE(tree.GetItemImage(root, image, selected));
  EXPECT_EQ(image, 0);
  EXPECT_EQ(selected, 0);
  for (HTREEITEM item : ComputerItems()) {
    ASSERT_TRUE(tree.GetItemImage(item, image, selected));
    EXPECT_EQ(image, 1);
    EXPECT_EQ(selected, 1);
  }
  TVITEM state{};
  // Only the state is asked for, so no text buffer has to be supplied.
  state.mask = TVIF_STATE;
  state.hItem = root;
  ASSERT_TRUE(tree.SendMessage(TVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&state)));
  EXPECT_NE(state.state & TVIS_EXPANDED, 0u) << "the root is not expanded";

  // Nothing is listed or asked before a computer is selected; the focus in
  // the tree selects at most its root.
  HTREEITEM selection = tree.GetSelectedItem();
  EXPECT_TRUE(selection == nullptr || selection == root) << tree.GetItemText(selection);
  EXPECT_EQ(m_console->m_listServices.GetItemCount(), 0);
  // Filling the tree must not contact any computer; that waits for a selection.
  EXPECT_EQ(ManagersOpened(), 0);
  EXPECT_EQ(netapi::testing::OutstandingBuffers(), buffers);
  EXPECT_TRUE(m_observer.boxes.empty());
}

TEST_F(ComputerTree, ABrowserFailureLeavesTheTreeEmpty) {
  struct Case {
    const char* what;
    std::string network;
    std::vector<std::string> computers;
    // Tells a failed query from an empty answer: a failure leaves no root at all, while a list
    // without NT computers still gets its root, alone.
    bool root;
  };
  const Case kCases[] = {
      {"browser not running",
       R"({"browser": {"running": false}, "computers": [{"name": "A"}]})",
       {},
       false},
      {"browser error",
       R"({"browser": {"running": false, "error": 53}, "computers": [{"name": "A"}]})",
       {},
       false},
      // A part of the list counts as none.
      {"more data",
       R"({"browser": {"moreDataAfter": 1}, "computers": [{"name": "A"}, {"name": "B"}]})",
       {},
       false},
      {"no NT computer", R"({"computers": [{"name": "A", "nt": false}]})", {}, true},
      {"no computer", R"({"computers": []})", {}, true},
  };
  for (const Case& c : kCases) {
    // Counted anew for each case, so a buffer lost in one is reported under that case's name only.
    // The partial list matters most here, since it returns a buffer although the call did not
    // succeed fully.
    long buffers = netapi::testing::OutstandingBuffers();
    Open(c.network);
    const CTreeCtrl& tree = m_console->m_treeComputers;
    EXPECT_EQ(tree.GetRootItem() != nullptr, c.root) << c.what;
    EXPECT_EQ(tree.GetCount(), c.root ? 1u : 0u) << c.what;
    EXPECT_EQ(ComputerNames(), c.computers) << c.what;
    EXPECT_EQ(netapi::testing::OutstandingBuffers(), buffers)
        << c.what << ": the buffer was not freed";
    EXPECT_TRUE(m_observer.boxes.empty()) << c.what;
  }
}

TEST_F(ComputerTree, TheRootForgetsTheComputerSoItIsListedAgain) {
  Open(kNetwork);
  SelectComputer("PINE");
  // Kept for later: the handles must be closed once the root is selected, and the names must come
  // back on the second listing.
  std::vector<ServiceRow> first = Rows();
  EXPECT_EQ(NamesOf(first), (std::vector<std::string>{"Pine-1", "Pine-2"}));
  EXPECT_STREQ(m_console->m_strCurrentMachine, "PINE");

  SelectRoot();
  EXPECT_EQ(m_console->m_listServices.GetItemCount(), 0);
  EXPECT_STREQ(m_console->m_strCurrentMachine, "");
  // Emptying the list has to close the service handles its rows held, or they would leak at each
  // change of computer.
  for (const ServiceRow& row : first) EXPECT_EQ(KindOf(row.handle), HandleKind::None);
  // A filter button then only changes the filter.
  Click(IDC_RADIO_INACTIVE);
  EXPECT_EQ(m_console->m_nStateFilter, 2);
  EXPECT_EQ(m_console->m_listServices.GetItemCount(), 0);
  // Still the one opening from PINE: with no current computer the filter button has nothing to
  // refresh.
  EXPECT_EQ(ManagersOpened(), 1);
  // Back to all services, or the inactive filter would still apply to the listing below.
  Click(IDC_RADIO_ALL);

  SelectComputer("PINE");
  EXPECT_EQ(ManagersOpened(), 2);
  // Names are compared instead of whole rows, because the second listing holds newly opened
  // handles.
  EXPECT_EQ(NamesOf(Rows()), NamesOf(first));
  EXPECT_STREQ(m_console->m_strCurrentMachine, "PINE");
  EXPECT_TRUE(m_observer.boxes.empty());
}

TEST_F(ComputerTree, OnlyADifferentNameListsAgain) {
  struct Step {
    const char* name;
    // Counts from 0 among the items with the same text, so PINE with 1 is the second PINE in the
    // tree.
    int occurrence;
    long managersOpened;  // refreshes so far
    std::vector<std::string> rows;
  };
  const Step kSteps[] = {
      {"PINE", 0, 1, {"Pine-1", "Pine-2"}},
      // The same text on another item: the list stays, handles and all.
      {"PINE", 1, 1, {"Pine-1", "Pine-2"}},
      // Letter case tells computers apart, both in the tree and on the
      // network.
      {"alder", 0, 2, {"small-alder"}},
      {"ALDER", 0, 3, {"LARGE-ALDER", "Second"}},
      {"alder", 0, 4, {"small-alder"}},
      {kCologne, 0, 5, {"Dom"}},
  };
  Open(kNetwork);
  std::vector<ServiceRow> previous;
  for (const Step& step : kSteps) {
    SelectComputer(step.name, step.occurrence);
    std::vector<ServiceRow> rows = Rows();
    EXPECT_EQ(ManagersOpened(), step.managersOpened) << step.name << " #" << step.occurrence;
    EXPECT_EQ(NamesOf(rows), step.rows) << step.name << " #" << step.occurrence;
    EXPECT_STREQ(m_console->m_strCurrentMachine, step.name);
    // Only the step to the second PINE repeats the name before it. Whole rows are compared there,
    // handles included, so a needless refresh fails even though it yields the same names.
    if (step.occurrence > 0) {
      EXPECT_EQ(rows, previous);
    }
    previous = rows;
  }
  EXPECT_TRUE(m_observer.boxes.empty());
}

TEST_F(ComputerTree, TheUserMovesTheSelectionButCannotEmptyIt) {
  Open(kNetwork);
  // Keys and clicks go to the Qt widget behind the control, so the selection changes the way a
  // user changes it, not through SelectComputer.
  auto* tree = qobject_cast<QTreeWidget*>(WidgetOf(m_console->m_treeComputers));
  ASSERT_NE(tree, nullptr);
  SelectComputer("PINE");
  // Starting on the first PINE with one refresh done, four steps down add one each and reach 5.
  // The second PINE counts because the name before it was another. Home goes to the root, which
  // adds none but clears the name, so End lists PINE again and makes 6.
  struct Step {
    Qt::Key key;
    const char* machine;
    long managersOpened;
  };
  // Every computer passed is listed; the root forgets the computer.
  const Step kSteps[] = {
      {Qt::Key_Down, "alder", 2}, {Qt::Key_Down, "ALDER", 3}, {Qt::Key_Down, kCologne, 4},
      {Qt::Key_Down, "PINE", 5},  {Qt::Key_Home, "", 5},      {Qt::Key_End, "PINE", 6},
  };
  for (const Step& step : kSteps) {
    QTest::keyClick(tree, step.key);
    EXPECT_STREQ(m_console->m_strCurrentMachine, step.machine);
    EXPECT_EQ(ManagersOpened(), step.managersOpened) << step.machine;
  }

  // A click with Ctrl on the selected computer leaves it selected and listed,
  // so the tree and the list keep agreeing.
  HTREEITEM selected = m_console->m_treeComputers.GetSelectedItem();
  ASSERT_NE(selected, nullptr);
  std::vector<ServiceRow> rows = Rows();
  // The rectangle is in the viewport's coordinates, which is why the click below goes to the
  // viewport and not to the tree widget.
  QRect place = tree->visualItemRect(tree->currentItem());
  // Ctrl with a click normally toggles an item in a Qt view, which would leave the tree without a
  // selection while the list still showed PINE.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::ControlModifier, place.center());
  ProcessEvents();
  EXPECT_EQ(m_console->m_treeComputers.GetSelectedItem(), selected);
  EXPECT_STREQ(m_console->m_strCurrentMachine, "PINE");
  // Equal handles show that the click did not cause a refresh either.
  EXPECT_EQ(Rows(), rows);
}

}  // namespace
}  // namespace tolvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up and shutdown of the application object.

#include "app/app.h"

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "tests/support/ui_test.h"

namespace {

using tolvane::testing::RecordingObserver;
using tolvane::testing::SimulatedNetwork;

// Names no version, and the tests that use it expect the console to open, so the simulated default
// has to count as NT.
constexpr char kNtNetwork[] = R"({"computers": [{"name": "ALDER"}]})";
// Differs from kNtNetwork only in the version, so a refusal to start can come from nothing else.
constexpr char kOtherNetwork[] = R"({"version": "0x80000A04", "computers": [{"name": "ALDER"}]})";

// Where keys go while the console runs: its focused control, or the console.
QWidget* KeyTarget() {
  // Stays null when there is no main window; the result is then whatever widget has the focus, or
  // null.
  QWidget* window = nullptr;
  if (CWnd* main = AfxGetMainWnd()) window = tolvane::testing::WidgetOf(*main);
  // A widget gets the application's focus only in an active window, so the wait comes before the
  // question. Its result is dropped because the window itself is the fallback.
  if (window != nullptr) (void)QTest::qWaitForWindowActive(window, 2000);
  QWidget* focus = QApplication::focusWidget();
  return focus != nullptr ? focus : window;
}

// The top-level windows that are showing.
int VisibleWindows() {
  int count = 0;
  // Qt also lists hidden top-level widgets, hence the visibility check before counting.
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible()) ++count;
  }
  return count;
}

// theApp is one global object shared by the tests, so its names are worked out again before and
// after each of them. The executable's path is a member so that its characters outlive SetUp.
class AppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    executable_ = "/opt/tolvane/bin/tolvane";
    tolvane::kernel::testing::SetModuleFileNameForTesting(executable_.c_str());
    theApp.SetNamesFromExecutable();
  }
  void TearDown() override {
    tolvane::kernel::testing::SetModuleFileNameForTesting(nullptr);
    // Must follow the reset of the file name, or theApp would carry this test's names into the
    // next one.
    theApp.SetNamesFromExecutable();
  }
  // Runs the console on the network in place, presses F1 in it and closes
  // whatever that opened, then the console.
  static void RunConsolePressingF1() {
    // Queued before InitInstance because that call runs the console and returns only when it has
    // closed. The timer fires inside the console's own event loop.
    QTimer::singleShot(0, []() {
      QTest::keyClick(KeyTarget(), Qt::Key_F1);
      // The target is looked up again, since F1 may have moved the focus.
      QTest::keyClick(KeyTarget(), Qt::Key_Escape);
    });
    theApp.InitInstance();
    theApp.ExitInstance();
  }
  std::string executable_;
  RecordingObserver observer_;
};

TEST_F(AppTest, RefusesAPlatformThatIsNotNtAndShowsNothingElse) {
  SimulatedNetwork network(kOtherNetwork);
  // No count can be -1, so the check for 0 also fails if the box never appeared and the hook never
  // ran.
  int visibleWhileAsking = -1;
  observer_.whileBoxShown = [&](const RecordingObserver::Box&) {
    visibleWhileAsking = VisibleWindows();
  };
  HBRUSH brushBefore = theApp.m_hDlgBkBrush;

  EXPECT_FALSE(theApp.InitInstance());

  ASSERT_EQ(1u, observer_.boxes.size());
  const RecordingObserver::Box& box = observer_.boxes[0];
  EXPECT_EQ("This program designed for Windows NT only!", box.text);
  EXPECT_EQ("tolvane", box.caption) << "the executable's name without extension";
  EXPECT_EQ(MB_OK | MB_ICONEXCLAMATION, box.type);
  EXPECT_EQ(nullptr, box.owner);
  EXPECT_EQ(0, visibleWhileAsking) << "the console is never shown";
  EXPECT_EQ(0, tolvane::com::InitializationCount()) << "COM is not initialised";
  EXPECT_EQ(brushBefore, theApp.m_hDlgBkBrush) << "the dialog colours are not set";

  // ExitInstance still runs; its release of COM finds nothing to release.
  EXPECT_EQ(0, theApp.ExitInstance());
  EXPECT_EQ(0, tolvane::com::InitializationCount());
}

TEST_F(AppTest, RunsTheConsoleAsTheMainWindowUntilItCloses) {
  SimulatedNetwork network(kNtNetwork);
  int comWhileRunning = -1;
  bool mainWindowWasConsole = false;
  COLORREF face = 0;
  // The lambda writes to locals by reference, which is sound because InitInstance does not return
  // before the console has closed, and Escape is what closes it.
  QTimer::singleShot(0, [&]() {
    comWhileRunning = tolvane::com::InitializationCount();
    CWnd* main = AfxGetMainWnd();
    mainWindowWasConsole =
        main != nullptr && main->m_hWnd != nullptr && ::IsWindowVisible(main->m_hWnd);
    face = theApp.m_crDlgBkClr;
    QTest::keyClick(KeyTarget(), Qt::Key_Escape);
  });

  EXPECT_FALSE(theApp.InitInstance()) << "the framework's loop never runs";
  EXPECT_EQ(1, comWhileRunning);
  EXPECT_TRUE(mainWindowWasConsole);
  EXPECT_EQ(RGB(192, 192, 192), face);
  EXPECT_EQ(RGB(0, 0, 0), theApp.m_crDlgTextClr);
  EXPECT_EQ(nullptr, AfxGetMainWnd()) << "nothing points at the console once it is gone";
  EXPECT_EQ(0, VisibleWindows());
  EXPECT_TRUE(observer_.boxes.empty());

  // InitInstance leaves its one COM initialisation in place even after the console has closed;
  // ExitInstance takes the count from 1 back to 0.
  EXPECT_EQ(0, theApp.ExitInstance());
  EXPECT_EQ(0, tolvane::com::InitializationCount());
}

TEST_F(AppTest, AnotherExecutableNameTitlesTheBoxesAndNamesTheHelpFile) {
  std::string renamed = "/srv/tools/ServiceDesk.bin";
  tolvane::kernel::testing::SetModuleFileNameForTesting(renamed.c_str());
  theApp.SetNamesFromExecutable();
  EXPECT_STREQ("ServiceDesk", theApp.m_pszAppName);
  // The folder is kept and the extension replaced: ServiceDesk.bin gives the title ServiceDesk and
  // the file ServiceDesk.HLP.
  EXPECT_STREQ("/srv/tools/ServiceDesk.HLP", theApp.m_pszHelpFilePath);

  {
    // The scope ends this network before the NT one below is set up. No ExitInstance is needed
    // here, as a refused start has not initialised COM.
    SimulatedNetwork network(kOtherNetwork);
    theApp.InitInstance();
  }
  ASSERT_EQ(1u, observer_.boxes.size());
  EXPECT_EQ("ServiceDesk", observer_.boxes[0].caption);

  // F1 in the console asks for that help file.
  SimulatedNetwork network(kNtNetwork);
  // Drops the refusal box, so the count of one below is the box F1 caused.
  observer_.boxes.clear();
  RunConsolePressingF1();
  ASSERT_EQ(1u, observer_.boxes.size());
  EXPECT_NE(std::string::npos, observer_.boxes[0].text.find("/srv/tools/ServiceDesk.HLP"))
      << observer_.boxes[0].text;
}

TEST_F(AppTest, AnExecutablePathTooLongForTheBufferNamesNoHelpFile) {
  // 261 characters and more do not fit the platform's path buffer.
  for (std::size_t length : {std::size_t{261}, std::size_t{300}}) {
    // The folder is filled up to the wanted length: for 261, the 5 characters of /srv/ and the 8
    // of /tolvane leave 248 letters; for 300 they leave 287.
    std::string folder = "/srv/" + std::string(length - 5 - std::strlen("/tolvane"), 'd');
    std::string tooLong = folder + "/tolvane";
    ASSERT_EQ(length, tooLong.size());
    tolvane::kernel::testing::SetModuleFileNameForTesting(tooLong.c_str());
    theApp.SetNamesFromExecutable();
    EXPECT_STREQ("", theApp.m_pszHelpFilePath) << length;
  }

  // theApp still has the empty help path from the last round of the loop, so F1 ends in a message
  // and no shell call is made.
  SimulatedNetwork network(kNtNetwork);
  RunConsolePressingF1();
  ASSERT_EQ(1u, observer_.boxes.size());
  EXPECT_EQ("Cannot find the help file.", observer_.boxes[0].text);
  EXPECT_TRUE(observer_.shellCalls.empty());
}

}  // namespace

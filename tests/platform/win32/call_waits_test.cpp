// SPDX-License-Identifier: GPL-3.0-or-later
// While the console waits on a platform call (a refresh of a slow computer),
// its windows are painted and the posted and input events wait: a click
// during the call reaches the console after it, in order, and not before.
#include <QApplication>
#include <QEvent>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

#include "console/console.h"
#include "platform/advapi/services.h"
#include "platform/backend/backend.h"
#include "platform/win32/window_internal.h"
#include "res/resource.h"
#include "tests/platform/win32/slow_computer.h"

namespace {

namespace backend = tolvane::backend;
using tolvane::testing::Gate;
using tolvane::testing::SlowComputer;

class TestConsole : public CServiceConsoleDlg {
 public:
  using CServiceConsoleDlg::m_dwServiceType;
};

// Counts the paints of every widget.
class Paints : public QObject {
 public:
  Paints() { QApplication::instance()->installEventFilter(this); }
  ~Paints() override { QApplication::instance()->removeEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++count;
    return false;
  }
  int count = 0;
};

TEST(CallWaits, TheWindowIsPaintedAndInputWaitsWhileACallWaits) {
  auto gate = std::make_shared<Gate>(std::chrono::seconds(10));
  backend::Backends backends;
  backends.services = std::make_shared<SlowComputer>(gate);
  backend::InstallForTesting(backends);
  TestConsole console;
  ASSERT_TRUE(console.Create(IDD_CONSOLE, nullptr));
  console.ShowWindow(SW_SHOW);
  QApplication::processEvents();
  QWidget* window = tolvane::win32::Find(console.m_hWnd)->widget.data();
  QWidget* drivers = tolvane::win32::Find(console.GetDlgItem(IDC_RADIO_DRIVERS)->m_hWnd)->widget;
  ASSERT_TRUE(window && drivers);

  // What the test sees while the call waits, from the window system's
  // thread; a watchdog ends the wait if it never gets to see it.
  Paints paints;
  bool sawTheCall = false;
  int paintsWhileWaiting = 0;
  DWORD typeAfterTheClick = 0;
  QTimer::singleShot(200, [&] {
    sawTheCall = gate->Waiting();
    paintsWhileWaiting = paints.count;
    window->update();
    QTimer::singleShot(200, [&] {
      paintsWhileWaiting = paints.count - paintsWhileWaiting;
      QTest::mouseClick(drivers, Qt::LeftButton);
      typeAfterTheClick = console.m_dwServiceType;
      gate->Open();
    });
  });
  std::atomic<bool> returned{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !returned; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gate->Open();
  });
  console.RefreshServiceList("SLOW");
  returned = true;
  EXPECT_TRUE(sawTheCall) << "the window system ran while the call waited";
  EXPECT_GT(paintsWhileWaiting, 0);
  EXPECT_EQ(typeAfterTheClick, static_cast<DWORD>(SERVICE_WIN32)) << "the click waited";
  EXPECT_EQ(console.m_dwServiceType, static_cast<DWORD>(SERVICE_WIN32));
  // After the call, the click is delivered: the drivers are listed.
  for (int i = 0; i < 50 && console.m_dwServiceType != SERVICE_DRIVER; ++i) {
    QApplication::processEvents();
    QTest::qWait(10);
  }
  EXPECT_EQ(console.m_dwServiceType, static_cast<DWORD>(SERVICE_DRIVER));
  watchdog.join();
  console.DestroyWindow();
  backend::ResetForTesting();
}

}  // namespace

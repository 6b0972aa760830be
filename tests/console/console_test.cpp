// SPDX-License-Identifier: GPL-3.0-or-later
// The console as the user first sees it, how it ends, its background picture,
// its picture buttons and its icon while minimised.

#include "console/console.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <gtest/gtest.h>

#include "platform/com/com.h"
#include "platform/win32/testing.h"
#include "platform/win32/window_internal.h"
#include "tests/support/ui_test.h"

namespace {

// The console belongs to an application; this one stands for the program's.
CWinApp g_application;

using tolvane::testing::RecordingObserver;
using tolvane::testing::RunModal;
using tolvane::testing::SimulatedNetwork;
using tolvane::testing::WidgetOf;

// No test here selects a computer, so the list has no rows although ALDER has a service. The
// background tests depend on that empty space.
constexpr char kNetwork[] = R"({
  "computers": [
    {"name": "ALDER", "services": [
      {"name": "PrintQueue", "displayName": "Print Queue", "state": "running", "startType": "automatic"}]},
    {"name": "BIRCH"}
  ]
})";

// Opens the console's members to the tests.
class TestConsole : public CServiceConsoleDlg {
 public:
  using CServiceConsoleDlg::m_btnInfo;
  using CServiceConsoleDlg::m_btnPause;
  using CServiceConsoleDlg::m_btnStart;
  using CServiceConsoleDlg::m_btnStop;
  using CServiceConsoleDlg::m_dwServiceType;
  using CServiceConsoleDlg::m_hIcon;
  using CServiceConsoleDlg::m_imlList;
  using CServiceConsoleDlg::m_imlTree;
  using CServiceConsoleDlg::m_linkHelp;
  using CServiceConsoleDlg::m_linkMail;
  using CServiceConsoleDlg::m_linkSite;
  using CServiceConsoleDlg::m_listServices;
  using CServiceConsoleDlg::m_nStateFilter;
  using CServiceConsoleDlg::m_strCurrentMachine;
  using CServiceConsoleDlg::m_treeComputers;
};

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Done here because these tests open the console without the application's InitInstance; the
    // list needs COM to load its background picture.
    CoInitialize(nullptr);
    // The colours belong to the application, so they must be set before a console opens. The test
    // of the minimised icon expects this same grey behind it.
    AfxGetApp()->SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));
  }
  void TearDown() override {
    // Balances the CoInitialize in SetUp; a test that uninitialises COM itself must initialise it
    // again before it ends.
    CoUninitialize();
    tolvane::kernel::testing::SetModuleFileNameForTesting(nullptr);
  }

  SimulatedNetwork network_{kNetwork};
  RecordingObserver observer_;
};

// Joins a column's text and its width in pixels, as in Status/100, so that one comparison covers
// both.
CString ColumnHeading(CListCtrl& list, int column) {
  char text[64] = {0};
  LVCOLUMN c{};
  c.mask = LVCF_TEXT | LVCF_WIDTH;
  c.pszText = text;
  // Tells the control how much room the buffer has; a heading longer than 63 characters would not
  // fit with its terminator.
  c.cchTextMax = sizeof text;
  list.SendMessage(LVM_GETCOLUMN, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&c));
  return CString(text) + "/" + CString(std::to_string(c.cx).c_str());
}

TEST_F(ConsoleTest, FirstViewShowsTheDefaultsAndNoRows) {
  TestConsole console;
  // The checks run inside the modal loop because the console's windows exist only while DoModal is
  // running.
  RunModal(console, [&]() {
    EXPECT_STREQ("Service Name/110", ColumnHeading(console.m_listServices, 0));
    EXPECT_STREQ("Service Display Name/243", ColumnHeading(console.m_listServices, 1));
    EXPECT_STREQ("Status/100", ColumnHeading(console.m_listServices, 2));
    EXPECT_STREQ("Strartup/100", ColumnHeading(console.m_listServices, 3));
    EXPECT_EQ(0, console.m_listServices.GetItemCount());
    EXPECT_EQ(0x123u, console.m_listServices.GetExtendedStyle());

    EXPECT_EQ(BST_CHECKED, console.IsDlgButtonChecked(IDC_RADIO_SERVICES));
    EXPECT_EQ(BST_CHECKED, console.IsDlgButtonChecked(IDC_RADIO_ALL));
    for (int id : {IDC_RADIO_DRIVERS, IDC_RADIO_ACTIVE, IDC_RADIO_INACTIVE}) {
      EXPECT_EQ(BST_UNCHECKED, console.IsDlgButtonChecked(id)) << id;
    }
    // The members are checked besides the buttons, since the filters work from the members and the
    // two must agree from the start.
    EXPECT_EQ(SERVICE_WIN32, console.m_dwServiceType);
    EXPECT_EQ(0, console.m_nStateFilter);
    EXPECT_TRUE(console.m_strCurrentMachine.IsEmpty());

    CString caption;
    console.GetWindowText(caption);
    EXPECT_STREQ("Tolvane", caption);
    QWidget* window = WidgetOf(console);
    // Equal limits leave Qt no size to change to.
    EXPECT_EQ(window->minimumSize(), window->maximumSize()) << "the console has a fixed size";
    EXPECT_TRUE(window->windowFlags() & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowMaximizeButtonHint);

    EXPECT_EQ(console.m_treeComputers.m_hWnd, ::GetFocus()) << "the focus starts in the tree";
    EXPECT_TRUE(console.m_linkMail.IsWindowVisible());
    EXPECT_TRUE(console.m_linkSite.IsWindowVisible());
    EXPECT_FALSE(console.m_linkHelp.IsWindowVisible()) << "the help link is never shown";

    EXPECT_EQ(2, console.m_imlTree.GetImageCount());
    // GetStateText and GetStartTypeText give indexes from 0 to 8, so ten pictures cover them all.
    EXPECT_EQ(10, console.m_imlList.GetImageCount());
    HTREEITEM root = console.m_treeComputers.GetRootItem();
    EXPECT_STREQ("Network Neighborhood", console.m_treeComputers.GetItemText(root));
  });
  EXPECT_TRUE(observer_.boxes.empty());
}

TEST_F(ConsoleTest, TheIconIsTheApplicationIconInBothSizes) {
  TestConsole console;
  RunModal(console, [&]() {
    // Setting a null icon is the way to read the old one, and it also removes it, so each size can
    // be asked only once.
    EXPECT_EQ(console.m_hIcon,
              reinterpret_cast<HICON>(console.SendMessage(WM_SETICON, ICON_BIG, 0)))
        << "WM_SETICON hands back the big icon set before";
    EXPECT_EQ(console.m_hIcon,
              reinterpret_cast<HICON>(console.SendMessage(WM_SETICON, ICON_SMALL, 0)))
        << "and the small one";
    // Asked after both window icons were taken away, so the answer has to come from the icon the
    // console keeps itself.
    EXPECT_EQ(reinterpret_cast<LRESULT>(console.m_hIcon), console.SendMessage(WM_QUERYDRAGICON));
  });
}

// Each way of ending the console, and the code DoModal gives back.
struct EndCase {
  // Also becomes the last part of the test's name, where GoogleTest accepts only letters, digits
  // and underscores.
  const char* name;
  // Has to make the console end by itself through the user's own means; the result is then what
  // DoModal gives back.
  std::function<void(TestConsole&)> end;
  INT_PTR result;
};

// GoogleTest finds this by argument type and prints the case's name in its messages in place of
// the raw bytes of the struct.
void PrintTo(const EndCase& c, std::ostream* out) { *out << c.name; }

class ConsoleEndTest : public ConsoleTest, public ::testing::WithParamInterface<EndCase> {};

TEST_P(ConsoleEndTest, EndsTheConsoleWithNoQuestionAsked) {
  TestConsole console;
  HWND window = nullptr;
  INT_PTR result = RunModal(console, [&]() {
    // Saved while the window exists, because the check after the modal loop needs the old handle
    // and the console's own member no longer holds it.
    window = console.m_hWnd;
    GetParam().end(console);
  });
  EXPECT_EQ(GetParam().result, result);
  EXPECT_FALSE(::IsWindow(window));
  EXPECT_TRUE(observer_.boxes.empty());
}

// Enter ends the console with IDOK from the tree and the list alike; the other three ways count as
// cancelling.
INSTANTIATE_TEST_SUITE_P(
    Keys, ConsoleEndTest,
    ::testing::Values(EndCase{"EnterInTheTree",
                              [](TestConsole& c) {
                                QTest::keyClick(WidgetOf(c.m_treeComputers), Qt::Key_Return);
                              },
                              IDOK},
                      EndCase{"EnterInTheList",
                              [](TestConsole& c) {
                                // The focus starts in the tree, so it has to be moved before the
                                // key is pressed.
                                c.m_listServices.SetFocus();
                                // Key_Enter is the key on the number pad, while the tree's case
                                // uses Key_Return, so both keys are covered.
                                QTest::keyClick(WidgetOf(c.m_listServices), Qt::Key_Enter);
                              },
                              IDOK},
                      EndCase{"Escape",
                              [](TestConsole& c) {
                                QTest::keyClick(WidgetOf(c.m_treeComputers), Qt::Key_Escape);
                              },
                              IDCANCEL},
                      EndCase{"CloseBox", [](TestConsole& c) { WidgetOf(c)->close(); }, IDCANCEL},
                      EndCase{"AltF4",
                              [](TestConsole& c) {
                                QTest::keyClick(WidgetOf(c.m_treeComputers), Qt::Key_F4,
                                                Qt::AltModifier);
                              },
                              IDCANCEL}),
    [](const ::testing::TestParamInfo<EndCase>& info) { return info.param.name; });

// The list shows Back.bmp from the executable's folder, through COM.
class BackgroundTest : public ConsoleTest {
 protected:
  // Must be called before the console opens, as the picture's folder is taken from this path. No
  // such executable is created; only the folder part matters.
  void UseExecutableIn(const QString& folder) {
    executable_ = (folder + "/tolvane").toStdString();
    tolvane::kernel::testing::SetModuleFileNameForTesting(executable_.c_str());
  }
  static void WritePicture(const QString& path) {
    QImage picture(8, 8, QImage::Format_RGB32);
    picture.fill(QColor(0, 128, 255));
    // ASSERT_TRUE returns from this helper only, which must therefore be void; the calling test
    // goes on after a failure.
    ASSERT_TRUE(picture.save(path, "BMP"));
  }
  // The control writes the picture's path into the caller's buffer, and the returned structure
  // points to that buffer, so the buffer must outlive it.
  static LVBKIMAGE Background(CListCtrl& list, char* path, UINT size) {
    LVBKIMAGE image{};
    image.pszImage = path;
    image.cchImageMax = size;
    list.GetBkImage(&image);
    return image;
  }
  std::string executable_;
  // Each test gets a folder of its own, deleted with its contents when the fixture goes.
  QTemporaryDir folder_;
};

TEST_F(BackgroundTest, BackBmpBesideTheExecutableIsTiledBehindTheRows) {
  WritePicture(folder_.path() + "/Back.bmp");
  UseExecutableIn(folder_.path());
  TestConsole console;
  RunModal(console, [&]() {
    char path[MAX_PATH] = {0};
    LVBKIMAGE image = Background(console.m_listServices, path, sizeof path);
    EXPECT_EQ(LVBKIF_SOURCE_URL | LVBKIF_STYLE_TILE, image.ulFlags);
    EXPECT_EQ((folder_.path() + "/Back.bmp").toStdString(), path);
    // An empty stretch of the list shows the picture's colour.
    tolvane::testing::ProcessEvents();
    QWidget* list = WidgetOf(console.m_listServices);
    QImage shown = list->grab().toImage();
    // The point is halfway across and 20 pixels above the bottom, clear of the heading and, with
    // no rows, of any text. The picture has one colour throughout, so it does not matter where a
    // tile begins.
    EXPECT_EQ(QColor(0, 128, 255), shown.pixelColor(shown.width() / 2, shown.height() - 20));
  });
  EXPECT_TRUE(observer_.boxes.empty());
}

TEST_F(BackgroundTest, WithoutThePictureTheListIsPlainAndNothingIsSaid) {
  UseExecutableIn(folder_.path());
  TestConsole console;
  RunModal(console, [&]() {
    char path[MAX_PATH] = {0};
    EXPECT_EQ(LVBKIF_SOURCE_NONE, Background(console.m_listServices, path, sizeof path).ulFlags);
    tolvane::testing::ProcessEvents();
    QImage shown = WidgetOf(console.m_listServices)->grab().toImage();
    // White is the list's plain colour; the picture's blue here would mean that one was found
    // elsewhere.
    EXPECT_EQ(QColor(Qt::white), shown.pixelColor(shown.width() / 2, shown.height() - 20));
  });
  EXPECT_TRUE(observer_.boxes.empty());
}

TEST_F(BackgroundTest, AnExecutablePathTooLongForTheBufferShowsNoPicture) {
  // Cut to the buffer, the path would end inside the long folder's name and
  // point at the folder above it, which holds a picture.
  WritePicture(folder_.path() + "/Back.bmp");
  std::string base = folder_.path().toStdString() + "/";
  // Fills the path up to 300 characters. If base has 20, the 8 of /tolvane leave 272 letters, and
  // a cut at 259 characters falls among them. The temporary folder's path must be short enough for
  // this; the assertion below checks the total.
  std::string longFolder(300 - base.size() - std::strlen("/tolvane"), 'd');
  executable_ = base + longFolder + "/tolvane";
  ASSERT_EQ(300u, executable_.size());
  tolvane::kernel::testing::SetModuleFileNameForTesting(executable_.c_str());
  TestConsole console;
  RunModal(console, [&]() {
    char path[MAX_PATH] = {0};
    // The streamed path shows which picture was taken if one is set after all.
    EXPECT_EQ(LVBKIF_SOURCE_NONE, Background(console.m_listServices, path, sizeof path).ulFlags)
        << path;
  });
  EXPECT_TRUE(observer_.boxes.empty());
}

TEST_F(BackgroundTest, ThePictureNeedsComOnTheThread) {
  WritePicture(folder_.path() + "/Back.bmp");
  UseExecutableIn(folder_.path());
  // Undoes the initialisation from SetUp. The picture is in the right folder, so its absence can
  // only come from the missing COM.
  CoUninitialize();
  TestConsole console;
  RunModal(console, [&]() {
    char path[MAX_PATH] = {0};
    EXPECT_EQ(LVBKIF_SOURCE_NONE, Background(console.m_listServices, path, sizeof path).ulFlags);
  });
  // Gives TearDown an initialisation to release, so the calls stay in pairs.
  CoInitialize(nullptr);
}

// The picture a button shows, found by comparing its face with the four
// pictures of its caption.
std::string ShownPicture(CBitmapButton& button, const char* caption) {
  // Lets pending repaints finish first, or the grab could catch the face from before the last
  // change.
  tolvane::testing::ProcessEvents();
  // Both sides are brought to one format because QImage counts images of different formats as
  // different, even when they look alike.
  QImage face = WidgetOf(button)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // The suffixes stand for up, down, focused and disabled, as CBitmapButton names them. The first
  // match wins, so two identical pictures would both be reported under the earlier letter.
  for (const char* suffix : {"U", "D", "F", "X"}) {
    std::string name = std::string(caption) + suffix;
    HBITMAP bitmap = LoadBitmap(AfxGetResourceHandle(), name.c_str());
    // A caption without a picture for this state is passed over, not treated as a failure.
    if (bitmap == nullptr) continue;
    bool same = bitmap->image.convertToFormat(QImage::Format_RGB32) == face;
    // Freed before the return, so the bitmap does not leak when it matches.
    DeleteObject(bitmap);
    if (same) return suffix;
  }
  // No resource name ends in this, so a face that matches none of the four fails the comparison
  // and shows up in its message.
  return "?";
}

TEST_F(ConsoleTest, PictureButtonsFollowTheDrawingRule) {
  TestConsole console;
  RunModal(console, [&]() {
    for (CBitmapButton* button :
         {&console.m_btnStart, &console.m_btnStop, &console.m_btnPause, &console.m_btnInfo}) {
      CRect rect;
      button->GetClientRect(&rect);
      EXPECT_EQ(26, rect.Width());
      EXPECT_EQ(26, rect.Height());
    }
    CBitmapButton& start = console.m_btnStart;
    EXPECT_EQ("U", ShownPicture(start, "START"));
    start.SetFocus();
    EXPECT_EQ("F", ShownPicture(start, "START"));
    // Presses the button without a mouse, so the focus given above stays and both states hold at
    // once.
    start.SendMessage(BM_SETSTATE, TRUE);
    EXPECT_EQ("D", ShownPicture(start, "START")) << "pressed wins over focused";
    start.SendMessage(BM_SETSTATE, FALSE);
    // The focus leaves before the button is disabled, so the disabled picture is judged without
    // it.
    console.m_treeComputers.SetFocus();
    start.EnableWindow(FALSE);
    EXPECT_EQ("X", ShownPicture(start, "START"));
    start.EnableWindow(TRUE);

    // A picture that was not loaded lets the next rule decide.
    start.m_bitmapFocus.DeleteObject();
    // With the focused and the pressed picture both gone, a button in either state has only the
    // plain one left, and U is expected twice.
    start.m_bitmapSel.DeleteObject();
    start.SetFocus();
    EXPECT_EQ("U", ShownPicture(start, "START"));
    start.SendMessage(BM_SETSTATE, TRUE);
    EXPECT_EQ("U", ShownPicture(start, "START"));
    start.SendMessage(BM_SETSTATE, FALSE);
  });
}

TEST_F(ConsoleTest, MinimisedTheIconIsDrawnInTheMiddle) {
  TestConsole console;
  RunModal(console, [&]() {
    ASSERT_NE(nullptr, console.m_hIcon);
    console.ShowWindow(SW_MINIMIZE);
    ASSERT_TRUE(console.IsIconic());
    // Sent directly, so the drawing is complete when the pixels are read below.
    console.SendMessage(WM_PAINT);
    int width = 0;
    int height = 0;
    // The drawing is read from an off-screen picture, as a minimised window shows nothing that
    // could be grabbed.
    ASSERT_TRUE(tolvane::win32::testing::OffscreenPaintSize(console.m_hWnd, &width, &height));
    CRect client;
    console.GetClientRect(&client);
    // Both spare lengths are odd: the half pixel goes to the left and the top.
    int spareX = client.Width() - 32;
    int spareY = client.Height() - 32;
    // The formula for x and y holds for odd lengths only: a spare of 100 would give 51, one pixel
    // off the middle. These assertions stop the test if the dialog's size ever changes that.
    ASSERT_EQ(1, spareX % 2);
    ASSERT_EQ(1, spareY % 2);
    // Integer division drops the half and the 1 puts it back on the left: a spare of 101 gives 51
    // pixels to the left and 50 to the right.
    int x = spareX / 2 + 1;
    int y = spareY / 2 + 1;
    // The expected picture: the erased face with the icon at x, y.
    QImage expected(width, height, QImage::Format_ARGB32);
    expected.fill(Qt::transparent);
    {
      // The painter lives in its own scope because it must have finished before the picture's
      // pixels are read.
      QPainter p(&expected);
      p.fillRect(expected.rect(), QColor(192, 192, 192));
      p.drawPixmap(x, y, console.m_hIcon->icon.pixmap(QSize(32, 32)));
    }
    // Differing pixels are counted so that a misplaced icon gives one failure with a number, not
    // one for each pixel.
    int differences = 0;
    for (int py = 0; py < height; ++py) {
      for (int px = 0; px < width; ++px) {
        if (tolvane::win32::testing::OffscreenPaintPixel(console.m_hWnd, px, py) !=
            expected.pixel(px, py)) {
          ++differences;
        }
      }
    }
    EXPECT_EQ(0, differences);
    // Brings the console back to its normal state before the modal loop ends.
    console.ShowWindow(SW_RESTORE);
  });
}

TEST_F(ConsoleTest, UnderTheMouseBothLinksTurnYellow) {
  TestConsole console;
  RunModal(console, [&]() {
    for (CHyperLink* link : {&console.m_linkMail, &console.m_linkSite}) {
      QWidget* widget = WidgetOf(*link);
      // Three pixels from the left edge and halfway down is inside the link, close to where its
      // text begins.
      QTest::mouseMove(widget, QPoint(3, widget->height() / 2));
      tolvane::testing::ProcessEvents();
      QImage shown = widget->grab().toImage();
      // One pure yellow pixel is enough: smoothed edges of the letters have mixed colours, so a
      // fixed position would not be reliable.
      bool yellow = false;
      for (int x = 0; x < shown.width() && !yellow; ++x) {
        for (int y = 0; y < shown.height() && !yellow; ++y) {
          yellow = shown.pixelColor(x, y) == QColor(255, 255, 0);
        }
      }
      EXPECT_TRUE(yellow) << "the hover colour of the last SetLinkColors call";
      // Moves the pointer off the link, so the next one starts without it and is entered anew.
      QTest::mouseMove(WidgetOf(console), QPoint(5, 5));
    }
  });
}

TEST_F(ConsoleTest, TheControlsStandWhereTheTemplatePutsThem) {
  TestConsole console;
  RunModal(console, [&]() {
    int baseX = 0;
    int baseY = 0;
    // Template positions are in dialog units, a quarter of the base width across and an eighth of
    // the base height down. With a base of 8 by 16 the client area of 523 by 231 units is 1046 by
    // 462 pixels.
    ASSERT_TRUE(GetDialogBaseUnitsOf(console.m_hWnd, &baseX, &baseY));
    CRect client;
    console.GetClientRect(&client);
    EXPECT_EQ(MulDiv(523, baseX, 4), client.Width());
    EXPECT_EQ(MulDiv(231, baseY, 8), client.Height());
    // Position and size in dialog units, in the order a dialog template gives them.
    struct Place {
      int id;
      int x, y, cx, cy;
    };
    for (Place p :
         {Place{IDC_COMPUTER_TREE, 8, 13, 107, 193}, Place{IDC_SERVICE_LIST, 129, 34, 382, 172},
          Place{IDC_RADIO_SERVICES, 130, 14, 53, 18}, Place{IDC_RADIO_ALL, 463, 13, 48, 18}}) {
      CRect rect;
      console.GetDlgItem(p.id)->GetWindowRect(&rect);
      // GetWindowRect answers in screen coordinates, while the template counts from the client
      // area's corner.
      console.ScreenToClient(&rect);
      EXPECT_EQ(MulDiv(p.x, baseX, 4), rect.left) << p.id;
      EXPECT_EQ(MulDiv(p.y, baseY, 8), rect.top) << p.id;
      // MulDiv rounds to the nearest pixel, where a plain division would cut off: with a base
      // width of 7, 53 units are 92.75 pixels and 93 are expected.
      EXPECT_EQ(MulDiv(p.cx, baseX, 4), rect.Width()) << p.id;
      EXPECT_EQ(MulDiv(p.cy, baseY, 8), rect.Height()) << p.id;
    }
  });
}

}  // namespace

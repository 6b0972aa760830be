// SPDX-License-Identifier: GPL-3.0-or-later
// The window system's drawing objects, controls and dialogs as the platform
// gives them: what a program sees through the calls and messages.

#include <QApplication>
#include <QBuffer>
#include <QFontInfo>
#include <QGlyphRun>
#include <QImage>
#include <QScrollBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "platform/afx/afx.h"
#include "platform/base/process.h"
#include "platform/win32/resources.h"
#include "platform/win32/window_internal.h"
#include "tests/support/ui_test.h"

namespace {

// Drives dialogs, list and tree controls, bitmaps, fonts and WinHelp through Windows-style calls,
// then checks the outcome through the same calls or on the Qt widgets behind them. Static objects
// register a dialog template and a green bitmap during initialisation, and the tests reach both by
// id or name. The control tests build a CTestDialog and hand RunModal a callback, in which the
// controls exist and WidgetOf leads from a window handle to its widget. An ASSERT that fails
// inside a callback leaves the callback alone, not the test around it.
CWinApp g_application("Window System Test");

using tolvane::testing::ProcessEvents;
using tolvane::testing::RecordingObserver;
using tolvane::testing::RunModal;
using tolvane::testing::WidgetOf;

constexpr int kDialog = 7101;
// Ids of the template's controls. GetDlgItem and the DDX calls find a control by its id, so no two
// may be equal.
constexpr int kEdit = 100;
constexpr int kList = 101;
constexpr int kTreeWithButtons = 102;
constexpr int kTreeWithoutButtons = 103;
constexpr int kLabel = 104;
// The label's text and the font test's input. It has to keep a "TM" (in UTMP), the pair of letters
// that test watches.
constexpr char kUnitDescription[] = "Record System Boot/Shutdown in UTMP";

// Positions and sizes are in dialog units, not pixels: at 6 by 13 pixels a character the list's
// height of 80 becomes 80 * 13 / 8 = 130 pixels, far too little for the hundreds of rows the
// scrolling test adds. The edit is the first control with WS_TABSTOP, which is why it gets the
// first focus.
const tolvane::res::DialogTemplate kTemplate = {
    false,
    0,
    WS_POPUP | WS_CAPTION | DS_SETFONT,
    0,
    0,
    0,
    0,
    300,
    200,
    nullptr,
    nullptr,
    "Window System Test",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    "MS Sans Serif",
    {
        {kEdit, "Edit", "", 10, 10, 100, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 0},
        {kList, "SysListView32", "", 10, 30, 200, 80,
         WS_CHILD | WS_VISIBLE | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, 0},
        {kTreeWithButtons, "SysTreeView32", "", 10, 120, 80, 60,
         WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 0},
        {kTreeWithoutButtons, "SysTreeView32", "", 100, 120, 80, 60,
         WS_CHILD | WS_VISIBLE | TVS_HASLINES | TVS_LINESATROOT, 0, 0},
        {kLabel, "Static", kUnitDescription, 190, 120, 100, 8, WS_CHILD | WS_VISIBLE, 0, 0},
    }};

// An 8 x 8 picture of one colour, as a bitmap resource.
QByteArray BitmapFile(QColor colour) {
  // The bytes are a whole BMP file, with the file header that bitmap resources compiled on Windows
  // leave out.
  QImage picture(8, 8, QImage::Format_RGB32);
  picture.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  picture.save(&buffer, "BMP");
  return bytes;
}

// Kept for the whole run, because the registration below passes a pointer into these bytes.
const QByteArray kGreen = BitmapFile(QColor(0, 200, 0));

// The value is of no interest; initialising it runs the registration. It must stay below kTemplate
// and kGreen, since objects of one file are initialised in the order of their definitions and the
// lambda reads both.
const bool kRegistered = [] {
  tolvane::res::Register(tolvane::res::Type::Dialog, MAKEINTRESOURCE(kDialog), &kTemplate,
                         sizeof kTemplate);
  tolvane::res::Register(tolvane::res::Type::Bitmap, "GREEN", kGreen.constData(),
                         static_cast<std::size_t>(kGreen.size()));
  return true;
}();

class CTestDialog : public CDialog {
 public:
  CTestDialog() : CDialog(kDialog) {}
  CString m_text = "first field";
  CListCtrl m_list;

 protected:
  // Attaches m_list to the list control and moves m_text into the edit when the dialog opens, so
  // m_list can be used only once the window exists.
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, kList, m_list);
    DDX_Text(dx, kEdit, m_text);
  }
};

// ------------------------------------------------------------------ drawing

TEST(Bitmaps, ASelectedBitmapCannotBeDeletedAndItsContextTakesTheSelectionAlong) {
  HBITMAP green = LoadBitmap(AfxGetResourceHandle(), "GREEN");
  ASSERT_NE(nullptr, green);
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  // The null is the previous selection, which a new context does not have. It is no sign of
  // failure: the BitBlt below draws the picture.
  EXPECT_EQ(nullptr, SelectObject(memory, green));
  EXPECT_FALSE(DeleteObject(green)) << "the context still shows it";
  EXPECT_TRUE(BitBlt(screen, 0, 0, 8, 8, memory, 0, 0, SRCCOPY)) << "and can still draw it";
  // The bitmap is still selected here; deleting the context is what ends the selection.
  EXPECT_TRUE(DeleteDC(memory));

  // A context made afterwards starts without a picture, whatever handle it
  // gets, and the bitmap can go now.
  HDC another = CreateCompatibleDC(screen);
  EXPECT_FALSE(BitBlt(screen, 0, 0, 8, 8, another, 0, 0, SRCCOPY));
  EXPECT_TRUE(DeleteDC(another));
  EXPECT_TRUE(DeleteObject(green));
  ReleaseDC(nullptr, screen);
}

// ------------------------------------------------------------------ list view

class ListView : public ::testing::Test {
 protected:
  // Inserts row i at index i, so the rows stand in the order of their numbers if the list was
  // empty before. A text such as "row 499" takes 8 of the 16 bytes with its end mark.
  static void Fill(CListCtrl& list, int rows) {
    char text[16];
    for (int i = 0; i < rows; ++i) {
      std::snprintf(text, sizeof text, "row %03d", i);
      list.InsertItem(i, text);
    }
  }
  static CListCtrl& List(CTestDialog& dialog) { return dialog.m_list; }
  // The Qt widget behind the list; null if the control is not a QTableWidget.
  static QTableWidget* Table(CDialog& dialog) {
    return qobject_cast<QTableWidget*>(WidgetOf(::GetDlgItem(dialog.m_hWnd, kList)));
  }
  // The search starts before the first row and gives the first selected one, or -1 if there is
  // none.
  static int Selected(CListCtrl& list) { return list.GetNextItem(-1, LVNI_SELECTED); }
  RecordingObserver observer_;
};

TEST_F(ListView, AListFilledAgainAfterEmptyingStartsAtItsTop) {
  CTestDialog dialog;
  RunModal(dialog, [&]() {
    CListCtrl& list = List(dialog);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 120);
    Fill(list, 500);
    list.SetFocus();
    QTest::keyClick(Table(dialog), Qt::Key_End, Qt::ControlModifier);
    ProcessEvents();
    // Without this the test would prove nothing: a list that never scrolled is at its top anyway.
    ASSERT_GT(Table(dialog)->verticalScrollBar()->value(), 0);
    list.DeleteAllItems();
    Fill(list, 500);
    ProcessEvents();
    EXPECT_EQ(0, Table(dialog)->verticalScrollBar()->value());
    EXPECT_EQ(0, Table(dialog)->rowAt(0)) << "the first row shows";
  });
}

TEST_F(ListView, HomeAndEndGoToTheFirstAndTheLastRow) {
  CTestDialog dialog;
  RunModal(dialog, [&]() {
    CListCtrl& list = List(dialog);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    // The second column matters: a plain Qt table moves along the row on Home and End, which two
    // columns would let it do.
    list.InsertColumn(1, "State", LVCFMT_LEFT, 80);
    Fill(list, 40);
    list.SetFocus();
    QTest::keyClick(Table(dialog), Qt::Key_Down);
    // Wherever the first Down lands, the second leaves row 0, so that Home has a way to go.
    QTest::keyClick(Table(dialog), Qt::Key_Down);
    ASSERT_GT(Selected(list), 0);
    QTest::keyClick(Table(dialog), Qt::Key_End);
    EXPECT_EQ(39, Selected(list));
    QTest::keyClick(Table(dialog), Qt::Key_Home);
    EXPECT_EQ(0, Selected(list));
  });
}

TEST_F(ListView, WithoutFullRowSelectOnlyTheFirstCellShowsTheSelection) {
  CTestDialog dialog;
  RunModal(dialog, [&]() {
    CListCtrl& list = List(dialog);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    list.InsertColumn(1, "State", LVCFMT_LEFT, 80);
    Fill(list, 3);
    // The focus is on the edit, not on the list; LVS_SHOWSELALWAYS in the template keeps the
    // selection visible all the same.
    list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
    QTableWidget* table = Table(dialog);
    auto shownSelected = [&](int column) {
      ProcessEvents();
      // visualRect counts from the viewport's corner, so the picture has to be of the viewport,
      // not of the whole table with its headings.
      QImage shown = table->viewport()->grab().toImage();
      QRect cell = table->visualRect(table->model()->index(1, column));
      // The far end of the cell, away from its text.
      return shown.pixelColor(cell.right() - 3, cell.center().y()) != QColor(Qt::white);
    };
    struct Case {
      DWORD extendedStyle;
      bool secondCellSelected;
    };
    for (Case c : {Case{0, false}, Case{LVS_EX_FULLROWSELECT, true}}) {
      // A mask of 0 makes the message replace all extended styles, so neither case depends on the
      // one before it.
      list.SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, static_cast<LPARAM>(c.extendedStyle));
      EXPECT_TRUE(shownSelected(0)) << c.extendedStyle;
      EXPECT_EQ(c.secondCellSelected, shownSelected(1)) << c.extendedStyle;
    }
  });
}

// ------------------------------------------------------------------ tree view

TEST(TreeView, OnlyATreeWithButtonsLetsTheUserOpenItems) {
  CTestDialog dialog;
  RunModal(dialog, [&]() {
    struct Case {
      int id;
      bool expandable;
    };
    for (Case c : {Case{kTreeWithButtons, true}, Case{kTreeWithoutButtons, false}}) {
      auto* tree = qobject_cast<QTreeWidget*>(WidgetOf(::GetDlgItem(dialog.m_hWnd, c.id)));
      ASSERT_NE(nullptr, tree);
      // This property governs what the user can open by mouse or key; code can still expand items.
      EXPECT_EQ(c.expandable, tree->itemsExpandable()) << c.id;
    }
  });
}

// ------------------------------------------------------------------ dialogs

TEST(Dialogs, TheFieldThatGetsTheFirstFocusHasItsTextSelected) {
  CTestDialog dialog;
  RunModal(dialog, [&]() {
    HWND edit = ::GetDlgItem(dialog.m_hWnd, kEdit);
    EXPECT_EQ(edit, ::GetFocus());
    // EM_GETSEL packs the start into the low word and the end into the high word: all 11 letters
    // of "first field" selected give 0 and 11.
    auto selection = static_cast<DWORD>(::SendMessage(edit, EM_GETSEL, 0, 0));
    EXPECT_EQ(0, LOWORD(selection));
    EXPECT_EQ(static_cast<WORD>(std::strlen("first field")), HIWORD(selection));
  });
}

// ------------------------------------------------------------------ fonts

TEST(Fonts, TheDialogFaceIsFoundByItsNameAndDrawsEveryLetterAsItIs) {
  CTestDialog dialog;
  RunModal(dialog, [&]() {
    QFont font = WidgetOf(::GetDlgItem(dialog.m_hWnd, kLabel))->font();
    EXPECT_EQ("MS Sans Serif", QFontInfo(font).family()) << "fonts-wine's face, through fontconfig";
    // One glyph a letter: the face's substitution would make "TM" one sign.
    QTextLayout layout(QString(kUnitDescription), font);
    // The line is given no width, so the text is not wrapped and its glyphs are all in this one
    // line.
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    qsizetype glyphs = 0;
    // A line may come as several runs, hence the sum. The text has 35 characters with its spaces;
    // "TM" drawn as one sign would leave 34.
    for (const QGlyphRun& run : layout.glyphRuns()) glyphs += run.glyphIndexes().size();
    EXPECT_EQ(static_cast<qsizetype>(std::strlen(kUnitDescription)), glyphs);
  });
}

// ------------------------------------------------------------------ help

TEST(Help, WithoutAShellTheHelpFileIsReportedMissing) {
  QTemporaryDir folder;
  QString file = folder.path() + "/Tool.HLP";
  {
    // The file does exist, and the block closes it before WinHelp is called, so the message is not
    // about a wrong path.
    QFile help(file);
    ASSERT_TRUE(help.open(QIODevice::WriteOnly));
  }
  tolvane::process::Set({});
  // Has to exist before WinHelp runs, to record the message box checked below.
  RecordingObserver observer;
  EXPECT_FALSE(WinHelp(nullptr, file.toUtf8().constData(), HELP_CONTEXT, 0));
  ASSERT_EQ(1u, observer.boxes.size());
  EXPECT_NE(std::string::npos, observer.boxes[0].text.find("Tool.HLP"));
}

}  // namespace

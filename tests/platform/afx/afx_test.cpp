// SPDX-License-Identifier: GPL-3.0-or-later
// The class library's behaviour that the program relies on: message maps and
// their inheritance, dialogs from templates and their modal loop, data
// exchange, push-like radio groups, strings, message boxes and the wait
// cursor.

#include "platform/afx/afx.h"

#include <QApplication>
#include <QFontMetrics>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/win32/resources.h"
#include "platform/win32/window_internal.h"
#include "tests/support/ui_test.h"

namespace {

// Exercises the class library against real windows: templates are registered during static
// initialisation, a test opens a dialog on one of them, and a callback passed to RunModal clicks,
// types and measures while the dialog is open. The dialog classes log their handler calls in a
// vector, so a test can compare what ran, and in which order, after the loop has ended. Message
// box and wait cursor tests read a RecordingObserver instead, and the string test needs no window.
// The application object's name is also the caption expected of message boxes.
CWinApp g_application("Library Test");

using tolvane::testing::RecordingObserver;
using tolvane::testing::RunModal;
using tolvane::testing::WidgetOf;

constexpr int kDialog = 7001;
constexpr int kOwned = 7002;
// These identifiers tie the template's controls to the message maps, the data exchange and the
// lookups in the tests, so a control must keep the same one in each place.
constexpr int kEdit = 100;
constexpr int kRadioA = 101;
constexpr int kRadioB = 102;
constexpr int kRadioC = 103;
constexpr int kRadioD = 104;
constexpr int kButton = 105;

// WS_GROUP on A and on C starts a new radio group, which makes A with B and C with D the two
// groups. The radio buttons carry no WS_TABSTOP. Positions and sizes are dialog units, not pixels;
// the placement test repeats those of D, so change both together.
const tolvane::res::DialogTemplate kDialogTemplate = {
    false,
    0,
    WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
    0,
    0,
    0,
    0,
    200,
    100,
    nullptr,
    nullptr,
    "Library Test",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    "MS Sans Serif",
    {
        {kEdit, "Edit", "", 10, 10, 100, 12, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP, 0, 0},
        {kRadioA, "Button", "A", 10, 30, 40, 14,
         WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 0, 0},
        {kRadioB, "Button", "B", 50, 30, 40, 14,
         WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 0, 0},
        {kRadioC, "Button", "C", 10, 50, 40, 14,
         WS_CHILD | WS_VISIBLE | WS_GROUP | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 0, 0},
        {kRadioD, "Button", "D", 50, 50, 40, 14,
         WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | BS_PUSHLIKE, 0, 0},
        {kButton, "Button", "Go", 100, 50, 40, 14, WS_CHILD | WS_VISIBLE | WS_TABSTOP, 0, 0},
    }};

// A dialog placed by its template, owned by another.
const tolvane::res::DialogTemplate kOwnedTemplate = {false,
                                                     0,
                                                     WS_POPUP | WS_CAPTION | DS_SETFONT,
                                                     0,
                                                     0,
                                                     0,
                                                     0,
                                                     80,
                                                     40,
                                                     nullptr,
                                                     nullptr,
                                                     "Owned",
                                                     8,
                                                     0,
                                                     0,
                                                     DEFAULT_CHARSET,
                                                     "MS Sans Serif",
                                                     {}};

// The constant exists for the side effect of its initialiser, which runs before main. It must stay
// below both templates, because objects in one source file are initialised in the order they are
// written.
const bool kRegistered = [] {
  tolvane::res::Register(tolvane::res::Type::Dialog, MAKEINTRESOURCE(kDialog), &kDialogTemplate,
                         sizeof kDialogTemplate);
  tolvane::res::Register(tolvane::res::Type::Dialog, MAKEINTRESOURCE(kOwned), &kOwnedTemplate,
                         sizeof kOwnedTemplate);
  return true;
}();

class CBaseDialog : public CDialog {
 public:
  explicit CBaseDialog(UINT id = kDialog, CWnd* parent = nullptr) : CDialog(id, parent) {}
  // Handlers append here in the order they run; the vector belongs to the dialog object and stays
  // readable after the window is gone.
  std::vector<std::string> calls;
  CString m_text;
  // Set before DoModal, since it is read while the dialog initialises.
  bool endDuringInit = false;

 protected:
  // One statement serves both directions: the exchange object decides whether m_text fills the
  // field or is filled from it.
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, kEdit, m_text); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    if (endDuringInit) EndDialog(IDCANCEL);
    return TRUE;
  }
  // Each handler logs a text of its own, so the log tells which class's map answered a click.
  void OnRadioA() { calls.push_back("base A"); }
  void OnRadioB() { calls.push_back("base B"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CBaseDialog, CDialog)
ON_BN_CLICKED(kRadioA, OnRadioA)
ON_BN_CLICKED(kRadioB, OnRadioB)
END_MESSAGE_MAP()

// Its own entry wins; entries it does not have come from its base's map.
class CDerivedDialog : public CBaseDialog {
 protected:
  // Hides the base's handler rather than overriding it, as that one is not virtual. The choice
  // between the two is made by the message maps.
  void OnRadioB() { calls.push_back("derived B"); }
  void OnButton() { calls.push_back("derived Go"); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CDerivedDialog, CBaseDialog)
ON_BN_CLICKED(kRadioB, OnRadioB)
ON_BN_CLICKED(kButton, OnButton)
END_MESSAGE_MAP()

TEST(MessageMaps, ADerivedMapFallsBackOnItsBase) {
  CDerivedDialog dialog;
  // The clicks happen inside the callback because the controls have windows only while the dialog
  // is open.
  RunModal(dialog, [&]() {
    for (int id : {kRadioA, kRadioB, kButton})
      QTest::mouseClick(WidgetOf(::GetDlgItem(dialog.m_hWnd, id)), Qt::LeftButton);
  });
  // "derived B" without a "base B" beside it shows that the search stops at the first matching
  // entry.
  EXPECT_EQ((std::vector<std::string>{"base A", "derived B", "derived Go"}), dialog.calls);
}

TEST(RadioButtons, AClickMovesTheMarkWithinItsGroupAndAlwaysNotifies) {
  CBaseDialog dialog;
  RunModal(dialog, [&]() {
    HWND a = ::GetDlgItem(dialog.m_hWnd, kRadioA);
    HWND b = ::GetDlgItem(dialog.m_hWnd, kRadioB);
    HWND c = ::GetDlgItem(dialog.m_hWnd, kRadioC);
    ::SendMessage(a, BM_SETCHECK, BST_CHECKED, 0);
    ::SendMessage(c, BM_SETCHECK, BST_CHECKED, 0);
    EXPECT_TRUE(dialog.calls.empty()) << "marking sends no click";
    QTest::mouseClick(WidgetOf(b), Qt::LeftButton);
    EXPECT_EQ(BST_UNCHECKED, ::SendMessage(a, BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, ::SendMessage(b, BM_GETCHECK, 0, 0));
    EXPECT_EQ(BST_CHECKED, ::SendMessage(c, BM_GETCHECK, 0, 0)) << "the other group keeps its mark";
    // B is already marked here, so this click changes no mark, yet it must still add a second
    // "base B" to the log.
    QTest::mouseClick(WidgetOf(b), Qt::LeftButton);
    EXPECT_EQ(BST_CHECKED, ::SendMessage(b, BM_GETCHECK, 0, 0)) << "a pressed button stays pressed";
    EXPECT_EQ((std::vector<std::string>{"base B", "base B"}), dialog.calls);
    EXPECT_FALSE(WidgetOf(a)->focusPolicy() & Qt::TabFocus) << "radio buttons are no tab stops";
  });
}

TEST(Dialogs, ControlsArePlacedInDialogUnitsOfTheFont) {
  CBaseDialog dialog;
  RunModal(dialog, [&]() {
    int x = 0;
    int y = 0;
    ASSERT_TRUE(GetDialogBaseUnitsOf(dialog.m_hWnd, &x, &y));
    QFontMetrics metrics(WidgetOf(::GetDlgItem(dialog.m_hWnd, kEdit))->font());
    // The string has 52 letters, so dividing by 26 gives twice the average width, and adding 1
    // before halving rounds it. A width of 390 gives 15, then 16 / 2 = 8.
    int letters = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    EXPECT_EQ((letters / 26 + 1) / 2, x);
    EXPECT_EQ(metrics.height(), y);
    CRect rect;
    ::GetWindowRect(::GetDlgItem(dialog.m_hWnd, kRadioD), &rect);
    // GetWindowRect answers in screen coordinates, while the template counts from the dialog's
    // client area.
    dialog.ScreenToClient(&rect);
    // A horizontal unit is a quarter of the base width, a vertical one an eighth of the base
    // height, and MulDiv rounds to nearest. With base units 6 and 13, D lies at 75, 81 and
    // measures 60 by 23.
    EXPECT_EQ(MulDiv(50, x, 4), rect.left);
    EXPECT_EQ(MulDiv(50, y, 8), rect.top);
    EXPECT_EQ(MulDiv(40, x, 4), rect.Width());
    EXPECT_EQ(MulDiv(14, y, 8), rect.Height());
  });
}

TEST(Dialogs, TheDialogFontIsTheEightPointSansSerifOfTheTemplate) {
  CBaseDialog dialog;
  RunModal(dialog, [&]() {
    auto font = reinterpret_cast<HFONT>(dialog.SendMessage(WM_GETFONT));
    ASSERT_NE(nullptr, font);
    LOGFONT lf;
    ASSERT_EQ(static_cast<int>(sizeof lf), ::GetObject(font, sizeof lf, &lf));
    EXPECT_STREQ("MS Sans Serif", lf.lfFaceName);
    // A negative height asks for the character height without internal leading. 8 points at 96
    // dots per inch are 10.67 pixels, rounded to 11, hence -11.
    EXPECT_EQ(-MulDiv(8, 96, 72), lf.lfHeight);
  });
}

TEST(Dialogs, EndedDuringInitialisationTheDialogIsNeverShown) {
  CBaseDialog dialog;
  dialog.endDuringInit = true;
  bool shown = false;
  // Queued before DoModal, which blocks, so the check runs once events are next processed.
  QTimer::singleShot(0, [&]() {
    for (QWidget* w : QApplication::topLevelWidgets())
      shown = shown || (w->isVisible() && w->windowTitle() == "Library Test");
  });
  EXPECT_EQ(IDCANCEL, dialog.DoModal());
  // Runs the queued check if the modal loop did not get to it; it must happen before shown is
  // tested and goes out of scope.
  tolvane::testing::ProcessEvents();
  EXPECT_FALSE(shown);
  EXPECT_EQ(nullptr, dialog.m_hWnd);
}

TEST(Dialogs, AModalDialogDisablesItsOwnerAndOpensInItsMiddle) {
  CBaseDialog owner;
  RunModal(owner, [&]() {
    CBaseDialog owned(kOwned, &owner);
    RunModal(owned, [&]() {
      EXPECT_FALSE(owner.IsWindowEnabled());
      CRect outer;
      CRect inner;
      owner.GetWindowRect(&outer);
      owned.GetWindowRect(&inner);
      EXPECT_NEAR(outer.CenterPoint().x, inner.CenterPoint().x, 1);
      EXPECT_NEAR(outer.CenterPoint().y, inner.CenterPoint().y, 1);
    });
    // Reached after the inner loop has returned, when the owner must accept input again.
    EXPECT_TRUE(owner.IsWindowEnabled());
  });
}

TEST(Dialogs, WithoutAnOwnerTheDialogOpensInTheMiddleOfTheScreen) {
  CBaseDialog dialog;
  RunModal(dialog, [&]() {
    CRect rect;
    dialog.GetWindowRect(&rect);
    QRect screen = QApplication::primaryScreen()->availableGeometry();
    // One pixel of tolerance covers rounding: QRect counts its last pixel as the right edge, so a
    // screen 800 wide from 0 has its centre at 399, where CRect would give 400.
    EXPECT_NEAR(screen.center().x(), rect.CenterPoint().x, 1);
    EXPECT_NEAR(screen.center().y(), rect.CenterPoint().y, 1);
  });
}

TEST(DataExchange, TextsGoIntoTheFieldsAndOkTakesThemBack) {
  CBaseDialog dialog;
  dialog.m_text = "first";
  INT_PTR result = RunModal(dialog, [&]() {
    CString shown;
    dialog.GetDlgItem(kEdit)->GetWindowText(shown);
    EXPECT_STREQ("first", shown);
    dialog.GetDlgItem(kEdit)->SetWindowText("second");
    // Return confirms the dialog although the template has no OK button, and the edited text must
    // be back in m_text by the time the loop ends.
    QTest::keyClick(WidgetOf(::GetDlgItem(dialog.m_hWnd, kEdit)), Qt::Key_Return);
  });
  EXPECT_EQ(IDOK, result);
  EXPECT_STREQ("second", dialog.m_text);
}

TEST(MessageBoxes, TheFrameworkAddsTheWarningIconAndTheApplicationsName) {
  RecordingObserver observer;
  AfxMessageBox("plain", MB_OK, 0);
  AfxMessageBox("asked", MB_YESNO | MB_ICONQUESTION, 0);
  ASSERT_EQ(2u, observer.boxes.size());
  // The first call named no icon, so the exclamation icon is added; the second brought its own and
  // keeps it unchanged.
  EXPECT_EQ(MB_OK | MB_ICONEXCLAMATION, observer.boxes[0].type);
  EXPECT_EQ(MB_YESNO | MB_ICONQUESTION, observer.boxes[1].type);
  EXPECT_EQ("Library Test", observer.boxes[0].caption);
}

TEST(WaitCursor, NestsByCount) {
  RecordingObserver observer;
  CCmdTarget* target = AfxGetApp();
  target->BeginWaitCursor();
  target->BeginWaitCursor();
  EXPECT_EQ(Qt::WaitCursor, QApplication::overrideCursor()->shape());
  target->EndWaitCursor();
  EXPECT_NE(nullptr, QApplication::overrideCursor()) << "still one request";
  target->EndWaitCursor();
  EXPECT_EQ(nullptr, QApplication::overrideCursor());
  target->EndWaitCursor();
  // Five calls leave four entries, because the last end finds the count at zero and reports
  // nothing.
  EXPECT_EQ((std::vector<int>{1, 2, 1, 0}), observer.waitDepths) << "an extra end changes nothing";
}

TEST(Strings, FormatConvertsWideTextToTheNarrowSet) {
  struct Case {
    const wchar_t* wide;
    const char* narrow;
  };
  // The narrow form is UTF-8: U+00D8 becomes the two bytes C3 98, and the two ideographs take
  // three bytes each.
  for (Case c : {Case{L"ALDER", "ALDER"}, Case{L"BJ\u00d8RK", "BJ\xc3\x98RK"},
                 Case{L"\u6771\u4eac", "\xe6\x9d\xb1\xe4\xba\xac"}, Case{L"", ""}}) {
    CString s;
    s.Format("%ls", c.wide);
    EXPECT_STREQ(c.narrow, s);
  }
  // A value that is no character has no narrow form.
  const wchar_t broken[] = {L'A', static_cast<wchar_t>(0xD800), L'B', 0};
  CString s;
  s.Format("%ls", broken);
  // 0xD800 is half of a surrogate pair. It turns into a single question mark, and the text after
  // it is still converted.
  EXPECT_STREQ("A?B", s);
  s.Format("%d-%5s|%-3d|%x|%.2f|%%", -7, "ab", 4, 255u, 1.5);
  EXPECT_STREQ("-7-   ab|4  |ff|1.50|%", s);
}

}  // namespace

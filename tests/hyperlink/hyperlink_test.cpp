// SPDX-License-Identifier: GPL-3.0-or-later
// The hyperlink control on a dialog of its own: attaching, colours, fitting to
// the text, style changes, and the mouse, focus and key input that drive its
// hover, active and visited states.

#include "hyperlink/hyperlink.h"

#include <QApplication>
#include <QCursor>
#include <QImage>
#include <QTest>
#include <QToolTip>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "platform/win32/resources.h"
#include "tests/hyperlink/link_network.h"
#include "tests/support/ui_test.h"

namespace {

using tolvane::testing::LinkNetwork;
using tolvane::testing::ProcessEvents;
using tolvane::testing::RecordingObserver;
using tolvane::testing::WidgetOf;

// The host id ties together the registered template, the dialog class and the fixture's Create
// call, so it must be the same in all three. The other ids name controls inside the template and
// are what Control looks up.
constexpr int kHostId = 9100;
constexpr int kLinkId = 1001;
constexpr int kSecondId = 1002;
constexpr int kThirdId = 1003;
constexpr int kPlainId = 1004;
constexpr int kButtonId = 1010;

// Differs from the label text, so a check on the tooltip, the caption or the opened file shows
// which of the two strings was used.
constexpr char kTarget[] = "https://tolvane.example/wiki/";
// In the dialog font this text measures 100 by 13 pixels.
constexpr char kText[] = "Visit the Tolvane wiki";

// The fitting tests write a whole new style word built from these bits, so both must stay in it
// for the control to remain a visible child.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;

// Only the button has a tab stop; tests give it the focus when they need the focus away from a
// link. The positions matter little, because tests that check exact pixels first move the control
// themselves. The plain label is not subclassed and serves as the comparison for hit testing.
const tolvane::res::DialogTemplate kHost = {
    false,
    0,
    WS_POPUP | WS_CAPTION | WS_VISIBLE | DS_SETFONT,
    0,
    0,
    10,
    10,
    300,
    150,
    nullptr,
    nullptr,
    "Link host",
    8,
    0,
    0,
    DEFAULT_CHARSET,
    "MS Sans Serif",
    {
        {kLinkId, "Static", kText, 10, 10, 150, 10, kChild, 0, 0},
        {kSecondId, "Static", "Second link", 10, 40, 150, 10, kChild, 0, 0},
        {kThirdId, "Static", "Third link", 10, 60, 150, 10, kChild, 0, 0},
        {kPlainId, "Static", "Plain label", 10, 80, 150, 10, kChild, 0, 0},
        {kButtonId, "Button", "Other", 10, 120, 50, 14, kChild | WS_TABSTOP, 0, 0},
    }};

// The variable exists so that the registration runs during static initialisation, before a test
// can create the dialog. The template is defined above it in the same file, so it is initialised
// first, and it has static storage, so the registered pointer stays valid for the whole run.
const bool kRegistered = tolvane::res::Register(tolvane::res::Type::Dialog,
                                                MAKEINTRESOURCE(kHostId), &kHost, sizeof kHost);

// The dialog the links live on. Enter and Escape leave it open.
class CLinkHost : public CDialog {
 public:
  CLinkHost() : CDialog(kHostId) {}

 protected:
  // The key test sends Return, Enter and Escape while a link has the focus. The handlers inherited
  // from CDialog would end the dialog in the middle of that test.
  void OnOK() override {}
  void OnCancel() override {}
};

// Opens the link's state to the tests.
class TestLink : public CHyperLink {
 public:
  using CHyperLink::m_bActive;
  using CHyperLink::m_bHover;
  using CHyperLink::m_bVisited;
  using CHyperLink::m_dwLinkStyle;
  using CHyperLink::m_fontLink;
  using CHyperLink::m_strTarget;
  using CHyperLink::m_wndTip;
  using CHyperLink::s_crActive;
  using CHyperLink::s_crHover;
  using CHyperLink::s_crLink;
  using CHyperLink::s_crVisited;
  using CHyperLink::s_hHandCursor;
};

// Members stand in the same order as the arguments of SetLinkColors, which lets the teardown pass
// them straight back. The defaulted comparison serves EXPECT_EQ.
struct ClassColours {
  COLORREF link, active, visited, hover;
  bool operator==(const ClassColours&) const = default;
};
// The braces fill ClassColours by position, so the order here has to follow its members; a swap
// would still compile, as all four are COLORREF.
ClassColours CurrentColours() {
  return {TestLink::s_crLink, TestLink::s_crActive, TestLink::s_crVisited, TestLink::s_crHover};
}
// Read before any test runs.
const ClassColours kInitialColours = CurrentColours();

// Distinct colours, so that each state shows which colour it chose.
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr COLORREF kActiveColour = RGB(255, 0, 0);
constexpr COLORREF kVisitedColour = RGB(128, 0, 128);
constexpr COLORREF kHoverColour = RGB(0, 160, 0);

// What the link tells its parent's WM_CTLCOLORSTATIC.
struct AskedColours {
  COLORREF text;
  int backgroundMode;
  // True when the answer was the stock hollow brush, which leaves the background as it is.
  bool nullBrush;
};

// Asks for the colours the way a static control does before it draws, by sending the message to
// the parent, so no painting or mouse is involved and the answer depends on the link's current
// state alone. The device context is first given a text colour that no test expects and an opaque
// background, so an answer that sets nothing is noticed instead of passing by chance.
AskedColours AskColours(const CWnd& link) {
  HDC dc = ::GetDC(link.m_hWnd);
  ::SetTextColor(dc, RGB(1, 2, 3));
  ::SetBkMode(dc, OPAQUE);
  LRESULT brush =
      ::SendMessage(::GetParent(link.m_hWnd), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc),
                    reinterpret_cast<LPARAM>(link.m_hWnd));
  // The values have to be read before the device context is released, because afterwards it no
  // longer belongs to this function.
  AskedColours asked{::GetTextColor(dc), ::GetBkMode(dc),
                     brush == reinterpret_cast<LRESULT>(::GetStockObject(NULL_BRUSH))};
  ::ReleaseDC(link.m_hWnd, dc);
  return asked;
}

// Whether the window's picture, as it would paint now, holds the colour.
bool Shows(const CWnd& window, COLORREF colour) {
  // Grabbing renders the widget on the spot, so the result reflects the present state even if no
  // repaint has been asked for yet.
  QImage picture = WidgetOf(window)->grab().toImage().convertToFormat(QImage::Format_RGB32);
  // A COLORREF keeps red in its lowest byte and a QRgb keeps it in the third, so the channels are
  // taken apart and put together again. RGB(255, 0, 0) is 0x0000FF as a COLORREF and becomes
  // 0xFF0000 here.
  QRgb wanted = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) {
      // The mask drops the alpha byte, which qRgb sets to 255. One exact pixel is enough; pixels
      // blended at the edges of letters do not match.
      if ((picture.pixel(x, y) & 0xFFFFFF) == (wanted & 0xFFFFFF)) return true;
    }
  }
  return false;
}

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  // Watches the widget that exists at this moment, so a test attaches its link first and builds
  // the counter afterwards. Qt drops the filter by itself when the counter is destroyed.
  explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
  bool eventFilter(QObject* /*object*/, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    // False lets the event travel on to the widget; true would swallow the paint and leave the
    // window undrawn.
    return false;
  }
  int paints = 0;
};

// Position and size in pixels, relative to the parent's client area. MoveWindow takes a child's
// place in the same terms, so the numbers in the tests can be compared directly.
struct Geometry {
  int x, y, width, height;
  bool operator==(const Geometry&) const = default;
};
// Lets GoogleTest print a failed comparison as, for example, "60,10 100x13" instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Geometry& g) {
  return out << g.x << "," << g.y << " " << g.width << "x" << g.height;
}

Geometry GeometryOf(HWND window) {
  RECT rect;
  ::GetWindowRect(window, &rect);
  // GetWindowRect answers in screen coordinates for the whole window including its border. The
  // rectangle overload moves both corners into the parent's client coordinates, so the size is
  // unchanged by it.
  CWnd::FromHandle(::GetParent(window))->ScreenToClient(&rect);
  return {rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top};
}

// Gives each test a fresh dialog with three unattached links. The colours and the hand cursor
// belong to the class and outlive a test, so whatever changes them has to put them back.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Parked outside every window, so that the first move of a test reaches
    // the window it points at.
    QCursor::setPos(0, 0);
    ProcessEvents();
    CHyperLink::SetLinkColors(kLinkColour, kActiveColour, kVisitedColour, kHoverColour);
    // ShellExecute reports success with a value above 32, so 42 makes every opening succeed unless
    // a test sets an error code.
    observer_.shellResult = 42;
    ASSERT_TRUE(host_.Create(kHostId, nullptr));
  }
  void TearDown() override {
    // A tooltip still on screen would otherwise carry over into the next test, where the tooltip
    // check waits for one to become visible.
    QToolTip::hideText();
    host_.DestroyWindow();
    CHyperLink::SetLinkColors(kInitialColours.link, kInitialColours.active, kInitialColours.visited,
                              kInitialColours.hover);
  }

  HWND Control(int id) const { return ::GetDlgItem(host_.m_hWnd, id); }

  // The target goes in before subclassing because attaching already uses it, for an empty caption
  // and for the tooltip. A failed ASSERT in this helper returns from the helper only, and the
  // calling test runs on. Events are processed at the end so that paints caused by attaching and
  // fitting are over before a test starts counting.
  void Attach(TestLink& link, int id, const char* target = kTarget) {
    link.SetTarget(target);
    ASSERT_TRUE(link.SubclassDlgItem(static_cast<UINT>(id), &host_));
    ProcessEvents();
  }

  // A client rectangle starts at 0,0, so right and bottom are also the width and height. The pixel
  // at right - 1 is the last one inside and the one at right is the first outside.
  CRect Client(const CWnd& window) const {
    CRect rect;
    window.GetClientRect(&rect);
    return rect;
  }

  // Runs the action and tells whether the link painted again because of it.
  bool Repaints(PaintCounter& counter, const std::function<void()>& action) {
    // Paints left over from earlier steps are delivered first and so land before the count is
    // read. Updates are queued, so the events have to be processed again after the action for its
    // own paints to arrive.
    ProcessEvents();
    int before = counter.paints;
    action();
    ProcessEvents();
    return counter.paints > before;
  }

  LinkNetwork network_{"{}"};
  RecordingObserver observer_;
  // Declared before the dialog so that the dialog's windows go first, as the
  // console's do: a link takes its font with it.
  TestLink link_;
  TestLink second_;
  TestLink third_;
  CLinkHost host_;
};

// ------------------------------------------------------------------ colours

TEST(LinkColours, StartBlueTealPurpleAndRed) {
  EXPECT_EQ((ClassColours{RGB(0, 0, 255), RGB(0, 128, 128), RGB(128, 0, 128), RGB(255, 0, 0)}),
            kInitialColours);
}

// The hover colour passed is green, green, then yellow. If a link kept the colour that was current
// when it was attached, the first two would still answer green below; with the colours held by the
// class all three answer yellow.
TEST_F(LinkTest, TheLastSetLinkColorsHoldsForEveryLinkAttachedBefore) {
  constexpr COLORREF kBlue = RGB(0, 0, 255);
  constexpr COLORREF kRed = RGB(255, 0, 0);
  constexpr COLORREF kGreen = RGB(0, 255, 0);
  constexpr COLORREF kYellow = RGB(255, 255, 0);
  struct Setup {
    TestLink& link;
    int id;
    COLORREF hover;
  };
  for (const Setup& s : {Setup{link_, kLinkId, kGreen}, Setup{second_, kSecondId, kGreen},
                         Setup{third_, kThirdId, kYellow}}) {
    Attach(s.link, s.id);
    CHyperLink::SetLinkColors(kBlue, kRed, kBlue, s.hover);
    EXPECT_TRUE(s.link.ChangeLinkStyle(0, CHyperLink::linkHoverColor, TRUE));
  }
  PaintCounter paints(WidgetOf(link_));
  EXPECT_FALSE(Repaints(paints, [&]() { CHyperLink::SetLinkColors(kBlue, kRed, kBlue, kYellow); }))
      << "new colours show at the next paint";
  for (TestLink* link : {&link_, &second_, &third_}) {
    EXPECT_EQ(kBlue, AskColours(*link).text);
    // The flag is set by hand, as the colour answer depends on the state and not on where the
    // mouse is. It is cleared again so that the link is left as it was.
    link->m_bHover = TRUE;
    EXPECT_EQ(kYellow, AskColours(*link).text) << "the hover colour of the last call";
    link->m_bHover = FALSE;
  }
}

TEST_F(LinkTest, HoverColourMinusOneIsTheHighlightColourOfThatMoment) {
  const int element = COLOR_HIGHLIGHT;
  // System colours are shared beyond this test, so the old value is kept and written back at the
  // end. The checks in between are not fatal to the test body, so that last step is reached even
  // when the comparison fails.
  const COLORREF original = ::GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF then = RGB(10, 20, 30);
  const COLORREF later = RGB(40, 50, 60);
  ::SetSysColors(1, &element, &then);
  // The highlight is 10,20,30 during this call and 40,50,60 before the link is even attached.
  // Getting the first value back shows that the special value is resolved here and not when the
  // link is painted.
  CHyperLink::SetLinkColors(kLinkColour, kActiveColour, kVisitedColour, 0xFFFFFFFF);
  ::SetSysColors(1, &element, &later);

  Attach(link_, kLinkId);
  link_.ChangeLinkStyle(0, CHyperLink::linkHoverColor, TRUE);
  link_.m_bHover = TRUE;
  EXPECT_EQ(then, AskColours(link_).text);
  ::SetSysColors(1, &element, &original);
}

struct ColourCase {
  BOOL hover, active, visited;
  DWORD style;  // added to the default style
  COLORREF expected;
};

// Each row sets the three flags and some style bits and asks once. Hover counts only with the
// hover style: with all flags set the answer is the active colour without that style and the hover
// colour with it. The style against the active colour makes the choice fall through to visited, or
// to the plain link colour if the link was not visited.
TEST_F(LinkTest, ColourChoiceIsHoverThenActiveThenVisitedThenLink) {
  constexpr DWORD kHoverStyle = CHyperLink::linkHoverColor;
  constexpr DWORD kNoActive = CHyperLink::linkNoActiveColor;
  const ColourCase cases[] = {
      {FALSE, FALSE, FALSE, 0, kLinkColour},
      {FALSE, FALSE, TRUE, 0, kVisitedColour},
      {FALSE, TRUE, TRUE, 0, kActiveColour},
      {FALSE, TRUE, TRUE, kNoActive, kVisitedColour},
      {FALSE, TRUE, FALSE, kNoActive, kLinkColour},
      {TRUE, FALSE, FALSE, 0, kLinkColour},
      {TRUE, TRUE, TRUE, 0, kActiveColour},
      {TRUE, FALSE, TRUE, 0, kVisitedColour},
      {TRUE, TRUE, TRUE, kHoverStyle, kHoverColour},
      {TRUE, FALSE, FALSE, kHoverStyle | kNoActive, kHoverColour},
      {FALSE, TRUE, FALSE, kHoverStyle, kActiveColour},
  };
  Attach(link_, kLinkId);
  const DWORD defaultStyle = link_.m_dwLinkStyle;
  for (const ColourCase& c : cases) {
    link_.m_bHover = c.hover;
    link_.m_bActive = c.active;
    link_.m_bVisited = c.visited;
    // Built from the saved default in every round, so bits of one row do not leak into the next.
    // Writing the member directly also avoids the repainting and fitting that ChangeLinkStyle may
    // do.
    link_.m_dwLinkStyle = defaultStyle | c.style;
    AskedColours asked = AskColours(link_);
    EXPECT_EQ(c.expected, asked.text)
        << "hover " << c.hover << " active " << c.active << " visited " << c.visited << " style "
        << link_.m_dwLinkStyle;
    EXPECT_EQ(TRANSPARENT, asked.backgroundMode);
    EXPECT_TRUE(asked.nullBrush) << "the background is not filled";
  }
}

// ------------------------------------------------------------------ attaching

struct AttachCase {
  // Also becomes the suffix of the generated test's name, so it has to be unique within the list
  // and consist of letters, digits or underscores.
  const char* name;
  const char* text;
  const char* target;
  const char* shown;           // the control's text afterwards
  const char* expectedTarget;  // also the tooltip's text
};

void PrintTo(const AttachCase& c, std::ostream* out) { *out << c.name; }

class AttachTest : public LinkTest, public ::testing::WithParamInterface<AttachCase> {};

TEST_P(AttachTest, TextAndTargetStandInForEachOther) {
  const AttachCase& c = GetParam();
  HWND control = Control(kLinkId);
  // Read before attaching, to be compared afterwards. The caption is likewise changed before
  // attaching, since that is when an empty text or target is filled from the other.
  const LONG style = ::GetWindowLong(control, GWL_STYLE);
  ::SetWindowText(control, c.text);
  Attach(link_, kLinkId, c.target);

  CString shown;
  link_.GetWindowText(shown);
  EXPECT_STREQ(c.shown, shown);
  EXPECT_STREQ(c.expectedTarget, link_.m_strTarget);
  // A single tool, with id 1, is registered even when both strings are empty. The lookups below
  // depend on that id.
  ASSERT_EQ(1, link_.m_wndTip.GetToolCount());
  CString tip;
  link_.m_wndTip.GetText(tip, &link_, 1);
  EXPECT_STREQ(c.expectedTarget, tip);
  TOOLINFO tool{};
  tool.cbSize = sizeof tool;
  tool.hwnd = link_.m_hWnd;
  tool.uId = 1;
  ASSERT_TRUE(link_.m_wndTip.SendMessage(TTM_GETTOOLINFO, 0, reinterpret_cast<LPARAM>(&tool)));
  // The tool's rectangle is in client coordinates. It equals the client area only if it was taken
  // after the control had shrunk to its text.
  EXPECT_EQ(Client(link_), CRect(tool.rect)) << "the tool covers the fitted link";

  EXPECT_EQ(style, ::GetWindowLong(control, GWL_STYLE)) << "the static's own style is kept";
  EXPECT_EQ(0x15u, link_.m_dwLinkStyle);
  HFONT font = reinterpret_cast<HFONT>(link_.SendMessage(WM_GETFONT));
  EXPECT_EQ(static_cast<HFONT>(link_.m_fontLink), font);
  LOGFONT description{};
  ASSERT_NE(0, ::GetObject(font, sizeof description, &description));
  // The underline lives in the link's own font object, which the control now uses, and not in the
  // font the dialog gave it.
  EXPECT_EQ(1, description.lfUnderline);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AttachTest,
    ::testing::Values(AttachCase{"TextAndTarget", kText, kTarget, kText, kTarget},
                      AttachCase{"EmptyTextShowsTheTarget", "", kTarget, kTarget, kTarget},
                      AttachCase{"EmptyTargetTakesTheText", kText, "", kText, kText},
                      AttachCase{"NeitherStaysEmpty", "", "", "", ""}),
    [](const ::testing::TestParamInfo<AttachCase>& info) { return info.param.name; });

TEST_F(LinkTest, AControlWithoutAFontIsNeitherFittedNorUnderlined) {
  HWND control = Control(kLinkId);
  ::SendMessage(control, WM_SETFONT, 0, FALSE);
  ::MoveWindow(control, 10, 10, 200, 20, TRUE);
  Attach(link_, kLinkId);

  // The bit itself is gone, so the size is not merely left alone once: the later underline change,
  // which fits an auto-sized link again, does not move this one either.
  EXPECT_EQ(0x15u & ~CHyperLink::linkAutoSize, link_.m_dwLinkStyle);
  EXPECT_EQ((Geometry{10, 10, 200, 20}), GeometryOf(control));
  EXPECT_EQ(nullptr, link_.m_fontLink.m_hObject);
  EXPECT_EQ(0, link_.SendMessage(WM_GETFONT));
  // Asking for the underline again finds no font to copy either.
  EXPECT_TRUE(link_.ChangeLinkStyle(CHyperLink::linkUnderline, 0, TRUE));
  EXPECT_EQ(0, link_.SendMessage(WM_GETFONT));
  EXPECT_EQ((Geometry{10, 10, 200, 20}), GeometryOf(control));
}

// ------------------------------------------------------------------ fitting

struct FitCase {
  const char* name;
  DWORD style;  // alignment and border bits of the static
  Geometry before;
  Geometry after;
};

void PrintTo(const FitCase& c, std::ostream* out) { *out << c.name; }

class FitToTextTest : public LinkTest, public ::testing::WithParamInterface<FitCase> {};

// The alignment bits are set before attaching because fitting reads them to decide which edge or
// centre stays in place.
TEST_P(FitToTextTest, FitsTheControlToItsTextKeepingItsAlignment) {
  const FitCase& c = GetParam();
  HWND control = Control(kLinkId);
  ::SetWindowLong(control, GWL_STYLE, static_cast<LONG>(kChild | c.style));
  ::MoveWindow(control, c.before.x, c.before.y, c.before.width, c.before.height, TRUE);

  // A fresh device context holds the system font, so the control's font has to be selected before
  // measuring. The expected rectangles are plain numbers that hold for a text of 100 by 13;
  // stopping here tells a font difference apart from a fitting error.
  HDC dc = ::GetDC(control);
  ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(::SendMessage(control, WM_GETFONT, 0, 0)));
  SIZE extent{};
  ::GetTextExtentPoint32(dc, kText, static_cast<int>(std::strlen(kText)), &extent);
  ::ReleaseDC(control, dc);
  ASSERT_EQ(100, extent.cx) << "the cases are worked out for a text of 100 x 13 in the dialog font";
  ASSERT_EQ(13, extent.cy);

  Attach(link_, kLinkId);
  EXPECT_EQ(c.after, GeometryOf(control));
  // With centring, an odd pixel may remain: a height of 14 for a text of 13 leaves 1, whose half
  // is cut to 0, so the second fitting moves nothing.
  link_.FitToText();
  EXPECT_EQ(c.after, GeometryOf(control)) << "fitting again changes nothing";
}

// Centring takes half the spare size off both sides. For CenterImage the spare height is 20 - 13 =
// 7, half is 3, so y goes from 10 to 13 and the height to 20 - 6 = 14. In CenterGrowsBothWays it
// is 41 - 100 = -59, half is -29, so x becomes -19 and the width 41 + 58 = 99. Right alignment
// keeps the right edge: 10 + 200 - 100 = 110. The border adds one pixel per side, giving 102 by
// 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, FitToTextTest,
    ::testing::Values(
        FitCase{"Left", SS_LEFT, {10, 10, 200, 20}, {10, 10, 100, 13}},
        FitCase{"Center", SS_CENTER, {10, 10, 200, 20}, {60, 10, 100, 13}},
        FitCase{"Right", SS_RIGHT, {10, 10, 200, 20}, {110, 10, 100, 13}},
        FitCase{"CenterImage", SS_CENTERIMAGE, {10, 10, 200, 20}, {10, 13, 100, 14}},
        FitCase{"CenterAndCenterImage",
                SS_CENTER | SS_CENTERIMAGE,
                {10, 10, 200, 20},
                {60, 13, 100, 14}},
        // A text larger than the control grows it on both sides; the halves
        // are cut toward zero.
        FitCase{"CenterGrowsBothWays", SS_CENTER, {10, 10, 41, 20}, {-19, 10, 99, 13}},
        FitCase{"CenterImageGrowsBothWays", SS_CENTERIMAGE, {10, 10, 200, 8}, {10, 8, 100, 12}},
        FitCase{"RightGrowsToTheLeft", SS_RIGHT, {10, 10, 40, 20}, {-50, 10, 100, 13}},
        FitCase{"BorderIsAllowedFor", WS_BORDER, {10, 10, 200, 20}, {10, 10, 102, 15}}),
    [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

TEST_F(LinkTest, WithoutAutoSizeTheControlIsNotMovedUntilTheBitIsAdded) {
  HWND control = Control(kLinkId);
  ::MoveWindow(control, 10, 10, 200, 20, TRUE);
  // Changed before there is a window, so attaching already finds the bit cleared. Calling
  // FitToText directly respects it too.
  EXPECT_TRUE(link_.ChangeLinkStyle(CHyperLink::linkAutoSize, 0, FALSE));
  Attach(link_, kLinkId);
  EXPECT_EQ((Geometry{10, 10, 200, 20}), GeometryOf(control));
  link_.FitToText();
  EXPECT_EQ((Geometry{10, 10, 200, 20}), GeometryOf(control));

  // With the apply argument set, adding the bit fits the control at once, without a separate call
  // to FitToText.
  EXPECT_TRUE(link_.ChangeLinkStyle(0, CHyperLink::linkAutoSize, TRUE));
  EXPECT_EQ((Geometry{10, 10, 100, 13}), GeometryOf(control));
}

// ------------------------------------------------------------------ style changes

TEST(ChangeLinkStyle, WithoutAWindowOnlyTheStyleWordChanges) {
  TestLink link;
  EXPECT_EQ(0x15u, link.m_dwLinkStyle);
  EXPECT_TRUE(
      link.ChangeLinkStyle(CHyperLink::linkUnderline, CHyperLink::linkHoverColor | 0x80, TRUE));
  // Starting from 0x15, removing the underline bit 0x01 leaves 0x14; adding the hover bit 0x02 and
  // the extra 0x80 gives 0x96.
  EXPECT_EQ(0x96u, link.m_dwLinkStyle) << "bits above 0x40 are kept";
  EXPECT_EQ(nullptr, link.m_hWnd);
  EXPECT_EQ(nullptr, link.m_fontLink.m_hObject);
  // The same bit in both masks is contradictory, so the call reports FALSE and leaves the style
  // word untouched.
  EXPECT_FALSE(link.ChangeLinkStyle(CHyperLink::linkHoverColor, CHyperLink::linkHoverColor, TRUE));
  EXPECT_EQ(0x96u, link.m_dwLinkStyle);
}

TEST_F(LinkTest, MasksSharingABitAreRefusedAndNothingChanges) {
  Attach(link_, kLinkId);
  // Applying an underline change would show the link, replace its font and fit it again. Starting
  // hidden, with the font handle and geometry noted, makes any of these visible after the refused
  // call.
  link_.ShowWindow(SW_HIDE);
  PaintCounter paints(WidgetOf(link_));
  const HGDIOBJ font = link_.m_fontLink.m_hObject;
  const Geometry geometry = GeometryOf(link_.m_hWnd);
  bool repainted = Repaints(paints, [&]() {
    EXPECT_FALSE(link_.ChangeLinkStyle(CHyperLink::linkUnderline | CHyperLink::linkHoverColor,
                                       CHyperLink::linkUnderline | CHyperLink::linkAutoSize, TRUE));
  });
  EXPECT_FALSE(repainted);
  EXPECT_EQ(0x15u, link_.m_dwLinkStyle);
  EXPECT_FALSE(link_.IsWindowVisible());
  EXPECT_EQ(font, link_.m_fontLink.m_hObject);
  EXPECT_EQ(geometry, GeometryOf(link_.m_hWnd));
}

struct RepaintCase {
  DWORD remove, add;
  BOOL apply;
  bool repaints;
};

// The rows run one after another on the same link, so the style carries over from row to row. The
// first removes a hover bit that the default style does not contain, and it repaints all the same:
// what counts is the bit in the remove mask together with apply, not whether the style really
// changed.
TEST_F(LinkTest, OnlyRemovingTheHoverStyleRepaints) {
  constexpr DWORD kHover = CHyperLink::linkHoverColor;
  constexpr DWORD kNoActive = CHyperLink::linkNoActiveColor;
  const RepaintCase cases[] = {
      {kHover, 0, TRUE, true},
      {kHover, 0, FALSE, false},
      {0, kHover, TRUE, false},
      {0, kNoActive, TRUE, false},
      {kNoActive, 0, TRUE, false},
      {0, CHyperLink::linkOpenOnPress, TRUE, false},
      {CHyperLink::linkFocusOnClick, 0, TRUE, false},
  };
  Attach(link_, kLinkId);
  PaintCounter paints(WidgetOf(link_));
  for (const RepaintCase& c : cases) {
    const DWORD before = link_.m_dwLinkStyle;
    bool repainted =
        Repaints(paints, [&]() { EXPECT_TRUE(link_.ChangeLinkStyle(c.remove, c.add, c.apply)); });
    EXPECT_EQ(c.repaints, repainted)
        << "remove " << c.remove << " add " << c.add << " apply " << c.apply;
    EXPECT_EQ((before & ~c.remove) | c.add, link_.m_dwLinkStyle);
  }
}

struct UnderlineCase {
  DWORD remove, add;
  BYTE underline;
};

TEST_F(LinkTest, TheUnderlineWithApplyMakesANewFontAndShowsAHiddenLink) {
  const UnderlineCase cases[] = {
      {CHyperLink::linkUnderline, 0, 0},
      {0, CHyperLink::linkUnderline, 1},
      {0, CHyperLink::linkUnderline, 1},  // already set: the font is made again all the same
  };
  ::MoveWindow(Control(kLinkId), 10, 10, 200, 20, TRUE);
  Attach(link_, kLinkId);
  for (const UnderlineCase& c : cases) {
    // Hidden and stretched again in every round, so that showing and fitting have to come from
    // this very call and not from an earlier one.
    link_.ShowWindow(SW_HIDE);
    ::MoveWindow(link_.m_hWnd, 10, 10, 200, 20, TRUE);
    EXPECT_TRUE(link_.ChangeLinkStyle(c.remove, c.add, TRUE));
    EXPECT_TRUE(link_.IsWindowVisible());
    HFONT font = reinterpret_cast<HFONT>(link_.SendMessage(WM_GETFONT));
    EXPECT_EQ(static_cast<HFONT>(link_.m_fontLink), font);
    LOGFONT description{};
    ASSERT_NE(0, ::GetObject(font, sizeof description, &description));
    EXPECT_EQ(c.underline, description.lfUnderline);
    EXPECT_EQ((Geometry{10, 10, 100, 13}), GeometryOf(link_.m_hWnd)) << "the link is fitted again";
  }
}

TEST_F(LinkTest, SetLinkFontTakesACopyOfTheFontAsGivenFitsAndShows) {
  Attach(link_, kLinkId);
  LOGFONT description{};
  link_.m_fontLink.GetLogFont(&description);
  description.lfWeight = FW_BOLD;
  description.lfHeight = -16;
  // Cleared although the link's style asks for an underline. Finding it still 0 in the copy shows
  // that this path takes the font as given.
  description.lfUnderline = 0;
  CFont given;
  // In the second round the link's font is already the bold copy from the first, so the same
  // weight, height and underline are expected of both.
  ASSERT_TRUE(given.CreateFontIndirect(&description));
  // The link's own font may be given too: it is read before it is replaced.
  for (CFont* font : {&given, &link_.m_fontLink}) {
    link_.ShowWindow(SW_HIDE);
    link_.SetLinkFont(font);
    EXPECT_TRUE(link_.IsWindowVisible());
    HFONT shown = reinterpret_cast<HFONT>(link_.SendMessage(WM_GETFONT));
    EXPECT_EQ(static_cast<HFONT>(link_.m_fontLink), shown);
    EXPECT_NE(static_cast<HFONT>(given), shown) << "a copy";
    LOGFONT copy{};
    ASSERT_NE(0, ::GetObject(shown, sizeof copy, &copy));
    EXPECT_EQ(FW_BOLD, copy.lfWeight);
    EXPECT_EQ(-16, copy.lfHeight);
    EXPECT_EQ(0, copy.lfUnderline) << "the style's underline is not applied here";

    // The bold font has other measurements than the dialog font, so the extent is taken anew
    // instead of using 100 by 13.
    HDC dc = ::GetDC(link_.m_hWnd);
    ::SelectObject(dc, shown);
    SIZE extent{};
    ::GetTextExtentPoint32(dc, kText, static_cast<int>(std::strlen(kText)), &extent);
    ::ReleaseDC(link_.m_hWnd, dc);
    EXPECT_EQ(CRect(0, 0, extent.cx, extent.cy), Client(link_))
        << "fitted to the text in the new font";
  }
}

// ------------------------------------------------------------------ mouse, focus, keys

TEST_F(LinkTest, HoverStartsOnEnteringAndEndsOnePixelOutside) {
  Attach(link_, kLinkId);
  link_.ChangeLinkStyle(0, CHyperLink::linkHoverColor, TRUE);
  QWidget* widget = WidgetOf(link_);
  PaintCounter paints(widget);
  const CRect client = Client(link_);
  // The first and last pixel of the client area; together with the points one pixel beyond each
  // edge they pin down the boundary exactly.
  const QPoint inside[] = {{0, 0}, {client.right - 1, client.bottom - 1}};
  const QPoint outside[] = {{client.right, client.bottom / 2},
                            {client.right / 2, client.bottom},
                            {-1, client.bottom / 2},
                            {client.right / 2, -1}};
  for (QPoint exit : outside) {
    EXPECT_TRUE(Repaints(paints, [&]() { QTest::mouseMove(widget, QPoint(2, 2)); }));
    EXPECT_TRUE(link_.m_bHover);
    // The capture is what brings moves outside the window to the link, and so lets it notice that
    // the mouse has left. It must be given up on leaving, or other windows would get no mouse
    // input.
    EXPECT_EQ(link_.m_hWnd, ::GetCapture());
    for (QPoint point : inside) {
      EXPECT_FALSE(Repaints(paints, [&]() { QTest::mouseMove(widget, point); }))
          << point.x() << "," << point.y();
      EXPECT_TRUE(link_.m_bHover);
    }
    EXPECT_TRUE(Shows(link_, kHoverColour));
    EXPECT_FALSE(Shows(link_, kLinkColour));

    EXPECT_TRUE(Repaints(paints, [&]() { QTest::mouseMove(widget, exit); }))
        << exit.x() << "," << exit.y();
    EXPECT_FALSE(link_.m_bHover) << exit.x() << "," << exit.y();
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_TRUE(Shows(link_, kLinkColour));
  }
  EXPECT_TRUE(observer_.shellCalls.empty());
}

TEST_F(LinkTest, AClickTakesTheFocusAndOpensOnTheRelease) {
  Attach(link_, kLinkId);
  QWidget* widget = WidgetOf(link_);
  // The press alone takes the focus and makes the link active; the shell is not asked until the
  // release.
  QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(link_.m_hWnd, ::GetFocus());
  EXPECT_TRUE(link_.m_bActive);
  EXPECT_TRUE(observer_.shellCalls.empty());

  QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_EQ(1u, observer_.shellCalls.size());
  EXPECT_EQ("open", observer_.shellCalls[0].verb);
  EXPECT_EQ(kTarget, observer_.shellCalls[0].file);
  EXPECT_EQ(SW_SHOW, observer_.shellCalls[0].show);
  EXPECT_TRUE(link_.m_bVisited);
}

TEST_F(LinkTest, PressingThenLeavingAndReleasingElsewhereDoesNotOpen) {
  Attach(link_, kLinkId);
  QWidget* widget = WidgetOf(link_);
  const CRect client = Client(link_);
  const QPoint elsewhere(client.right + 20, 3);
  QTest::mouseMove(widget, QPoint(3, 3));
  QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(3, 3));
  // Qt keeps sending to the pressed widget; the link has let the mouse go.
  QTest::mouseMove(widget, elsewhere);
  EXPECT_FALSE(link_.m_bHover);
  EXPECT_EQ(nullptr, ::GetCapture());
  // The button-up still reaches the link, but at a point outside and after the hover ended, so it
  // must not open. The link stays active because it kept the focus from the press.
  QTest::mouseRelease(widget, Qt::LeftButton, {}, elsewhere);

  EXPECT_TRUE(observer_.shellCalls.empty());
  EXPECT_TRUE(link_.m_bActive);
  EXPECT_EQ(link_.m_hWnd, ::GetFocus());
}

// Notes the link's state at the moment the shell is asked.
class StateAtOpening : public RecordingObserver {
 public:
  explicit StateAtOpening(const TestLink& link) : m_link(link) {}
  std::optional<int> OnShellExecute(const std::string& verb, const std::string& file,
                                    int show) override {
    // Read inside the callback, since by the time the simulated press returns the states have
    // settled and the order can no longer be told. The call is then handed to the base class,
    // which records it and supplies the result.
    focused.push_back(::GetFocus() == m_link.m_hWnd);
    active.push_back(m_link.m_bActive != FALSE);
    return RecordingObserver::OnShellExecute(verb, file, show);
  }
  std::vector<bool> focused;
  std::vector<bool> active;

 private:
  // Held by reference, so the link has to outlive this observer. In the test below the link
  // belongs to the fixture and the observer is a local.
  const TestLink& m_link;
};

struct PressCase {
  DWORD remove;
  bool focusedAtOpening;
  bool activeAtOpening;
};

// Each case uses a link of its own, because the first one is already active and visited after its
// round. The focus is put on the button beforehand so that the press really changes it.
TEST_F(LinkTest, WithOpenOnPressThePressOpensAfterTheFocusAndBeforeActivating) {
  const PressCase cases[] = {
      {0, true, true},  // taking the focus has made it active already
      {CHyperLink::linkFocusOnClick, false, false},
  };
  HWND button = Control(kButtonId);
  TestLink* links[] = {&link_, &second_};
  const int ids[] = {kLinkId, kSecondId};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const PressCase& c = cases[i];
    TestLink& link = *links[i];
    Attach(link, ids[i]);
    link.ChangeLinkStyle(c.remove, CHyperLink::linkOpenOnPress, TRUE);
    ::SetFocus(button);
    StateAtOpening state(link);
    state.shellResult = 42;
    QWidget* widget = WidgetOf(link);
    ASSERT_FALSE(link.m_bActive);

    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(3, 3));
    // Comparing with a list of one entry checks the count as well as the value: the press has
    // asked the shell exactly once.
    EXPECT_EQ(std::vector<bool>{c.focusedAtOpening}, state.focused) << "remove " << c.remove;
    EXPECT_EQ(std::vector<bool>{c.activeAtOpening}, state.active) << "remove " << c.remove;
    EXPECT_TRUE(link.m_bActive);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_EQ(1u, state.shellCalls.size()) << "the release opens nothing";
  }
}

// The active state is cleared when the link loses the focus. Here it never gains the focus, so
// that moment does not come, and the active colour remains even after the mouse has left. It also
// wins over visited, which the successful opening has set.
TEST_F(LinkTest, WithoutFocusOnClickAClickedLinkStaysActive) {
  Attach(link_, kLinkId);
  link_.ChangeLinkStyle(CHyperLink::linkFocusOnClick, 0, TRUE);
  HWND button = Control(kButtonId);
  ::SetFocus(button);
  QWidget* widget = WidgetOf(link_);
  PaintCounter paints(widget);
  QTest::mouseMove(widget, QPoint(3, 3));
  EXPECT_FALSE(Repaints(paints, [&]() {
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(3, 3));
  })) << "a press without a change of focus does not repaint";
  EXPECT_TRUE(link_.m_bActive);
  QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(3, 3));
  EXPECT_EQ(1u, observer_.shellCalls.size());
  EXPECT_EQ(button, ::GetFocus());

  QTest::mouseMove(widget, QPoint(Client(link_).right + 20, 3));
  ::SetFocus(Control(kButtonId));
  EXPECT_TRUE(link_.m_bActive);
  EXPECT_EQ(kActiveColour, AskColours(link_).text);
}

TEST_F(LinkTest, SpaceOpensAFocusedLinkOnEveryKeyDownAndOtherKeysDoNot) {
  Attach(link_, kLinkId);
  PaintCounter paints(WidgetOf(link_));
  // The repaint comes from the change to the active colour, which taking the focus brings about.
  EXPECT_TRUE(Repaints(paints, [&]() { ::SetFocus(link_.m_hWnd); }));
  ASSERT_EQ(link_.m_hWnd, ::GetFocus());
  EXPECT_TRUE(link_.m_bActive);
  QWidget* focused = QApplication::focusWidget();
  ASSERT_EQ(WidgetOf(link_), focused);

  for (Qt::Key key :
       {Qt::Key_A, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape, Qt::Key_Delete, Qt::Key_F2}) {
    QTest::keyClick(focused, key);
    EXPECT_TRUE(observer_.shellCalls.empty()) << "key " << key;
  }
  // The dialog takes Enter before the link sees it; handed to the link
  // itself, it does not open it either.
  link_.SendMessage(WM_KEYDOWN, VK_RETURN, 1);
  EXPECT_TRUE(observer_.shellCalls.empty());
  // Held down: each repeated key-down opens again.
  QTest::keyPress(focused, Qt::Key_Space);
  QTest::keyPress(focused, Qt::Key_Space);
  QTest::keyRelease(focused, Qt::Key_Space);
  EXPECT_EQ(2u, observer_.shellCalls.size());
}

TEST_F(LinkTest, LosingTheFocusWhileHoveredClearsTheHoverButKeepsTheCapture) {
  Attach(link_, kLinkId);
  QWidget* widget = WidgetOf(link_);
  PaintCounter paints(widget);
  ::SetFocus(link_.m_hWnd);
  QTest::mouseMove(widget, QPoint(3, 3));
  ASSERT_TRUE(link_.m_bHover);

  // The focus change ends the hover without letting the mouse go, which leaves the link captured
  // but not hovered. The moves below show how it gets out of that state.
  EXPECT_TRUE(Repaints(paints, [&]() { ::SetFocus(Control(kButtonId)); }));
  EXPECT_FALSE(link_.m_bHover);
  EXPECT_FALSE(link_.m_bActive);
  EXPECT_EQ(link_.m_hWnd, ::GetCapture());

  // The next move hovers again wherever it is; the one after tests the point.
  const int right = Client(link_).right;
  // This point is outside the link, yet the move arrives through the capture and starts the hover,
  // because a link that is not hovered does not test the point. The following move finds it
  // hovered, tests the point, ends the hover and releases the capture.
  QTest::mouseMove(widget, QPoint(right + 20, 3));
  EXPECT_TRUE(link_.m_bHover);
  EXPECT_EQ(link_.m_hWnd, ::GetCapture());
  QTest::mouseMove(widget, QPoint(right + 21, 3));
  EXPECT_FALSE(link_.m_bHover);
  EXPECT_EQ(nullptr, ::GetCapture());
}

TEST_F(LinkTest, EveryHitTestOnTheLinkIsClient) {
  Attach(link_, kLinkId);
  RECT screen;
  ::GetWindowRect(link_.m_hWnd, &screen);
  const POINT points[] = {
      {screen.left, screen.top}, {screen.right - 1, screen.bottom - 1}, {-5, -5}, {5000, 5000}};
  for (POINT p : points) {
    // Both coordinates are packed into 16-bit halves, so a negative one survives as two's
    // complement: -5 becomes 0xFFFB.
    LPARAM at = MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y));
    EXPECT_EQ(HTCLIENT, link_.SendMessage(WM_NCHITTEST, 0, at)) << p.x << "," << p.y;
    // A plain static answers that it is transparent to the mouse, and the input goes to the window
    // behind it. Without its own answer a link would get neither moves nor clicks.
    EXPECT_EQ(HTTRANSPARENT, ::SendMessage(Control(kPlainId), WM_NCHITTEST, 0, at))
        << "a label lets it through";
  }
}

TEST_F(LinkTest, TheHandCursorOnceLoadedShowsOverEveryLink) {
  // The handle is shared by the whole class, so it is kept here and put back at the end, after the
  // cursor loaded during the test has been destroyed.
  const HCURSOR loaded = TestLink::s_hHandCursor;
  TestLink::s_hHandCursor = nullptr;  // as in a process where no link was attached yet
  // Set before attaching, because the bit decides whether attaching loads the cursor.
  link_.ChangeLinkStyle(0, CHyperLink::linkNoHandCursor, FALSE);
  Attach(link_, kLinkId);
  EXPECT_EQ(nullptr, TestLink::s_hHandCursor);
  QWidget* widget = WidgetOf(link_);
  LPARAM overClient = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  EXPECT_FALSE(link_.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(link_.m_hWnd), overClient));
  QTest::mouseMove(widget, QPoint(3, 3));
  EXPECT_NE(Qt::PointingHandCursor, widget->cursor().shape());
  QTest::mouseMove(widget, QPoint(Client(link_).right + 20, 3));

  // The help viewer is missing here: the system's pointing hand stands in.
  Attach(second_, kSecondId);
  ASSERT_NE(nullptr, TestLink::s_hHandCursor);
  // The first link still has the style against the hand cursor, yet it now shows the hand: once
  // the shared handle is there, the bit no longer matters.
  EXPECT_TRUE(link_.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(link_.m_hWnd), overClient));
  QTest::mouseMove(widget, QPoint(3, 3));
  EXPECT_EQ(Qt::PointingHandCursor, widget->cursor().shape());

  ::DestroyIcon(TestLink::s_hHandCursor);
  TestLink::s_hHandCursor = loaded;
}

TEST_F(LinkTest, TheTooltipShowsTheTargetWhileTheMouseRests) {
  Attach(link_, kLinkId);
  QTest::mouseMove(WidgetOf(link_), QPoint(3, 3));
  // Tooltips appear after a delay with the mouse at rest, so the test waits for up to five seconds
  // and goes on as soon as one is visible.
  EXPECT_TRUE(QTest::qWaitFor([]() { return QToolTip::isVisible(); }, 5000));
  EXPECT_EQ(QString(kTarget), QToolTip::text());
}

// ------------------------------------------------------------------ opening

TEST_F(LinkTest, ASuccessfulOpeningMarksTheLinkVisitedAndRepaintsIt) {
  Attach(link_, kLinkId);
  PaintCounter paints(WidgetOf(link_));
  // Called directly, without focus or mouse. The link is therefore not active, and the visited
  // colour can show.
  EXPECT_TRUE(Repaints(paints, [&]() { link_.ActivateLink(); }));
  EXPECT_TRUE(link_.m_bVisited);
  EXPECT_TRUE(Shows(link_, kVisitedColour));
  EXPECT_EQ(std::vector<std::string>{"shell"}, observer_.events) << "no beep, no message";
}

TEST_F(LinkTest, AFailedOpeningBeepsBeforeTheReportAndChangesNothing) {
  Attach(link_, kLinkId);
  // An error code of 32 or less, which ShellExecute uses for failure; this one means that the file
  // was not found.
  observer_.shellResult = SE_ERR_FNF;
  PaintCounter paints(WidgetOf(link_));
  EXPECT_FALSE(Repaints(paints, [&]() { link_.ActivateLink(); }));
  EXPECT_EQ((std::vector<std::string>{"shell", "beep", "box"}), observer_.events);
  EXPECT_EQ(std::vector<UINT>{MB_ICONEXCLAMATION}, observer_.beeps);
  ASSERT_EQ(1u, observer_.boxes.size());
  EXPECT_EQ("Can't open link:\n\nThe specified file was not found.", observer_.boxes[0].text);
  EXPECT_EQ(MB_ICONEXCLAMATION | MB_OK, observer_.boxes[0].type);
  EXPECT_FALSE(link_.m_bVisited);
  EXPECT_FALSE(link_.m_bActive);
  EXPECT_FALSE(link_.m_bHover);
}

TEST_F(LinkTest, ItsErrorBoxEndsTheCaptureAndTheFocusedLinkKeepsTheFocusColour) {
  Attach(link_, kLinkId);
  observer_.shellResult = SE_ERR_FNF;
  QWidget* widget = WidgetOf(link_);
  QTest::mouseMove(widget, QPoint(3, 3));
  ASSERT_EQ(link_.m_hWnd, ::GetCapture());
  // Starts as the link's handle and not as null, so that the check below fails if the callback
  // never runs.
  HWND captureWhileBoxShown = link_.m_hWnd;
  observer_.whileBoxShown = [&](const RecordingObserver::Box&) {
    captureWhileBoxShown = ::GetCapture();
  };
  QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(3, 3));
  QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(3, 3));
  ASSERT_EQ(1u, observer_.boxes.size());
  EXPECT_EQ(nullptr, captureWhileBoxShown) << "the box has the mouse";
  EXPECT_EQ(nullptr, ::GetCapture()) << "a click elsewhere goes where it is made";
  EXPECT_EQ(link_.m_hWnd, ::GetFocus());
  EXPECT_TRUE(link_.m_bActive);
  ProcessEvents();
  // The failed opening did not mark the link visited, and it still has the focus, so the active
  // colour is what it paints.
  EXPECT_TRUE(Shows(link_, kActiveColour));
}

}  // namespace

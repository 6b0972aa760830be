// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the window system: the window records behind HWND values, the window
// classes, and the bridge between Qt's widgets and events and the platform's
// messages. Only the platform layer's own sources include this header.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/controls.h"
#include "platform/win32/gdi_internal.h"
#include "platform/win32/resources.h"
#include "platform/win32/user.h"

class QPainter;
class QEventLoop;

namespace tolvane::win32 {

struct WindowRecord;

// The behaviour of one window class: its procedure and how its widget is made.
struct WindowClass {
  std::string name;
  WNDPROC proc = nullptr;
  // Makes the widget for a new window; parent is the parent window's widget
  // (nullptr for a top-level window).
  std::function<QWidget*(WindowRecord&, QWidget* parent)> create;
  // Called after WM_SETTEXT and WM_SETFONT so the widget shows the change.
  std::function<void(WindowRecord&)> textChanged;
  std::function<void(WindowRecord&)> fontChanged;
  // Frees the class's own data of a window that goes.
  std::function<void(WindowRecord&)> destroy;
  // Mouse events are passed through the widget to what lies beneath.
  bool mouseTransparent = false;
  // The widget is one of Qt's own controls, which handles its input itself.
  bool qtNative = false;
};

void RegisterWindowClass(WindowClass windowClass);
const WindowClass* FindWindowClass(const std::string& name);

struct DialogState {
  const tolvane::res::DialogTemplate* dialogTemplate = nullptr;
  int baseX = 6;
  int baseY = 13;
  bool ended = false;
  INT result = 0;
  QEventLoop* loop = nullptr;
  HFONT font = nullptr;
  bool ownFont = false;
};

struct WindowRecord {
  HWND handle = nullptr;
  const WindowClass* windowClass = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  int id = 0;
  HWND parent = nullptr;  // the parent of a child window, the owner of another
  WNDPROC proc = nullptr;
  QPointer<QWidget> widget;
  std::string text;
  HFONT font = nullptr;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  bool enabled = true;
  bool destroying = false;
  std::unique_ptr<DialogState> dialog;
  std::shared_ptr<void> classData;
  std::vector<HWND> children;  // in creation order
  // What the last paint outside a paint event drew, for windows painted while
  // they cannot be shown (a minimised window, for example).
  QImage lastOffscreenPaint;
};

WindowRecord* Find(HWND window);
WindowRecord* FromWidget(const QWidget* widget);
// Maps a further widget (a scroll area's viewport, say) to a window.
void MapWidget(QWidget* widget, HWND window);

// The widget a window shows its contents in, and the offset of that widget
// inside the window's own widget.
QWidget* ClientWidget(const WindowRecord& record);

// Border widths that the window's styles give it, in pixels per side.
int BorderWidth(const WindowRecord& record);

// The painter of the paint event that is running for the window, if any.
QPainter* CurrentPainter(HWND window);

// Runs the window's paint through its procedure (WM_PAINT) inside the
// widget's paint event. defaultPaint is what the class draws when the
// procedure leaves painting to the default handling.
void PaintThroughProcedure(HWND window, QPainter& painter,
                           const std::function<void(QPainter&)>& defaultPaint);

// For handlers of input messages that Qt's widget should still carry out: the
// default handling marks the message so that the Qt event goes on to the
// widget.
void MarkDefaultReached(HWND window, UINT message);

// Colours and brushes of a control's parent: sends the WM_CTLCOLOR* message
// and reads back the text colour, background mode and brush.
struct ControlColors {
  QColor text;
  QColor background;
  bool opaqueText = false;
  QColor brush;  // invalid: nothing is filled
};
ControlColors AskControlColors(HWND control, UINT message, HFONT font);

// The font a window draws with (its WM_SETFONT font or the system's), and
// that font fitted to one of the window's texts (FittedFont).
HFONT WindowFontHandle(const WindowRecord& record);
QFont WindowFont(const WindowRecord& record);
QFont FittedWindowFont(const WindowRecord& record, const QString& text);

// Sends the WM_COMMAND notification of a control to its parent.
void NotifyParent(HWND control, UINT code);

// The widget of the platform's own window classes (dialogs, statics): it
// paints through the window's procedure and keeps its input to itself.
class PlatformWidget : public QWidget {
 public:
  PlatformWidget(HWND window, QWidget* parent, Qt::WindowFlags flags = {});
  HWND handle() const { return m_window; }
  std::function<void(QPainter&)> defaultPaint;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  HWND m_window;
};

// The window table.
HWND NewWindowHandle();
void AddRecord(std::unique_ptr<WindowRecord> record);
std::map<std::uintptr_t, std::unique_ptr<WindowRecord>>& AllWindows();
HWND TopLevel(HWND window);

// Messages: sends an input or paint message through the window's procedure
// and tells whether it reached the default handling (MarkDefaultReached).
bool DispatchInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// Runs the program's message filter; true when it took the message.
bool PreTranslate(MSG* msg);

// The input bridge, installed once per application; false when it already is
// or no application exists.
bool InstallInputBridge();
void ForgetInputBridge();

// While a platform call waits, the windows are kept alive (call_waits.cpp):
// the keeper put in place and taken away with the window system, whether a
// call is waiting, and the messages posted meanwhile delivered after it.
void InstallCallKeeper();
void RemoveCallKeeper();
bool IsWaitingForCall();
void DeliverHeldPosts();
// The window whose WM_SETCURSOR is being answered: SetCursor shapes it.
HWND CursorTarget();
// Shows the cursor over the window (nullptr: the window's default).
void ApplyCursorTo(HWND window, HCURSOR cursor);

// Focus and capture.
HWND& CaptureWindow();
// The control that was given the keyboard focus last.
HWND& LastFocus();

// A deleted font: windows that still draw with it fall back to the system's.
void ForgetFont(HFONT font);

// Dialog units to pixels with the dialog's base units.
int DluToPixelsX(const DialogState& dialog, int x);
int DluToPixelsY(const DialogState& dialog, int y);

// The window classes of the platform, registered on first use.
void RegisterPlatformClasses();
void RegisterDialogClass();
void RegisterStaticClass();
void RegisterButtonClass();
void RegisterEditClass();
void RegisterListBoxClass();
void RegisterListViewClass();
void RegisterTreeViewClass();
void RegisterToolTipClass();

// Process-wide set-up: the Qt application must exist. Installs the event
// bridge and the platform's style, fonts and window classes. Safe to call more
// than once.
void EnsureInitialized();

}  // namespace tolvane::win32

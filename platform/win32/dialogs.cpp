// SPDX-License-Identifier: GPL-3.0-or-later
// Dialogs: the dialog window class, dialogs built from templates, their
// modal loop, the dialog keys and dialog units.

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QScreen>
#include <cstring>

#include "platform/win32/kernel.h"
#include "platform/win32/window_internal.h"

namespace tolvane::win32 {

// Builds dialogs from templates and runs them. CreateDialogFromTemplate measures the font, creates
// the window, calls the attach callback, adds the controls, sends WM_INITDIALOG and sets the
// focus. RunModalLoop then waits in a nested event loop until EndDialog stores the result and
// stops it. The DialogState on the window's record carries the font, base units, result and loop
// between them. A message handler may destroy the dialog, so the window is looked up again after
// the controls, after WM_INITDIALOG and after the loop.
int DluToPixelsX(const DialogState& dialog, int x) { return MulDiv(x, dialog.baseX, 4); }
// Vertical units are eighths of the font's height, horizontal ones quarters of its average width.
// With a base of 8 by 16, 50 units across give 100 pixels and 14 down give 28.
int DluToPixelsY(const DialogState& dialog, int y) { return MulDiv(y, dialog.baseY, 8); }

namespace {

Qt::WindowFlags TopLevelFlags(DWORD style, bool owned) {
  Qt::WindowFlags flags = owned ? Qt::Dialog : Qt::Window;
  // Turns off Qt's default decorations, so that the window gets only those its style asks for.
  flags |= Qt::CustomizeWindowHint;
  // WS_CAPTION consists of two bits, one of which is the plain border, so the whole mask must
  // match.
  if ((style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  if ((style & WS_SYSMENU) != 0) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  // WS_MINIMIZEBOX shares its bit with WS_GROUP, which is what the bit means on a child window.
  if ((style & WS_MINIMIZEBOX) != 0 && (style & WS_CHILD) == 0)
    flags |= Qt::WindowMinimizeButtonHint;
  if ((style & WS_CAPTION) != WS_CAPTION) flags |= Qt::FramelessWindowHint;
  return flags;
}

LRESULT DialogClassProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefDlgProc(window, message, wParam, lParam);
}

void DialogBaseUnits(HFONT font, int* x, int* y) {
  // Measured in the face the template names, also where another face draws
  // for it: the controls keep the template's places at every scale.
  QFontMetrics metrics(font->measure);
  // The average width of the letters, rounded as the platform rounds it.
  int width = metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
  *x = (width / 26 + 1) / 2;
  *y = metrics.height();
}

}  // namespace

void RegisterDialogClass() {
  WindowClass dialogClass;
  dialogClass.name = "#32770";
  dialogClass.proc = DialogClassProc;
  dialogClass.create = [](WindowRecord& record, QWidget* parent) -> QWidget* {
    bool owned = parent != nullptr;
    auto* widget = new PlatformWidget(record.handle, parent, TopLevelFlags(record.style, owned));
    HWND handle = record.handle;
    // Paints the background through a message, so the window's procedure can change it. The device
    // context lives on the stack and must not be kept after the call.
    widget->defaultPaint = [handle](QPainter& painter) {
      HDC__ dc;
      dc.painter = &painter;
      dc.window = handle;
      SendMessage(handle, WM_ERASEBKGND, reinterpret_cast<WPARAM>(&dc), 0);
    };
    widget->setFocusPolicy(Qt::NoFocus);
    return widget;
  };
  dialogClass.textChanged = [](WindowRecord& record) {
    if (record.widget) record.widget->setWindowTitle(QString::fromUtf8(record.text.c_str()));
  };
  RegisterWindowClass(std::move(dialogClass));
}

}  // namespace tolvane::win32

using tolvane::win32::DialogState;
using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

HWND CreateDialogFromTemplate(const tolvane::res::DialogTemplate& dialogTemplate, HWND owner,
                              DialogAttachProc attach, void* context, LPARAM initParam) {
  using namespace tolvane::win32;
  EnsureInitialized();
  auto state = std::make_unique<DialogState>();
  // Kept as a pointer, so the template must outlive the dialog.
  state->dialogTemplate = &dialogTemplate;
  if ((dialogTemplate.style & DS_SETFONT) != 0 && dialogTemplate.typeface != nullptr) {
    LOGFONT lf{};
    // A negative height asks for the size of the characters without the extra line space. At 96
    // dots per inch, 9 points give -12.
    lf.lfHeight = -MulDiv(dialogTemplate.pointSize, 96, 72);
    lf.lfWeight = dialogTemplate.weight != 0 ? dialogTemplate.weight : FW_NORMAL;
    lf.lfItalic = dialogTemplate.italic;
    lf.lfCharSet = dialogTemplate.charset;
    // The structure starts zeroed and the last byte is never written, so a name that is too long
    // is cut but still terminated.
    std::strncpy(lf.lfFaceName, dialogTemplate.typeface, LF_FACESIZE - 1);
    state->font = CreateFontIndirect(&lf);
    // Marks the font as one to delete with the dialog; the stock font in the other branch is
    // shared and must stay.
    state->ownFont = true;
  } else {
    state->font = StockFont(SYSTEM_FONT);
  }
  DialogBaseUnits(state->font, &state->baseX, &state->baseY);

  int width = DluToPixelsX(*state, dialogTemplate.cx);
  int height = DluToPixelsY(*state, dialogTemplate.cy);
  int x = DluToPixelsX(*state, dialogTemplate.x);
  int y = DluToPixelsY(*state, dialogTemplate.y);
  if (WindowRecord* ownerRecord = Find(owner); ownerRecord != nullptr && ownerRecord->widget) {
    // Template positions count from the owner's top left corner; without an owner they are taken
    // as screen positions.
    QPoint origin = ownerRecord->widget->mapToGlobal(QPoint(0, 0));
    x += origin.x();
    y += origin.y();
  }

  // Held back so the dialog does not appear half built; it is shown at the very end if the
  // template asks for it.
  DWORD style = dialogTemplate.style & ~WS_VISIBLE;
  HWND dialog = CreateWindowEx(dialogTemplate.exStyle, "#32770", dialogTemplate.caption, style, x,
                               y, width, height, owner, 0, nullptr, nullptr);
  if (dialog == nullptr) {
    if (state->ownFont) DeleteObject(state->font);
    return nullptr;
  }
  WindowRecord* record = Find(dialog);
  HFONT font = state->font;
  // Until here the record has no dialog state, so a message handled during creation finds it null.
  record->dialog = std::move(state);
  DialogState& dialogState = *record->dialog;
  if ((dialogTemplate.style & (WS_THICKFRAME)) == 0) record->widget->setFixedSize(width, height);

  // Runs before the font message and the controls, so that whatever it installs can already
  // receive their messages.
  if (attach != nullptr) attach(dialog, context);
  if ((dialogTemplate.style & DS_SETFONT) != 0) {
    SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  // Set directly as well, because the dialog's procedure may not pass WM_SETFONT on, and without
  // DS_SETFONT it is not sent at all.
  record->font = font;

  for (const tolvane::res::DialogItem& item : dialogTemplate.items) {
    HWND control =
        CreateWindowEx(item.exStyle, item.windowClass, item.text, item.style | WS_CHILD,
                       DluToPixelsX(dialogState, item.x), DluToPixelsY(dialogState, item.y),
                       DluToPixelsX(dialogState, item.cx), DluToPixelsY(dialogState, item.cy),
                       dialog, static_cast<UINT_PTR>(item.id), nullptr, nullptr);
    if (control == nullptr) {
      // One control that cannot be created fails the whole dialog, and the caller gets null rather
      // than an incomplete window.
      DestroyWindow(dialog);
      return nullptr;
    }
    SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  if (!IsWindow(dialog)) return nullptr;

  HWND firstTabStop = nullptr;
  for (HWND child : Find(dialog)->children) {
    LONG childStyle = GetWindowLong(child, GWL_STYLE);
    // Tests the style bits and not what is on the screen, because the dialog is still hidden at
    // this point.
    if ((childStyle & WS_TABSTOP) != 0 && (childStyle & WS_DISABLED) == 0 &&
        (Find(child)->style & WS_VISIBLE) != 0) {
      firstTabStop = child;
      break;
    }
  }
  LRESULT setFocus =
      SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTabStop), initParam);
  if (!IsWindow(dialog)) return nullptr;
  // A result of 0 means that the handler has placed the focus itself. A dialog already ended
  // during WM_INITDIALOG gets no focus and is not shown.
  if (setFocus != 0 && firstTabStop != nullptr && !IsDialogEnded(dialog)) {
    SetFocus(firstTabStop);
    // A field that the dialog gives the focus comes with its text selected,
    // so that typing replaces it.
    if (Find(firstTabStop)->windowClass == FindWindowClass("Edit")) {
      SendMessage(firstTabStop, EM_SETSEL, 0, -1);
    }
  }
  if ((dialogTemplate.style & WS_VISIBLE) != 0 && !IsDialogEnded(dialog))
    ShowWindow(dialog, SW_SHOW);
  return dialog;
}

// Blocks until the dialog ends and returns the result given to EndDialog, or -1 if the window is
// no dialog or was destroyed meanwhile.
INT RunModalLoop(HWND dialog) {
  WindowRecord* record = Find(dialog);
  if (record == nullptr || record->dialog == nullptr) return -1;
  DialogState& state = *record->dialog;
  // The dialog may have been ended in WM_INITDIALOG, before a loop existed; starting one now would
  // leave nothing to stop it.
  if (state.ended) return state.result;
  QWidget* widget = record->widget.data();
  // Must come before the window is shown, because Qt does not apply a change of modality to a
  // visible window.
  if (record->parent != nullptr) widget->setWindowModality(Qt::ApplicationModal);
  if (!widget->isVisible()) widget->show();
  widget->raise();
  widget->activateWindow();
  QEventLoop loop;
  state.loop = &loop;
  loop.exec(QEventLoop::DialogExec);
  // Handlers run inside the loop and may have destroyed the window, so the earlier record and
  // state must not be used again.
  record = Find(dialog);
  if (record == nullptr || record->dialog == nullptr) return -1;
  record->dialog->loop = nullptr;
  return record->dialog->result;
}

// Hides the dialog and keeps its result but does not destroy the window; that is left to the
// caller. The loop stops only once the current handler has returned to it.
BOOL EndDialog(HWND dialog, INT result) {
  WindowRecord* record = Find(dialog);
  if (record == nullptr || record->dialog == nullptr) return FALSE;
  record->dialog->ended = true;
  record->dialog->result = result;
  if (record->widget) record->widget->hide();
  if (record->dialog->loop != nullptr) record->dialog->loop->exit(result);
  return TRUE;
}

BOOL IsDialogEnded(HWND dialog) {
  WindowRecord* record = Find(dialog);
  return record != nullptr && record->dialog != nullptr && record->dialog->ended ? TRUE : FALSE;
}

namespace {
// Climbs through child windows only. A popup owned by the dialog has it as parent too, but stops
// the climb, so its keys are not taken for the dialog's.
bool IsInside(HWND window, HWND dialog) {
  for (HWND current = window; current != nullptr; current = GetParent(current)) {
    if (current == dialog) return true;
    WindowRecord* r = Find(current);
    if (r == nullptr || (r->style & WS_CHILD) == 0) return false;
  }
  return false;
}
}  // namespace

// TRUE means that the key has been used up and the caller must not dispatch it further.
BOOL IsDialogMessage(HWND dialog, LPMSG message) {
  if (message == nullptr || !IsInside(message->hwnd, dialog)) return FALSE;
  if (message->message != WM_KEYDOWN) return FALSE;
  switch (message->wParam) {
    case VK_RETURN:
      // The dialogs have no default push button: Enter is OK from every control.
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
      return TRUE;
    case VK_ESCAPE:
      SendMessage(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
      return TRUE;
    case VK_F1:
      SendMessage(dialog, WM_HELP, 0, 0);
      return TRUE;
    default:
      return FALSE;
  }
}

BOOL GetDialogBaseUnitsOf(HWND dialog, int* x, int* y) {
  WindowRecord* record = Find(dialog);
  if (record == nullptr || record->dialog == nullptr) return FALSE;
  if (x != nullptr) *x = record->dialog->baseX;
  if (y != nullptr) *y = record->dialog->baseY;
  return TRUE;
}

BOOL CenterWindowOver(HWND window, HWND other) {
  WindowRecord* record = Find(window);
  if (record == nullptr || !record->widget) return FALSE;
  RECT self;
  GetWindowRect(window, &self);
  int width = self.right - self.left;
  int height = self.bottom - self.top;
  QRect area;
  // A window that is missing or hidden is no use as a reference, so the main screen takes its
  // place, and a fixed area if there is no screen.
  if (WindowRecord* o = Find(other); o != nullptr && o->widget && o->widget->isVisible()) {
    RECT r;
    GetWindowRect(other, &r);
    area = QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
  } else if (QScreen* screen = QApplication::primaryScreen()) {
    area = screen->availableGeometry();
  } else {
    area = QRect(0, 0, 800, 600);
  }
  // An area starting at 100 and 400 wide puts a window of 200 at 100 + 100 = 200. A window larger
  // than the area sticks out on both sides.
  int x = area.left() + (area.width() - width) / 2;
  int y = area.top() + (area.height() - height) / 2;
  return MoveWindow(window, x, y, width, height, FALSE);
}

LRESULT DefDlgProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* record = Find(window);
  if (record == nullptr) return 0;
  switch (message) {
    case WM_CLOSE:
      // Closing a dialog is its Cancel command.
      SendMessage(window, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                  reinterpret_cast<LPARAM>(GetDlgItem(window, IDCANCEL)));
      return 0;
    case WM_GETFONT:
      if (record->dialog != nullptr) return reinterpret_cast<LRESULT>(record->dialog->font);
      return DefWindowProc(window, message, wParam, lParam);
    case WM_INITDIALOG:
      // Tells CreateDialogFromTemplate to focus the first tab stop when the program does not
      // handle the message.
      return TRUE;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

// Both ends of the range are included and ids without a control are skipped. A value outside the
// range clears every button in it.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  for (int id = first; id <= last; ++id) {
    HWND button = GetDlgItem(dialog, id);
    if (button != nullptr)
      SendMessage(button, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
  }
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND button = GetDlgItem(dialog, id);
  // A missing button gives 0, the same answer as one that is not checked.
  return button != nullptr ? static_cast<UINT>(SendMessage(button, BM_GETCHECK, 0, 0)) : 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Message boxes and beeps (both reported to the test observer instead when
// one is installed).

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <string>

#include "platform/win32/observer.h"
#include "platform/win32/window_internal.h"

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

BOOL MessageBeep(UINT type) {
  if (auto* observer = tolvane::platform::GetObserver()) {
    observer->OnMessageBeep(type);
    return TRUE;
  }
  QApplication::beep();
  return TRUE;
}

namespace {

// While a modal box is up it has the input: the capture ends, and the control
// that had the focus loses it and gets it back when the box goes. The
// toolkit's own focus changes around its box come on top; they say the same.
class ModalInput {
 public:
  ModalInput() : m_focus(GetFocus()) {
    ReleaseCapture();
    if (m_focus != nullptr) SendMessage(m_focus, WM_KILLFOCUS, 0, 0);
  }
  ~ModalInput() {
    if (IsWindow(m_focus)) SendMessage(m_focus, WM_SETFOCUS, 0, 0);
  }
  ModalInput(const ModalInput&) = delete;
  ModalInput& operator=(const ModalInput&) = delete;

 private:
  HWND m_focus;
};

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  std::string body = text != nullptr ? text : "";
  std::string title = caption != nullptr ? caption : "Error";
  ModalInput modal;
  if (auto* observer = tolvane::platform::GetObserver()) {
    return observer->OnMessageBox(owner, body, title, type);
  }
  QMessageBox box;
  WindowRecord* r = Find(owner);
  if (r != nullptr && r->widget) {
    box.setParent(r->widget->window(), Qt::Dialog);
  }
  box.setWindowTitle(QString::fromUtf8(title.c_str()));
  box.setText(QString::fromUtf8(body.c_str()));
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND:
      box.setIcon(QMessageBox::Critical);
      break;
    case MB_ICONQUESTION:
      box.setIcon(QMessageBox::Question);
      break;
    case MB_ICONEXCLAMATION:
      box.setIcon(QMessageBox::Warning);
      break;
    case MB_ICONASTERISK:
      box.setIcon(QMessageBox::Information);
      break;
    default:
      break;
  }
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: {
      QPushButton* ok = box.addButton(QMessageBox::Ok);
      box.addButton(QMessageBox::Cancel);
      box.exec();
      return box.clickedButton() == ok ? IDOK : IDCANCEL;
    }
    case MB_YESNO: {
      QPushButton* yes = box.addButton(QMessageBox::Yes);
      box.addButton(QMessageBox::No);
      box.exec();
      return box.clickedButton() == yes ? IDYES : IDNO;
    }
    default:
      box.addButton(QMessageBox::Ok);
      box.exec();
      return IDOK;
  }
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The "Edit" window class: single-line fields.

#include <QLineEdit>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// Puts the Edit class on a QLineEdit and keeps the record's text and the field in step. What the
// user types goes from the widget to the record; text set by the program comes the other way
// through textChanged. Before each paint the field asks its parent for colours, and EditProc
// answers the selection messages and leaves the rest to DefWindowProc.
class EditWidget : public QLineEdit {
 public:
  EditWidget(HWND window, QWidget* parent) : QLineEdit(parent), m_window(window) {
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
      // textEdited fires for the user's typing but not for setText, so text coming from the record
      // is not written back to it.
      if (WindowRecord* r = Find(m_window)) r->text = text.toStdString();
    });
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    // A read-only or disabled field is coloured like a label, an editable one
    // like a window; the dialog decides through its colour messages.
    WindowRecord* r = Find(m_window);
    if (r != nullptr) {
      UINT message = (isReadOnly() || !isEnabled()) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
      ControlColors colors = AskControlColors(m_window, message, r->font);
      QPalette p = palette();
      QColor base = colors.brush.isValid() ? colors.brush : ToQColor(GetSysColor(COLOR_WINDOW));
      // Setting a palette asks for another paint, so it is done just when a colour differs;
      // otherwise the field could keep repainting itself.
      if (p.color(QPalette::Base) != base || p.color(QPalette::Text) != colors.text) {
        p.setColor(QPalette::Base, base);
        p.setColor(QPalette::Text, colors.text);
        setPalette(p);
      }
    }
    QLineEdit::paintEvent(event);
  }

 private:
  HWND m_window;
};

void ApplyEditStyle(WindowRecord& record, EditWidget* edit) {
  edit->setReadOnly((record.style & ES_READONLY) != 0);
  edit->setFrame((record.style & WS_BORDER) != 0 || (record.exStyle & WS_EX_CLIENTEDGE) != 0);
}

LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = Find(window);
  auto* edit = r != nullptr ? qobject_cast<QLineEdit*>(r->widget.data()) : nullptr;
  switch (message) {
    case EM_SETSEL: {
      if (edit == nullptr) return 0;
      int length = static_cast<int>(edit->text().size());
      int start = static_cast<int>(static_cast<LONG>(wParam));
      int end = static_cast<int>(static_cast<LONG>(lParam));
      if (start == -1) {
        edit->deselect();
        return 0;
      }
      // A negative end means the end of the text: 0 and -1 on a text of 5 select from 0 to 5.
      if (end < 0 || end > length) end = length;
      start = std::clamp(start, 0, length);
      // The caret goes to the end given, as the field shows it.
      edit->setSelection(start, end - start);
      return 0;
    }
    case EM_GETSEL: {
      if (edit == nullptr) return 0;
      int start = edit->hasSelectedText() ? edit->selectionStart() : edit->cursorPosition();
      int end = edit->hasSelectedText() ? edit->selectionEnd() : start;
      // Start in the low word, end in the high one: 2 and 5 give 0x00050002. Without a selection
      // both are the caret.
      return MAKELPARAM(static_cast<WORD>(start), static_cast<WORD>(end));
    }
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterEditClass() {
  WindowClass editClass;
  editClass.name = "Edit";
  editClass.proc = EditProc;
  editClass.qtNative = true;
  editClass.create = [](WindowRecord& record, QWidget* parent) -> QWidget* {
    auto* edit = new EditWidget(record.handle, parent);
    ApplyEditStyle(record, edit);
    edit->setFocusPolicy(Qt::ClickFocus);
    return edit;
  };
  editClass.textChanged = [](WindowRecord& record) {
    if (auto* edit = qobject_cast<QLineEdit*>(record.widget.data())) {
      edit->setText(QString::fromUtf8(record.text.c_str()));
      // setText leaves the caret at the end; going back to 0 shows the start of a long text.
      edit->setCursorPosition(0);
    }
  };
  editClass.fontChanged = [](WindowRecord& record) {
    if (record.widget) record.widget->setFont(WindowFont(record));
  };
  RegisterWindowClass(std::move(editClass));
}

}  // namespace tolvane::win32

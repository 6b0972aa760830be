// SPDX-License-Identifier: GPL-3.0-or-later
// The "Button" window class: push buttons, push-like radio buttons, group
// boxes and owner-drawn buttons.

#include <QAbstractButton>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// Draws and runs the Button class on a Qt button widget, with the check mark kept in the window
// record's classData so that painting, messages and clicks read one value. Painting goes through
// PaintThroughProcedure and then branches on the style's type bits. A click, by the user or
// through BM_CLICK, ends in OnClicked, which moves the radio mark and then notifies the parent.
// ButtonProc answers the BM_* messages and RegisterButtonClass ties the parts together.
struct ButtonData {
  bool checked = false;
};

// Creates the data on first use, so a record whose check was not set yet reads as unchecked. The
// static_cast relies on classData of a Button record holding nothing but ButtonData.
ButtonData& DataOf(WindowRecord& record) {
  if (!record.classData) record.classData = std::make_shared<ButtonData>();
  return *static_cast<ButtonData*>(record.classData.get());
}

DWORD TypeOf(const WindowRecord& record) { return record.style & BS_TYPEMASK; }

bool IsAutoRadio(const WindowRecord& record) { return TypeOf(record) == BS_AUTORADIOBUTTON; }

class ButtonWidget : public QAbstractButton {
 public:
  ButtonWidget(HWND window, QWidget* parent) : QAbstractButton(parent), m_window(window) {
    connect(this, &QAbstractButton::clicked, this, [this]() { OnClicked(); });
    connect(this, &QAbstractButton::pressed, this, [this]() { update(); });
    connect(this, &QAbstractButton::released, this, [this]() { update(); });
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    PaintThroughProcedure(m_window, painter, [this](QPainter& p) { Paint(p); });
  }
  void focusInEvent(QFocusEvent* event) override {
    QAbstractButton::focusInEvent(event);
    update();
  }
  void focusOutEvent(QFocusEvent* event) override {
    QAbstractButton::focusOutEvent(event);
    update();
  }
  void keyPressEvent(QKeyEvent* event) override {
    QAbstractButton::keyPressEvent(event);
    // The base class ignores keys it has no use for, and Qt would pass an ignored event on to the
    // parent widget; accepting it here ends it at the button.
    event->accept();
  }
  void keyReleaseEvent(QKeyEvent* event) override {
    QAbstractButton::keyReleaseEvent(event);
    event->accept();
  }
  void mouseMoveEvent(QMouseEvent* event) override {
    QAbstractButton::mouseMoveEvent(event);
    event->accept();
  }
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

 private:
  // Finds the radio group from the order of the parent's children: back to the nearest one with
  // WS_GROUP, then forward until the next such style. With A (WS_GROUP), B and C (WS_GROUP), a
  // click on B starts at A, clears it, marks B and stops at C.
  void OnClicked() {
    WindowRecord* r = Find(m_window);
    if (r == nullptr) return;
    if (IsAutoRadio(*r)) {
      // The platform moves the mark within the button's group itself.
      WindowRecord* parent = Find(r->parent);
      if (parent != nullptr) {
        std::vector<HWND>& siblings = parent->children;
        auto self = std::find(siblings.begin(), siblings.end(), m_window);
        auto first = self;
        while (first != siblings.begin() && (Find(*first)->style & WS_GROUP) == 0) --first;
        for (auto it = first; it != siblings.end(); ++it) {
          // The test against first lets the group's own opening button through, which carries
          // WS_GROUP itself.
          if (it != first && (Find(*it)->style & WS_GROUP) != 0) break;
          WindowRecord* sibling = Find(*it);
          if (sibling != nullptr && sibling->windowClass == r->windowClass &&
              IsAutoRadio(*sibling)) {
            DataOf(*sibling).checked = *it == m_window;
            if (sibling->widget) sibling->widget->update();
          }
        }
      }
    }
    // Sent last, so that a handler asking BM_GETCHECK finds the mark already moved.
    NotifyParent(m_window, BN_CLICKED);
  }

  void Paint(QPainter& painter) {
    WindowRecord* r = Find(m_window);
    if (r == nullptr) return;
    switch (TypeOf(*r)) {
      case BS_GROUPBOX:
        PaintGroupBox(painter, *r);
        break;
      case BS_OWNERDRAW:
        PaintOwnerDraw(painter, *r);
        break;
      default:
        PaintPushLike(painter, *r);
        break;
    }
  }

  void PaintGroupBox(QPainter& painter, WindowRecord& r) {
    ControlColors colors = AskControlColors(m_window, WM_CTLCOLORSTATIC, r.font);
    QString title = QString::fromUtf8(r.text.c_str());
    painter.setFont(FittedWindowFont(r, title));
    // The frame and the title's box stand where the font's named face puts
    // them, whichever face draws the title.
    QFontMetrics metrics(WindowFontHandle(r)->measure);
    // Half the title's height, so the top line runs through the middle of the text: a height of 16
    // puts it at 8.
    int top = metrics.height() / 2;
    QRect frame = rect().adjusted(0, top, 0, 0);
    QColor shadow = ToQColor(GetSysColor(COLOR_BTNSHADOW));
    QColor light = ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
    painter.setBrush(Qt::NoBrush);
    painter.setPen(light);
    // Light first, shadow over it: two frames of one size, one pixel apart, give the etched line.
    painter.drawRect(frame.adjusted(1, 1, -1, -1));
    painter.setPen(shadow);
    painter.drawRect(frame.adjusted(0, 0, -2, -2));
    if (!title.isEmpty()) {
      QRect box(8, 0, metrics.horizontalAdvance(title) + 4, metrics.height());
      painter.fillRect(box,
                       colors.brush.isValid() ? colors.brush : ToQColor(GetSysColor(COLOR_3DFACE)));
      painter.setPen(colors.text);
      painter.drawText(box, Qt::AlignCenter, title);
    }
  }

  // Leaves the picture to the parent. The DC and the struct live on this stack and wrap the open
  // painter, so the handler must draw before it returns and keep neither pointer.
  void PaintOwnerDraw(QPainter& painter, WindowRecord& r) {
    HDC__ dc;
    dc.painter = &painter;
    dc.window = m_window;
    dc.font = r.font;
    dc.fromPaint = true;
    DRAWITEMSTRUCT draw{};
    draw.CtlType = ODT_BUTTON;
    draw.CtlID = static_cast<UINT>(r.id);
    draw.itemAction = ODA_DRAWENTIRE;
    if (isDown()) draw.itemState |= ODS_SELECTED;
    if (hasFocus()) draw.itemState |= ODS_FOCUS;
    if (!isEnabled()) draw.itemState |= ODS_DISABLED;
    draw.hwndItem = m_window;
    draw.hDC = &dc;
    draw.rcItem = RECT{0, 0, width(), height()};
    SendMessage(r.parent, WM_DRAWITEM, static_cast<WPARAM>(r.id), reinterpret_cast<LPARAM>(&draw));
  }

  void PaintPushLike(QPainter& painter, WindowRecord& r) {
    ControlColors colors = AskControlColors(m_window, WM_CTLCOLORBTN, r.font);
    QStyleOptionButton option;
    option.initFrom(this);
    option.text = QString::fromUtf8(r.text.c_str());
    bool checked = DataOf(r).checked;
    // A held button and a latched one are both sunken; State_On tells the style which of them is
    // checked.
    option.state |= (isDown() || checked) ? QStyle::State_Sunken : QStyle::State_Raised;
    if (checked) option.state |= QStyle::State_On;
    option.palette.setColor(QPalette::Button, colors.brush.isValid()
                                                  ? colors.brush
                                                  : ToQColor(GetSysColor(COLOR_3DFACE)));
    option.palette.setColor(QPalette::ButtonText, colors.text);
    option.palette.setColor(QPalette::Window, option.palette.color(QPalette::Button));
    painter.setFont(FittedWindowFont(r, option.text));
    if (checked && !isDown()) {
      // A pressed-in toggle shows the dithered face of a latched button.
      painter.fillRect(rect(), option.palette.color(QPalette::Button).lighter(110));
    }
    style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
  }

  HWND m_window;
};

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  switch (message) {
    case BM_GETCHECK:
      return DataOf(*r).checked ? BST_CHECKED : BST_UNCHECKED;
    case BM_SETCHECK:
      // Any value but BST_CHECKED clears the mark. Unlike a click this neither touches the other
      // radios of the group nor notifies the parent.
      DataOf(*r).checked = wParam == BST_CHECKED;
      if (r->widget) r->widget->update();
      return 0;
    case BM_GETSTATE: {
      LRESULT state = DataOf(*r).checked ? BST_CHECKED : BST_UNCHECKED;
      if (auto* b = qobject_cast<QAbstractButton*>(r->widget.data())) {
        if (b->isDown()) state |= BST_PUSHED;
        if (b->hasFocus()) state |= BST_FOCUS;
      }
      return state;
    }
    case BM_SETSTATE:
      // Changes the look alone: setDown emits no clicked signal, so the parent is not notified.
      if (auto* b = qobject_cast<QAbstractButton*>(r->widget.data())) b->setDown(wParam != 0);
      return 0;
    case BM_CLICK:
      // Runs the same path as the user's click, through the clicked signal to OnClicked; Qt
      // ignores it on a disabled button.
      if (auto* b = qobject_cast<QAbstractButton*>(r->widget.data())) b->click();
      return 0;
    case WM_NCHITTEST:
      // A group box encloses other controls, so hits pass through it, as
      // WA_TransparentForMouseEvents does on the Qt side.
      return TypeOf(*r) == BS_GROUPBOX ? HTTRANSPARENT : HTCLIENT;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterButtonClass() {
  WindowClass buttonClass;
  buttonClass.name = "Button";
  buttonClass.proc = ButtonProc;
  buttonClass.qtNative = true;
  buttonClass.create = [](WindowRecord& record, QWidget* parent) -> QWidget* {
    auto* widget = new ButtonWidget(record.handle, parent);
    if ((record.style & BS_TYPEMASK) == BS_GROUPBOX) {
      widget->setFocusPolicy(Qt::NoFocus);
      widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
      widget->setFocusPolicy(Qt::ClickFocus);
    }
    return widget;
  };
  buttonClass.textChanged = [](WindowRecord& record) {
    // The text is read from the record at each paint, so a repaint is enough.
    if (record.widget) record.widget->update();
  };
  buttonClass.fontChanged = [](WindowRecord& record) {
    if (record.widget) record.widget->setFont(WindowFont(record));
  };
  RegisterWindowClass(std::move(buttonClass));
}

}  // namespace tolvane::win32

// SPDX-License-Identifier: GPL-3.0-or-later
// The "Static" window class: text labels and frames.

#include <QPainter>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// The type bits hold one number, not separate flags, so they are masked out and compared as a
// whole.
bool IsTextStatic(DWORD style) {
  DWORD type = style & SS_TYPEMASK;
  return type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT || type == SS_SIMPLE ||
         type == SS_LEFTNOWORDWRAP;
}

void DrawEtchedRect(QPainter& p, QRect r) {
  // The etched line: a shadow line with a highlight line right inside it.
  QColor shadow = ToQColor(GetSysColor(COLOR_BTNSHADOW));
  QColor light = ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
  p.setBrush(Qt::NoBrush);
  // With a one-pixel pen drawRect() reaches one pixel past the rectangle's width and height. For a
  // rectangle 100 wide from 0, the highlight spans 1 to 99 and the shadow 0 to 98. The shadow is
  // drawn last and so wins where the two cross.
  p.setPen(light);
  p.drawRect(r.adjusted(1, 1, -1, -1));
  p.setPen(shadow);
  p.drawRect(r.adjusted(0, 0, -2, -2));
}

void DrawModalFrame(QPainter& p, QRect r) {
  // A raised double edge round the control.
  QColor shadow = ToQColor(GetSysColor(COLOR_BTNSHADOW));
  QColor light = ToQColor(GetSysColor(COLOR_BTNHIGHLIGHT));
  QColor dark(64, 64, 64);
  p.setBrush(Qt::NoBrush);
  // The highlight stops one pixel short at the top right and bottom left, leaving those corners to
  // the dark outer edge. The shadow then runs one pixel inside the dark edge.
  p.setPen(light);
  p.drawLine(r.left(), r.top(), r.right() - 1, r.top());
  p.drawLine(r.left(), r.top(), r.left(), r.bottom() - 1);
  p.setPen(dark);
  p.drawLine(r.left(), r.bottom(), r.right(), r.bottom());
  p.drawLine(r.right(), r.top(), r.right(), r.bottom());
  p.setPen(shadow);
  p.drawLine(r.left() + 1, r.bottom() - 1, r.right() - 1, r.bottom() - 1);
  p.drawLine(r.right() - 1, r.top() + 1, r.right() - 1, r.bottom() - 1);
}

// Draws from the outside in: the modal frame on the whole widget, then the content inside the
// border. Each frame or line type returns once drawn; only text types get as far as asking for
// colours.
void PaintStatic(HWND window, QPainter& painter) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return;
  QRect all = r->widget->rect();
  DWORD type = r->style & SS_TYPEMASK;
  if ((r->exStyle & WS_EX_DLGMODALFRAME) != 0) DrawModalFrame(painter, all);
  int border = BorderWidth(*r);
  QRect client = all.adjusted(border, border, -border, -border);
  if (type == SS_ETCHEDFRAME) {
    DrawEtchedRect(painter, client);
    return;
  }
  if (type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT) {
    painter.setPen(ToQColor(GetSysColor(COLOR_BTNSHADOW)));
    if (type == SS_ETCHEDHORZ)
      painter.drawLine(client.topLeft(), client.topRight());
    else
      painter.drawLine(client.topLeft(), client.bottomLeft());
    return;
  }
  if (type == SS_BLACKFRAME) {
    painter.setPen(Qt::black);
    // One pixel is taken off the right and bottom because drawRect() would otherwise draw them
    // outside the client area.
    painter.drawRect(client.adjusted(0, 0, -1, -1));
    return;
  }
  if (!IsTextStatic(r->style)) return;

  ControlColors colors = AskControlColors(window, WM_CTLCOLORSTATIC, r->font);
  // Without a valid brush the ground is left as it is.
  if (colors.brush.isValid()) painter.fillRect(client, colors.brush);
  int flags = Qt::AlignTop;
  switch (type) {
    case SS_CENTER:
      flags |= Qt::AlignHCenter | Qt::TextWordWrap;
      break;
    case SS_RIGHT:
      flags |= Qt::AlignRight | Qt::TextWordWrap;
      break;
    case SS_LEFT:
      flags |= Qt::AlignLeft | Qt::TextWordWrap;
      break;
    // SS_SIMPLE and SS_LEFTNOWORDWRAP end here: left-aligned, without wrapping.
    default:
      flags |= Qt::AlignLeft;
      break;
  }
  // Centring vertically replaces both the top alignment and the word wrap, whatever the type chose
  // above.
  if ((r->style & SS_CENTERIMAGE) != 0) {
    flags &= ~(Qt::AlignTop | Qt::TextWordWrap);
    flags |= Qt::AlignVCenter;
  }
  QString text = QString::fromUtf8(r->text.c_str());
  if ((r->style & SS_NOPREFIX) == 0) {
    // An ampersand marks the mnemonic; "&&" stands for one.
    text.replace("&&", QString(QChar(0xE000)));
    text.remove('&');
    text.replace(QChar(0xE000), "&");
  }
  // Set after the ampersands are gone, so the font is fitted to the text that is drawn, and before
  // fontMetrics() is asked for the bounds below.
  painter.setFont(FittedWindowFont(*r, text));
  if (colors.opaqueText) {
    // Only the ground behind the text itself takes the background colour, cut off at the client
    // area.
    QRect bounds = painter.fontMetrics().boundingRect(client, flags, text);
    painter.fillRect(bounds.intersected(client), colors.background);
  }
  painter.setPen(r->widget->isEnabled() ? colors.text : ToQColor(GetSysColor(COLOR_GRAYTEXT)));
  painter.drawText(client, flags, text);
}

// Only hit testing is answered here; painting goes through the widget's defaultPaint, set when the
// control is created.
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return 0;
  switch (message) {
    case WM_NCHITTEST:
      // A label lets the mouse through to what lies beneath unless it asks to
      // be told of clicks.
      return (r->style & SS_NOTIFY) != 0 ? HTCLIENT : HTTRANSPARENT;
    default:
      return DefWindowProc(window, message, wParam, lParam);
  }
}

}  // namespace

void RegisterStaticClass() {
  WindowClass staticClass;
  staticClass.name = "Static";
  staticClass.proc = StaticProc;
  staticClass.create = [](WindowRecord& record, QWidget* parent) -> QWidget* {
    auto* widget = new PlatformWidget(record.handle, parent);
    // The paint callback captures the handle by value. PaintStatic() looks the record up at each
    // paint and draws nothing if it is gone.
    HWND handle = record.handle;
    widget->defaultPaint = [handle](QPainter& painter) { PaintStatic(handle, painter); };
    widget->setFocusPolicy(Qt::NoFocus);
    DWORD type = record.style & SS_TYPEMASK;
    if (type == SS_ETCHEDFRAME || type == SS_ETCHEDHORZ || type == SS_ETCHEDVERT ||
        type == SS_BLACKFRAME) {
      // Frames lie over other controls and never take the mouse.
      widget->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    return widget;
  };
  // The text is read from the record at paint time, so a repaint is all that a change needs.
  staticClass.textChanged = [](WindowRecord& record) {
    if (record.widget) record.widget->update();
  };
  staticClass.fontChanged = [](WindowRecord& record) {
    if (record.widget) record.widget->setFont(WindowFont(record));
  };
  RegisterWindowClass(std::move(staticClass));
}

}  // namespace tolvane::win32

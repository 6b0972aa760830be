// SPDX-License-Identifier: GPL-3.0-or-later
// The widget of the platform's own window classes: it paints through the
// window's procedure and keeps its input to itself.

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {

PlatformWidget::PlatformWidget(HWND window, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), m_window(window) {}

void PlatformWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintThroughProcedure(m_window, painter, [this](QPainter& p) {
    if (defaultPaint) defaultPaint(p);
  });
}

// The platform's controls handle their own input; nothing travels on to the
// parent widget the way Qt would pass an ignored event.
void PlatformWidget::mousePressEvent(QMouseEvent* event) { event->accept(); }
void PlatformWidget::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void PlatformWidget::mouseMoveEvent(QMouseEvent* event) { event->accept(); }
void PlatformWidget::keyPressEvent(QKeyEvent* event) {
  // Tab and Shift+Tab move the focus (QWidget::event did that already when
  // the key reaches here untouched).
  event->accept();
}
void PlatformWidget::keyReleaseEvent(QKeyEvent* event) { event->accept(); }

}  // namespace tolvane::win32

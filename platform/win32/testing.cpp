// What tests can see of the window system beyond its calls: the pictures
// windows painted.

#include "platform/win32/testing.h"

#include <QApplication>

#include "platform/win32/window_internal.h"

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

namespace tolvane::win32::testing {

bool OffscreenPaintSize(HWND window, int* width, int* height) {
  WindowRecord* r = Find(window);
  if (r == nullptr || r->lastOffscreenPaint.isNull()) return false;
  *width = r->lastOffscreenPaint.width();
  *height = r->lastOffscreenPaint.height();
  return true;
}

std::uint32_t OffscreenPaintPixel(HWND window, int x, int y) {
  WindowRecord* r = Find(window);
  if (r == nullptr || r->lastOffscreenPaint.isNull() || !r->lastOffscreenPaint.valid(x, y))
    return 0;
  return r->lastOffscreenPaint.pixel(x, y);
}

bool SaveWindowPicture(HWND window, const char* path) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return false;
  QApplication::processEvents();
  return r->widget->grab().save(QString::fromUtf8(path));
}

bool WindowPicturePixel(HWND window, int x, int y, std::uint32_t* argb) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return false;
  QImage image = r->widget->grab().toImage();
  if (!image.valid(x, y)) return false;
  *argb = image.pixel(x, y);
  return true;
}

}  // namespace tolvane::win32::testing

// Painting outside the controls' own drawing: BeginPaint/EndPaint and the
// application's wait cursor.

#include <QApplication>
#include <QPainter>

#include "platform/win32/observer.h"
#include "platform/win32/testing.h"
#include "platform/win32/window_internal.h"

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

// Hands out a device context for painting and takes it back, and keeps the wait cursor's count.
// During a paint message the context borrows the painter that CurrentPainter finds for the window;
// otherwise it owns an image and a painter on it. Each successful BeginPaint needs its EndPaint,
// which deletes the context and stores an owned image in the window's record. The testing
// functions read that stored picture, or grab the widget as it looks now.
HDC BeginPaint(HWND window, PAINTSTRUCT* paint) {
  WindowRecord* r = Find(window);
  if (r == nullptr || paint == nullptr) return nullptr;
  auto* dc = new HDC__;
  dc->window = window;
  dc->font = r->font != nullptr ? r->font : tolvane::win32::StockFont(SYSTEM_FONT);
  if (QPainter* painter = tolvane::win32::CurrentPainter(window)) {
    dc->painter = painter;
    dc->fromPaint = true;
  } else {
    // Painted while the window cannot show it (minimised, say): the picture
    // is kept with the window.
    QSize size = r->widget ? r->widget->size().expandedTo(QSize(1, 1)) : QSize(1, 1);
    // The size is at least 1 by 1, since an empty QImage is null and cannot be painted on. Its
    // fresh pixels are undefined until the fill.
    dc->ownImage = std::make_unique<QImage>(size, QImage::Format_ARGB32);
    dc->ownImage->fill(Qt::transparent);
    dc->ownPainter = std::make_unique<QPainter>(dc->ownImage.get());
    dc->painter = dc->ownPainter.get();
  }
  dc->painter->setFont(dc->font->font);
  paint->hdc = dc;
  paint->fErase = TRUE;
  GetClientRect(window, &paint->rcPaint);
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr) return FALSE;
  HDC dc = paint->hdc;
  if (dc->ownPainter) {
    // The painter must finish before its image goes away with the context. The record's copy of
    // the image outlives the delete below; if the window is gone by now, the picture is dropped.
    dc->ownPainter->end();
    if (WindowRecord* r = Find(window)) r->lastOffscreenPaint = *dc->ownImage;
  }
  delete dc;
  return TRUE;
}

namespace {
int g_waitCount = 0;
}

// Only the sign of change matters: 5 raises the count by one, just as 1 does. Zero changes nothing
// but still reports the current count to the observer.
void DoWaitCursor(int change) {
  if (change > 0) {
    ++g_waitCount;
    if (QApplication::instance() != nullptr) QApplication::setOverrideCursor(Qt::WaitCursor);
  } else if (change < 0) {
    // A surplus decrease ends here, so the count never falls below zero and the observer hears
    // nothing.
    if (g_waitCount == 0) return;
    --g_waitCount;
    if (QApplication::instance() != nullptr) QApplication::restoreOverrideCursor();
  }
  if (auto* observer = tolvane::platform::GetObserver()) observer->OnWaitCursor(g_waitCount);
}

int GetWaitCursorCount() { return g_waitCount; }

namespace tolvane::win32::testing {

bool OffscreenPaintSize(HWND window, int* width, int* height) {
  WindowRecord* r = Find(window);
  if (r == nullptr || r->lastOffscreenPaint.isNull()) return false;
  *width = r->lastOffscreenPaint.width();
  *height = r->lastOffscreenPaint.height();
  return true;
}

// The result 0 also stands for a fully transparent black pixel, so it does not by itself prove
// that there was no picture.
std::uint32_t OffscreenPaintPixel(HWND window, int x, int y) {
  WindowRecord* r = Find(window);
  if (r == nullptr || r->lastOffscreenPaint.isNull() || !r->lastOffscreenPaint.valid(x, y)) return 0;
  return r->lastOffscreenPaint.pixel(x, y);
}

bool SaveWindowPicture(HWND window, const char* path) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return false;
  QApplication::processEvents();
  return r->widget->grab().save(QString::fromUtf8(path));
}

// Each call renders the widget anew. When it returns false, argb is left untouched.
bool WindowPicturePixel(HWND window, int x, int y, std::uint32_t* argb) {
  WindowRecord* r = Find(window);
  if (r == nullptr || !r->widget) return false;
  QImage image = r->widget->grab().toImage();
  if (!image.valid(x, y)) return false;
  *argb = image.pixel(x, y);
  return true;
}

}  // namespace tolvane::win32::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// What tests can see of the window system beyond its calls: the pictures
// windows painted, and the font file that draws them.

#include "platform/win32/testing.h"

#include <QApplication>
#include <QRawFont>
#include <fontconfig/fontconfig.h>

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

HWND ShownWindowTitled(const char* title) {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    WindowRecord* r = tolvane::win32::FromWidget(widget);
    if (r != nullptr && widget->isVisible() && r->text == title) return r->handle;
  }
  return nullptr;
}

std::string FontFileDrawing(HWND window) {
  WindowRecord* r = Find(window);
  if (r == nullptr) return {};
  QRawFont drawn = QRawFont::fromFont(tolvane::win32::WindowFont(*r));
  // The header table holds the font's check sum and dates: files that agree
  // in it are the same font.
  QByteArray header = drawn.fontTable("head");
  if (header.isEmpty()) return {};
  // The toolkit's own fontconfig, which also lists the fonts it was given.
  FcPattern* pattern = FcPatternCreate();
  QByteArray family = drawn.familyName().toUtf8();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.constData()));
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
  std::string file;
  for (int i = 0; fonts != nullptr && i < fonts->nfont && file.empty(); ++i) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch) continue;
    QString name = QString::fromUtf8(reinterpret_cast<const char*>(path));
    if (QRawFont(name, drawn.pixelSize()).fontTable("head") == header) file = name.toStdString();
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace tolvane::win32::testing

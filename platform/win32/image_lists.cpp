// SPDX-License-Identifier: GPL-3.0-or-later
// Image lists: strips of same-sized pictures cut from a bitmap, drawn by
// index.

#include <QPainter>

#include "platform/win32/window_internal.h"

// A bitmap resource is cut from left to right into pictures cx wide and as high as the strip, with
// the mask colour made transparent first. The list owns its pictures, and drawing needs a context
// that has a painter.
HIMAGELIST ImageList_LoadImage(HINSTANCE instance, LPCSTR name, int cx, int /*grow*/, COLORREF mask,
                               UINT type, UINT /*flags*/) {
  if (type != IMAGE_BITMAP || cx <= 0) return nullptr;
  HBITMAP bitmap = LoadBitmap(instance, name);
  if (bitmap == nullptr) return nullptr;
  QImage strip = bitmap->image.convertToFormat(QImage::Format_ARGB32);
  // The strip is a converted copy, so the bitmap is no longer needed.
  DeleteObject(bitmap);
  if (mask != CLR_NONE) {
    // The byte orders differ: RGB(192, 0, 0) is 0x0000C0 as a COLORREF but 0xFFC00000 as a QRgb,
    // so the colour is rebuilt channel by channel.
    QRgb transparent = qRgb(GetRValue(mask), GetGValue(mask), GetBValue(mask));
    for (int y = 0; y < strip.height(); ++y) {
      auto* line = reinterpret_cast<QRgb*>(strip.scanLine(y));
      for (int x = 0; x < strip.width(); ++x) {
        if ((line[x] & 0x00FFFFFF) == (transparent & 0x00FFFFFF)) line[x] = 0;
      }
    }
  }
  auto* list = new HIMAGELIST__;
  list->cx = cx;
  list->cy = strip.height();
  // Only whole pictures count: a strip 50 wide with cx 16 gives three, at 0, 16 and 32, and drops
  // the last two columns. A strip narrower than cx gives an empty list, not nullptr.
  for (int x = 0; x + cx <= strip.width(); x += cx) {
    list->images.push_back(QPixmap::fromImage(strip.copy(x, 0, cx, strip.height())));
  }
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  if (list == nullptr) return FALSE;
  delete list;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  return list != nullptr ? static_cast<int>(list->images.size()) : 0;
}

// Either output pointer may be null when only the other size is wanted.
BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (list == nullptr) return FALSE;
  if (cx != nullptr) *cx = list->cx;
  if (cy != nullptr) *cy = list->cy;
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT /*style*/) {
  if (list == nullptr || dc == nullptr || dc->painter == nullptr || index < 0 ||
      index >= static_cast<int>(list->images.size())) {
    return FALSE;
  }
  dc->painter->drawPixmap(x, y, list->images[static_cast<std::size_t>(index)]);
  return TRUE;
}

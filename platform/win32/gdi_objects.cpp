// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing objects: the table of fonts, brushes and bitmaps behind their
// handles, the stock objects, creating, describing and deleting them.

#include <QImage>
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// Every font, brush or bitmap handle is looked up by address in one table before it is cast, so an
// address the table lacks is refused without being read. Creating an object enters it with its
// kind, and DeleteObject and GetObject choose their branch by that kind. Stock fonts and brushes
// sit in the same table but carry a flag that keeps DeleteObject from freeing them; StockObjects
// owns them.
std::unordered_map<const void*, GdiKind>& Objects() {
  static std::unordered_map<const void*, GdiKind> objects;
  return objects;
}

}  // namespace

void AddObject(const void* object, GdiKind kind) { Objects()[object] = kind; }

// The pointer leads into the table itself: it survives later insertions but not the removal of
// that object.
const GdiKind* KindOf(const void* object) {
  auto it = Objects().find(object);
  return it != Objects().end() ? &it->second : nullptr;
}

// Runs both on request and from the destructor, so the maps are emptied at the end; a second run
// then finds nothing to delete twice.
void StockObjects::Free() {
  for (auto& [which, font] : fonts) {
    Objects().erase(font);
    delete font;
  }
  for (auto& [which, brush] : brushes) {
    Objects().erase(brush);
    delete brush;
  }
  // GdiKind has no value for cursors or icons, so there is no table entry to remove for them.
  for (auto& [shape, cursor] : cursors) delete cursor;
  for (auto& [name, icon] : icons) delete icon;
  fonts.clear();
  brushes.clear();
  cursors.clear();
  icons.clear();
}

StockObjects::~StockObjects() { Free(); }

StockObjects& Stock() {
  // The object table is made first so that it outlasts the stock at exit.
  Objects();
  static StockObjects stock;
  return stock;
}

// Each number gets its own handle, though all of them share one description.
HFONT StockFont(int which) {
  auto& fonts = Stock().fonts;
  auto it = fonts.find(which);
  if (it != fonts.end()) return it->second;
  LOGFONT lf{};
  // 8 points at 96 pixels per inch come to about 10.67 pixels; the minus sign asks for that
  // character height rather than a cell height.
  lf.lfHeight = -MulDiv(8, 96, 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // At most 31 bytes are copied into the zeroed structure, so the name stays terminated.
  std::strncpy(lf.lfFaceName, "MS Sans Serif", LF_FACESIZE - 1);
  HFONT font = CreateFontIndirect(&lf);
  font->stock = true;
  fonts[which] = font;
  return font;
}

// All callers share one key space, in which GetStockObject uses 0, 1, 4 and 5. Another caller
// passing 0 after the white brush was made would get white, whatever colour it gave.
HBRUSH StockBrush(int key, COLORREF color, bool null) {
  auto& brushes = Stock().brushes;
  auto it = brushes.find(key);
  if (it != brushes.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(color);
  brush->stock = true;
  brush->null = null;
  brushes[key] = brush;
  return brush;
}

// Handles given out earlier dangle after this and must be asked for again.
void FreeStockObjects() { Stock().Free(); }

}  // namespace tolvane::win32

using tolvane::win32::Find;

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* brush = new HBRUSH__;
  // Only the three colour bytes are kept: CLR_INVALID, 0xFFFFFFFF, would be stored as 0x00FFFFFF,
  // which is white.
  brush->color = color & 0x00FFFFFF;
  tolvane::win32::AddObject(brush, tolvane::win32::GdiKind::Brush);
  return brush;
}

// A stock object reports TRUE although it lives on, while an unknown handle or a selected bitmap
// reports FALSE.
BOOL DeleteObject(HGDIOBJ object) {
  using tolvane::win32::GdiKind;
  auto& objects = tolvane::win32::Objects();
  auto it = objects.find(object);
  if (it == objects.end()) return FALSE;
  switch (it->second) {
    case GdiKind::Font: {
      auto* font = static_cast<HFONT>(object);
      if (font->stock) return TRUE;
      tolvane::win32::ForgetFont(font);
      delete font;
      break;
    }
    case GdiKind::Brush: {
      auto* brush = static_cast<HBRUSH>(object);
      if (brush->stock) return TRUE;
      delete brush;
      break;
    }
    case GdiKind::Bitmap: {
      // A bitmap a context still shows cannot go: the context would draw
      // freed pixels.
      auto* bitmap = static_cast<HBITMAP>(object);
      if (bitmap->selections > 0) return FALSE;
      delete bitmap;
      break;
    }
  }
  // The early returns above skip this, so objects that stay alive keep their entry.
  objects.erase(it);
  return TRUE;
}

// A null buffer asks for the full size needed. A short buffer gets just the leading fields, and a
// brush gives 0.
int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
  using tolvane::win32::GdiKind;
  auto& objects = tolvane::win32::Objects();
  auto it = objects.find(object);
  if (it == objects.end()) return 0;
  if (it->second == GdiKind::Font) {
    if (buffer == nullptr) return sizeof(LOGFONT);
    int n = std::min<int>(size, sizeof(LOGFONT));
    std::memcpy(buffer, &static_cast<HFONT>(object)->description, static_cast<std::size_t>(n));
    return n;
  }
  if (it->second == GdiKind::Bitmap) {
    if (buffer == nullptr) return sizeof(BITMAP);
    const QImage& image = static_cast<HBITMAP>(object)->image;
    // Describes the converted image, not the resource: a bitmap from LoadBitmap that is 10 pixels
    // wide reports 40 bytes per line and 32 bits per pixel. The pixel pointer stays null.
    BITMAP bm{0,
              image.width(),
              image.height(),
              static_cast<LONG>(image.bytesPerLine()),
              1,
              static_cast<WORD>(image.depth()),
              nullptr};
    int n = std::min<int>(size, sizeof(BITMAP));
    std::memcpy(buffer, &bm, static_cast<std::size_t>(n));
    return n;
  }
  return 0;
}

HGDIOBJ GetStockObject(int which) {
  switch (which) {
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
      return tolvane::win32::StockFont(which);
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: {
      COLORREF color = which == WHITE_BRUSH    ? RGB(255, 255, 255)
                       : which == LTGRAY_BRUSH ? RGB(192, 192, 192)
                                               : RGB(0, 0, 0);
      // The null brush is stored as black too; only its flag tells it from BLACK_BRUSH.
      return tolvane::win32::StockBrush(which, color, which == NULL_BRUSH);
    }
    default:
      return nullptr;
  }
}

// Each call makes a new bitmap that the caller must delete. Only a missing resource sets the last
// error; data that cannot be decoded just gives nullptr.
HBITMAP LoadBitmap(HINSTANCE /*instance*/, LPCSTR name) {
  std::size_t size = 0;
  const void* data = tolvane::res::Find(tolvane::res::Type::Bitmap, name, &size);
  if (data == nullptr) {
    SetLastError(1814);
    return nullptr;
  }
  QImage image = QImage::fromData(static_cast<const uchar*>(data), static_cast<int>(size), "BMP");
  if (image.isNull()) return nullptr;
  auto* bitmap = new HBITMAP__;
  bitmap->image = image.convertToFormat(QImage::Format_RGB32);
  tolvane::win32::AddObject(bitmap, tolvane::win32::GdiKind::Bitmap);
  return bitmap;
}

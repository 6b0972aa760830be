// SPDX-License-Identifier: GPL-3.0-or-later
// Inside the window system: the drawing objects behind the handles of fonts,
// brushes, bitmaps, icons, image lists and drawing contexts, their table and
// the stock objects. Only the platform layer's own sources include this
// header.
#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win32/controls.h"
#include "platform/win32/user.h"

struct HFONT__ {
  LOGFONT description;
  QFont font;  // what draws
  // The face the description names, where another face draws for it (its
  // bitmaps cannot scale): texts are measured, and dialog units taken, in it.
  QFont measure;
  bool stock = false;
};

struct HBRUSH__ {
  bool null = false;
  COLORREF color = 0;
  bool stock = false;
};

struct HBITMAP__ {
  QImage image;
  // The contexts it is selected into: while any holds it, it cannot be
  // deleted.
  int selections = 0;
};

struct HICON__ {
  QIcon icon;      // every size the resource holds
  QPixmap pixmap;  // the size it was loaded at
  bool cursor = false;
  Qt::CursorShape shape = Qt::ArrowCursor;  // for the system's cursors
  bool hasShape = false;
  bool shared = false;
};

struct HIMAGELIST__ {
  int cx = 0;
  int cy = 0;
  std::vector<QPixmap> images;
};

// A display context: a painter on a widget or an image, or only a font for
// measuring text.
struct HDC__ {
  QPainter* painter = nullptr;
  std::unique_ptr<QPainter> ownPainter;
  std::unique_ptr<QImage> ownImage;
  HWND window = nullptr;
  HFONT font = nullptr;
  COLORREF textColor = 0;
  COLORREF bkColor = 0xFFFFFF;
  int bkMode = OPAQUE;
  bool fromPaint = false;
  HBITMAP bitmap = nullptr;  // a memory context's picture
  // Drops the context's bitmap selection; a context goes with it.
  ~HDC__();
};

namespace tolvane::win32 {

// The table of the objects DeleteObject, GetObject and SelectObject know.
enum class GdiKind { Font, Brush, Bitmap };
void AddObject(const void* object, GdiKind kind);
// The object's kind, or nullptr for a handle the table does not hold.
const GdiKind* KindOf(const void* object);

// The objects the window system makes once and hands out to everyone. They
// are freed when the window system stops, while the toolkit still runs, and
// whatever was asked for after that at exit.
struct StockObjects {
  std::map<int, HFONT> fonts;
  std::map<int, HBRUSH> brushes;
  std::map<int, HICON> cursors;
  std::map<std::string, HICON> icons;

  void Free();
  ~StockObjects();
};
StockObjects& Stock();

HFONT StockFont(int which);
// A solid brush of the window system's own, made with the colour given on the
// first call for its key and never deleted by DeleteObject.
HBRUSH StockBrush(int key, COLORREF color, bool null = false);
// Frees the stock fonts, brushes, cursors and icons; they are made again when
// asked for. Runs when the window system stops and at exit.
void FreeStockObjects();

// The toolkit's font that draws a description, and the one its texts are
// measured in.
QFont FontFromLogFont(const LOGFONT& description);
QFont MeasureFontFromLogFont(const LOGFONT& description);
// Dialog font loading (fonts-wine's free "MS Sans Serif" where present).
void LoadPlatformFonts();
// The font that draws the text in no more width than the face the font's
// description names gives it: where a face that stands in for the named one
// runs wider, its letters stand a little closer.
QFont FittedFont(HFONT font, const QString& text);

QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);

}  // namespace tolvane::win32

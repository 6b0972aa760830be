// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing on a context: text and its measure, filled rectangles, bitmaps and
// icons.

#include <QFontMetrics>
#include <QPainter>

#include "platform/win32/window_internal.h"

BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, SIZE* size) {
  if (dc == nullptr || size == nullptr || (text == nullptr && length > 0)) return FALSE;
  HFONT font = dc->font != nullptr ? dc->font : tolvane::win32::StockFont(SYSTEM_FONT);
  // Texts take the room the font's named face gives them; a face that draws
  // for it is fitted into that room.
  QFontMetrics metrics(font->measure);
  QString s = QString::fromUtf8(text, length);
  size->cx = metrics.horizontalAdvance(s);
  size->cy = metrics.height();
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
  if (dc == nullptr || dc->painter == nullptr) return FALSE;
  QPainter& p = *dc->painter;
  QString s = QString::fromUtf8(text, length);
  QFont drawing = dc->font != nullptr ? tolvane::win32::FittedFont(dc->font, s) : p.font();
  QFontMetrics metrics(dc->font != nullptr ? dc->font->measure : p.font());
  QRect box(x, y, metrics.horizontalAdvance(s), metrics.height());
  if (dc->bkMode == OPAQUE) p.fillRect(box, tolvane::win32::ToQColor(dc->bkColor));
  QFont selected = p.font();
  p.setFont(drawing);
  p.setPen(tolvane::win32::ToQColor(dc->textColor));
  // On the named face's base line, so a face that draws for it sits where
  // the named face's letters would.
  p.drawText(QPoint(x, y + metrics.ascent()), s);
  p.setFont(selected);
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (dc == nullptr || dc->painter == nullptr || rect == nullptr || brush == nullptr) return 0;
  if (brush->null) return 1;
  dc->painter->fillRect(
      QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top),
      tolvane::win32::ToQColor(brush->color));
  return 1;
}

BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  if (dest == nullptr || dest->painter == nullptr || source == nullptr || rop != SRCCOPY)
    return FALSE;
  if (source->bitmap == nullptr) return FALSE;
  dest->painter->drawImage(QPoint(x, y), source->bitmap->image, QRect(sx, sy, width, height));
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (dc == nullptr || dc->painter == nullptr || icon == nullptr) return FALSE;
  QPixmap pixmap = icon->icon.pixmap(QSize(32, 32));
  if (pixmap.isNull()) pixmap = icon->pixmap;
  dc->painter->drawPixmap(x, y, pixmap);
  return TRUE;
}

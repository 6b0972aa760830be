// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing contexts: those of a window (GetDC, BeginPaint), memory contexts
// for bitmaps, what is selected into them and their colours and modes.

#include <QPainter>

#include "platform/win32/window_internal.h"

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

// Makes, sets up and frees the contexts that drawing calls work on. GetDC and an offscreen
// BeginPaint give a context an image and painter of its own, a BeginPaint inside a paint event
// borrows the window's painter, and a memory context gets none. SelectObject and the colour
// setters then change the context's state, which the drawing calls read. BeginPaint is paired with
// EndPaint and GetDC with ReleaseDC. Deleting a context lowers its bitmap's selection count.
HDC__::~HDC__() {
  if (bitmap != nullptr) --bitmap->selections;
}

HDC GetDC(HWND window) {
  WindowRecord* r = Find(window);
  auto* dc = new HDC__;
  dc->window = window;
  dc->font = r != nullptr && r->font != nullptr ? r->font : tolvane::win32::StockFont(SYSTEM_FONT);
  // Outside a paint event nothing reaches the screen: drawing goes to a
  // scratch image; measuring works as on the window.
  QSize size(1, 1);
  // A widget of no width or height would give a null image that no painter can draw on; 0 by 20
  // becomes 1 by 20.
  if (r != nullptr && r->widget) size = r->widget->size().expandedTo(QSize(1, 1));
  dc->ownImage = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
  dc->ownImage->fill(Qt::transparent);
  dc->ownPainter = std::make_unique<QPainter>(dc->ownImage.get());
  dc->painter = dc->ownPainter.get();
  dc->painter->setFont(dc->font->font);
  return dc;
}

int ReleaseDC(HWND /*window*/, HDC dc) {
  // A context on a borrowed paint painter is refused here and left for EndPaint to free.
  if (dc == nullptr || dc->fromPaint) return 0;
  // The painter must stop before the image it draws on is freed with the context.
  if (dc->ownPainter) dc->ownPainter->end();
  delete dc;
  return 1;
}

HDC CreateCompatibleDC(HDC /*dc*/) {
  auto* memory = new HDC__;
  // No painter is set up: the context measures text in the system font and, once a bitmap is
  // selected, can be the source of a BitBlt.
  memory->font = tolvane::win32::StockFont(SYSTEM_FONT);
  return memory;
}

BOOL DeleteDC(HDC dc) {
  if (dc == nullptr) return FALSE;
  if (dc->ownPainter) dc->ownPainter->end();
  delete dc;
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  using tolvane::win32::GdiKind;
  if (dc == nullptr || object == nullptr) return nullptr;
  const GdiKind* kind = tolvane::win32::KindOf(object);
  if (kind == nullptr) return nullptr;
  switch (*kind) {
    case GdiKind::Font: {
      HFONT old = dc->font;
      dc->font = static_cast<HFONT>(object);
      // The painter holds its own copy of the font, so it has to follow each selection.
      if (dc->painter != nullptr) dc->painter->setFont(dc->font->font);
      return old;
    }
    case GdiKind::Bitmap: {
      HBITMAP old = dc->bitmap;
      dc->bitmap = static_cast<HBITMAP>(object);
      // Counted up before the old one goes down, so selecting the same bitmap again goes 1, 2, 1
      // and does not pass through 0. The first selection returns null, as a failure does.
      ++dc->bitmap->selections;
      if (old != nullptr) --old->selections;
      return old;
    }
    case GdiKind::Brush:
      // Nothing is stored, since FillRect is handed its brush directly.
      return object;
  }
  return nullptr;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (dc == nullptr) return CLR_INVALID;
  COLORREF old = dc->textColor;
  dc->textColor = color;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (dc == nullptr) return CLR_INVALID;
  COLORREF old = dc->bkColor;
  dc->bkColor = color;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  if (dc == nullptr) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

COLORREF GetTextColor(HDC dc) { return dc != nullptr ? dc->textColor : 0; }
int GetBkMode(HDC dc) { return dc != nullptr ? dc->bkMode : 0; }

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
    dc->ownImage = std::make_unique<QImage>(size, QImage::Format_ARGB32);
    dc->ownImage->fill(Qt::transparent);
    dc->ownPainter = std::make_unique<QPainter>(dc->ownImage.get());
    dc->painter = dc->ownPainter.get();
  }
  dc->painter->setFont(dc->font->font);
  paint->hdc = dc;
  // The caller is always told to erase, and the rectangle below is the whole client area.
  paint->fErase = TRUE;
  GetClientRect(window, &paint->rcPaint);
  return dc;
}

BOOL EndPaint(HWND window, const PAINTSTRUCT* paint) {
  if (paint == nullptr || paint->hdc == nullptr) return FALSE;
  HDC dc = paint->hdc;
  if (dc->ownPainter) {
    // Ended first so that the picture is complete when the window record takes it. The QImage copy
    // shares the pixels and keeps them alive after the context is deleted. A borrowed painter is
    // not ended here.
    dc->ownPainter->end();
    if (WindowRecord* r = Find(window)) r->lastOffscreenPaint = *dc->ownImage;
  }
  delete dc;
  return TRUE;
}

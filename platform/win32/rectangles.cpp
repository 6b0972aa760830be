// SPDX-License-Identifier: GPL-3.0-or-later
// Rectangle and point arithmetic, and MulDiv.

#include "platform/win32/gdi.h"

// Fills, grows, moves and tests rectangles in place, and scales integers. The rectangle calls keep
// no state and return FALSE for a null rectangle.
BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

// Each side moves, so the width changes by twice dx: left 10 and right 20 with dx 2 become 8 and
// 22. Negative values shrink.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Right and bottom lie outside: from 0 to 10, 9 is in and 10 is not.
BOOL PtInRect(const RECT* rect, POINT point) {
  if (rect == nullptr) return FALSE;
  return point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                 point.y < rect->bottom
             ? TRUE
             : FALSE;
}

int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  // Widened before multiplying, so 100000 times 100000 does not overflow.
  long long product = static_cast<long long>(number) * numerator;
  long long d = denominator;
  if (d < 0) {
    d = -d;
    product = -product;
  }
  // Rounded to the nearest, halves away from zero.
  long long q = product >= 0 ? (product + d / 2) / d : -((-product + d / 2) / d);
  return static_cast<int>(q);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Colours: the system's colours, and the colours a control's parent gives it
// through the WM_CTLCOLOR* messages.

#include <map>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// Keeps the system colours in one table, built on first use and shared by GetSysColor and
// SetSysColors, and turns the colour messages into Qt colours for the controls' painting.
// AskControlColors starts from the table's window colours, lets the parent change them and hands
// back the result, so a changed system colour reaches the next control that asks.
std::map<int, COLORREF>& SystemColors() {
  static std::map<int, COLORREF> colors = {
      {COLOR_WINDOW, RGB(255, 255, 255)},       {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
      {COLOR_HIGHLIGHT, RGB(0, 0, 128)},        {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
      {COLOR_BTNFACE, RGB(192, 192, 192)},      {COLOR_BTNSHADOW, RGB(128, 128, 128)},
      {COLOR_GRAYTEXT, RGB(128, 128, 128)},     {COLOR_BTNTEXT, RGB(0, 0, 0)},
      {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
  };
  return colors;
}

}  // namespace

QColor ToQColor(COLORREF color) {
  return QColor(GetRValue(color), GetGValue(color), GetBValue(color));
}

COLORREF FromQColor(const QColor& color) {
  return RGB(static_cast<BYTE>(color.red()), static_cast<BYTE>(color.green()),
             static_cast<BYTE>(color.blue()));
}

ControlColors AskControlColors(HWND control, UINT message, HFONT font) {
  ControlColors colors;
  WindowRecord* r = Find(control);
  HDC__ dc;
  dc.window = control;
  dc.font = font;
  dc.textColor = GetSysColor(COLOR_WINDOWTEXT);
  dc.bkColor = GetSysColor(COLOR_WINDOW);
  dc.bkMode = OPAQUE;
  // The parent colours its child; a control without one is asked itself.
  HWND target = (r != nullptr && r->parent != nullptr) ? r->parent : control;
  auto brush = reinterpret_cast<HBRUSH>(SendMessage(target, message, reinterpret_cast<WPARAM>(&dc),
                                                    reinterpret_cast<LPARAM>(control)));
  colors.text = ToQColor(dc.textColor);
  colors.background = ToQColor(dc.bkColor);
  colors.opaqueText = dc.bkMode == OPAQUE;
  // No brush, or the null one, leaves colors.brush unset, and the painters then choose a face of
  // their own after isValid().
  if (brush != nullptr && !brush->null) colors.brush = ToQColor(brush->color);
  return colors;
}

}  // namespace tolvane::win32

DWORD GetSysColor(int index) {
  auto& colors = tolvane::win32::SystemColors();
  auto it = colors.find(index);
  return it != colors.end() ? it->second : RGB(0, 0, 0);
}

BOOL SetSysColors(int count, const int* elements, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (elements == nullptr || colors == nullptr))) return FALSE;
  // An index the table lacks is added, so GetSysColor then finds it instead of falling back to
  // black.
  for (int i = 0; i < count; ++i) tolvane::win32::SystemColors()[elements[i]] = colors[i];
  return TRUE;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// What tests can see of the window system beyond the platform's own calls.
#pragma once

#include <cstdint>
#include <string>

#include "platform/base/win32types.h"

namespace tolvane::win32::testing {

// The picture of the last paint a window made outside the window system's
// painting (a minimised window, for example). Pixels as 0xAARRGGBB.
bool OffscreenPaintSize(HWND window, int* width, int* height);
std::uint32_t OffscreenPaintPixel(HWND window, int x, int y);

// Renders the window as it shows now, into a PNG file or for one pixel.
bool SaveWindowPicture(HWND window, const char* path);
bool WindowPicturePixel(HWND window, int x, int y, std::uint32_t* argb);

// The shown top-level window with this title, or nullptr.
HWND ShownWindowTitled(const char* title);

// The file of the font that draws the window's text: of the files fontconfig
// knows under the family the toolkit drew with, the one whose tables are
// those of the toolkit's raw font. Empty when none is.
std::string FontFileDrawing(HWND window);

}  // namespace tolvane::win32::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// The program's pictures, drawn in code so that every file can be remade.
#pragma once

#include "image.h"

namespace resgen {

enum class Glyph { Start, Pause, Stop, Info };
enum class Face { Up, Pressed, Focused, Disabled };

// A 26x26 round command button on the dialog grey.
RgbImage drawButton(Glyph glyph, Face face);

// The 16x16 images of the computer tree (2) and of the service list (10).
std::vector<IndexedImage> treeImages();
std::vector<IndexedImage> listImages();

// The application icon: the 32x32 image, then the 16x16 one.
std::vector<IndexedImage> iconImages();

// The application icon for the desktop's icon theme, size x size pixels: the
// pixel art enlarged by whole steps and centred, so that no pixel blurs.
// The sizes of kThemeIconSizes; any other size gives an empty image.
inline constexpr int kThemeIconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
IndexedImage themeIcon(int size);

}  // namespace resgen

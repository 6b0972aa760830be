// SPDX-License-Identifier: GPL-3.0-or-later
// The application icon at the sizes of the desktop's icon theme, made from
// the same pixel art as the program's own icon.
#include "pictures.h"

namespace resgen {
namespace {

// Every pixel becomes a factor x factor block.
IndexedImage enlarge(const IndexedImage& image, int factor) {
  IndexedImage out;
  out.width = image.width * factor;
  out.height = image.height * factor;
  out.index.reserve(std::size_t(out.width) * out.height);
  out.opaque.reserve(std::size_t(out.width) * out.height);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      out.index.push_back(image.at(x / factor, y / factor));
      out.opaque.push_back(image.opaqueAt(x / factor, y / factor));
    }
  }
  return out;
}

// The image in the middle of a transparent square of the given size.
IndexedImage centre(const IndexedImage& image, int size) {
  IndexedImage out;
  out.width = size;
  out.height = size;
  out.index.assign(std::size_t(size) * size, kWhite);
  out.opaque.assign(std::size_t(size) * size, false);
  const int left = (size - image.width) / 2, top = (size - image.height) / 2;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const std::size_t at = std::size_t(top + y) * size + std::size_t(left + x);
      out.index[at] = image.at(x, y);
      out.opaque[at] = image.opaqueAt(x, y);
    }
  }
  return out;
}

}  // namespace

IndexedImage themeIcon(int size) {
  const std::vector<IndexedImage> art = iconImages();  // 32x32, then 16x16
  if (art.size() != 2 || art[0].width != 32 || art[1].width != 16) return {};
  switch (size) {
    case 16:
      return art[1];
    case 22:
    case 24:
      return centre(art[1], size);
    case 32:
      return art[0];
    case 48:
      return enlarge(art[1], 3);
    case 64:
    case 128:
    case 256:
      return enlarge(art[0], size / 32);
    default:
      return {};
  }
}

}  // namespace resgen

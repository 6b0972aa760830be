// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures in memory and their file formats.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

namespace resgen {

using Bytes = std::vector<std::uint8_t>;

struct Rgb {
  std::uint8_t r = 0, g = 0, b = 0;
  bool operator==(const Rgb&) const = default;
};

// A true-colour picture, rows from top to bottom.
struct RgbImage {
  int width = 0;
  int height = 0;
  std::vector<Rgb> pixels;

  RgbImage(int w, int h, Rgb fill) : width(w), height(h), pixels(std::size_t(w) * h, fill) {}
  Rgb& at(int x, int y) { return pixels[std::size_t(y) * width + x]; }
  const Rgb& at(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};

// A picture in the sixteen colours of kPalette, rows from top to bottom.
// Only icons honour `opaque`; in a strip white is what the loader masks out.
struct IndexedImage {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> index;
  std::vector<bool> opaque;

  std::uint8_t at(int x, int y) const { return index[std::size_t(y) * width + x]; }
  bool opaqueAt(int x, int y) const { return opaque[std::size_t(y) * width + x]; }
};

// The classic sixteen desktop colours in their usual order.
inline constexpr std::array<Rgb, 16> kPalette{{
    {0, 0, 0},
    {128, 0, 0},
    {0, 128, 0},
    {128, 128, 0},
    {0, 0, 128},
    {128, 0, 128},
    {0, 128, 128},
    {192, 192, 192},
    {128, 128, 128},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {0, 0, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};
inline constexpr std::uint8_t kWhite = 15;

// Pixel art: one character per pixel, see art.cpp for the letters.
// Returns an empty image (width 0) when a row has the wrong length or an
// unknown letter, so a typo cannot slip into a file unnoticed.
IndexedImage parseArt(const std::vector<std::string_view>& rows);

// Images of equal height side by side, left to right.
IndexedImage joinStrip(const std::vector<IndexedImage>& images);

// Uncompressed bottom-up BMP files.
Bytes encodeBmp24(const RgbImage& image);
Bytes encodeBmp4(const IndexedImage& image);

// An icon file of 4-bit images with their transparency masks.
Bytes encodeIco4(const std::vector<IndexedImage>& images);

// A PNG file of an icon image: the sixteen colours and one transparent
// entry, 8 bits a pixel, stored without compression (the pictures are
// small and the encoder stays short).
Bytes encodePng(const IndexedImage& image);

}  // namespace resgen

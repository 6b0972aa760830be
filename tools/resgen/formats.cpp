// SPDX-License-Identifier: GPL-3.0-or-later
#include <algorithm>
#include <cstddef>

#include "image.h"

namespace resgen {
namespace {

// Serialises in-memory pictures into BMP, ICO and PNG byte streams. Each encoder builds its result
// by appending to a byte vector, so fields must be written in exactly the order the format lays
// them out. BMP and ICO share the info header, the palette and the bottom-up rows padded to four
// bytes, with numbers stored low byte first. PNG instead runs top-down, stores its numbers high
// byte first, and wraps each part in a checksummed chunk. Sizes and offsets that precede the data
// are computed beforehand, so they must agree with what is appended later.
void put16(Bytes& out, std::uint32_t v) {
  out.push_back(std::uint8_t(v));
  out.push_back(std::uint8_t(v >> 8));
}

void put32(Bytes& out, std::uint32_t v) {
  put16(out, v & 0xFFFF);
  put16(out, v >> 16);
}

// Bytes per row, rounded up to a whole number of 32-bit words as BMP rows require. For width 26 at
// 24 bits: 624 + 31 = 655, 655 / 32 = 20 words, 80 bytes.
std::uint32_t paddedRow(int width, int bits) {
  return ((std::uint32_t(width) * bits + 31) / 32) * 4;
}

constexpr std::uint32_t kFileHeader = 14;
constexpr std::uint32_t kInfoHeader = 40;
constexpr std::uint32_t kPaletteBytes = 16 * 4;

// The 40-byte header. `storedHeight` is twice the picture's height inside
// an icon, where the mask follows the colours.
void putInfoHeader(Bytes& out, int width, int storedHeight, int bits, std::uint32_t imageBytes) {
  put32(out, kInfoHeader);
  put32(out, std::uint32_t(width));
  put32(out, std::uint32_t(storedHeight));  // positive: rows run bottom-up
  put16(out, 1);                            // planes
  put16(out, std::uint32_t(bits));
  put32(out, 0);  // no compression
  put32(out, imageBytes);
  put32(out, 0);  // no resolution given
  put32(out, 0);
  put32(out, bits == 4 ? 16 : 0);  // colours used
  put32(out, 0);                   // all colours important
}

// Entries go out as blue, green, red and a zero byte, the reverse of the order in Rgb. The total
// must stay equal to kPaletteBytes, because encodeBmp4 derives its pixel offset from that
// constant.
void putPalette(Bytes& out) {
  for (const Rgb& c : kPalette) {
    out.push_back(c.b);
    out.push_back(c.g);
    out.push_back(c.r);
    out.push_back(0);
  }
}

void putFileHeader(Bytes& out, std::uint32_t fileSize, std::uint32_t pixelOffset) {
  out.push_back('B');
  out.push_back('M');
  put32(out, fileSize);
  put32(out, 0);
  put32(out, pixelOffset);
}

// Colour rows of a 4-bit picture, bottom row first, high nibble = left pixel.
void putPixels4(Bytes& out, const IndexedImage& image) {
  const std::uint32_t stride = paddedRow(image.width, 4);
  for (int y = image.height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < image.width; x += 2) {
      std::uint8_t hi = image.at(x, y) & 0x0F;
      // With an odd width the last pixel has no right neighbour, so its low nibble is filled with
      // 0 instead of reading past the row.
      std::uint8_t lo = x + 1 < image.width ? image.at(x + 1, y) & 0x0F : 0;
      out.push_back(std::uint8_t(hi << 4 | lo));
    }
    // Pads relative to where this row began, not to the whole buffer, since headers already
    // precede it. A width of 5 gives 3 bytes of pixels and 1 of padding.
    out.resize(start + stride, 0);
  }
}

}  // namespace

Bytes encodeBmp24(const RgbImage& image) {
  const std::uint32_t stride = paddedRow(image.width, 24);
  const std::uint32_t imageBytes = stride * std::uint32_t(image.height);
  // Pixels start right after the two headers, at byte 54; there is no palette at 24 bits.
  const std::uint32_t offset = kFileHeader + kInfoHeader;
  Bytes out;
  out.reserve(offset + imageBytes);
  putFileHeader(out, offset + imageBytes, offset);
  putInfoHeader(out, image.width, image.height, 24, imageBytes);
  for (int y = image.height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < image.width; ++x) {
      const Rgb& c = image.at(x, y);
      out.push_back(c.b);
      out.push_back(c.g);
      out.push_back(c.r);
    }
    out.resize(start + stride, 0);
  }
  return out;
}

Bytes encodeBmp4(const IndexedImage& image) {
  const std::uint32_t imageBytes = paddedRow(image.width, 4) * std::uint32_t(image.height);
  const std::uint32_t offset = kFileHeader + kInfoHeader + kPaletteBytes;
  Bytes out;
  out.reserve(offset + imageBytes);
  putFileHeader(out, offset + imageBytes, offset);
  putInfoHeader(out, image.width, image.height, 4, imageBytes);
  putPalette(out);
  putPixels4(out, image);
  return out;
}

Bytes encodeIco4(const std::vector<IndexedImage>& images) {
  // Every image: header, palette, colour rows, then the 1-bit mask in which
  // a set bit lets the background through. Hidden pixels carry colour 0 so
  // that the mask and the colours agree on every screen.
  std::vector<Bytes> bodies;
  for (const IndexedImage& source : images) {
    // Works on a copy because clearing the hidden pixels must not alter the caller's picture.
    IndexedImage image = source;
    for (std::size_t i = 0; i < image.index.size(); ++i)
      if (!image.opaque[i]) image.index[i] = 0;
    const std::uint32_t colourBytes = paddedRow(image.width, 4) * std::uint32_t(image.height);
    const std::uint32_t maskStride = paddedRow(image.width, 1);
    const std::uint32_t maskBytes = maskStride * std::uint32_t(image.height);
    Bytes body;
    // The doubled height counts colour rows plus mask rows, while the width and the rows written
    // stay those of the picture.
    putInfoHeader(body, image.width, image.height * 2, 4, colourBytes + maskBytes);
    putPalette(body);
    putPixels4(body, image);
    for (int y = image.height - 1; y >= 0; --y) {
      const std::size_t start = body.size();
      body.resize(start + maskStride, 0);
      // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x80 >> 2 = 0x20 in byte 1
      // of the row.
      for (int x = 0; x < image.width; ++x)
        if (!image.opaqueAt(x, y))
          body[start + std::size_t(x / 8)] |= std::uint8_t(0x80 >> (x % 8));
    }
    bodies.push_back(std::move(body));
  }

  Bytes out;
  put16(out, 0);  // reserved
  put16(out, 1);  // an icon, not a cursor
  put16(out, std::uint32_t(images.size()));
  // Image data begins after the 6-byte header and one 16-byte entry per image. With two images the
  // first body is at 38; a 32x32 body takes 40 + 64 + 512 + 128 = 744 bytes, so the second is at
  // 782. This holds only while the bodies are appended in the order of their entries.
  std::uint32_t offset = 6 + 16 * std::uint32_t(images.size());
  for (std::size_t i = 0; i < images.size(); ++i) {
    out.push_back(std::uint8_t(images[i].width));  // 256 would be written as 0; ours are small
    out.push_back(std::uint8_t(images[i].height));
    out.push_back(16);  // colours
    out.push_back(0);
    put16(out, 1);  // planes
    put16(out, 4);  // bits per pixel
    put32(out, std::uint32_t(bodies[i].size()));
    put32(out, offset);
    offset += std::uint32_t(bodies[i].size());
  }
  for (const Bytes& body : bodies) out.insert(out.end(), body.begin(), body.end());
  return out;
}

namespace {

void putBig32(Bytes& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(std::uint8_t(v >> shift));
}

// The reflected CRC-32 that PNG uses, one bit at a time without a table. Subtracting the low bit
// from zero gives all ones or all zeros, which applies the polynomial only when the bit shifted
// out was set.
std::uint32_t crc32(const std::uint8_t* data, std::size_t size) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

// The length counts the data alone, whereas the checksum covers the type and the data, hence
// `start` is taken after the length is written. Only four characters of the type are copied,
// leaving out the literal's terminating null.
void putChunk(Bytes& out, const char (&type)[5], const Bytes& data) {
  putBig32(out, std::uint32_t(data.size()));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  putBig32(out, crc32(out.data() + start, out.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
Bytes storedZlib(const Bytes& raw) {
  Bytes out = {0x78, 0x01};
  std::size_t at = 0;
  // A stored block holds at most 65535 bytes, so 70000 bytes become blocks of 65535 and 4465. The
  // test comes last so that empty input still yields one final block, which the stream needs to
  // end.
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - at, 0xFFFF);
    out.push_back(at + n == raw.size() ? 1 : 0);  // last block?
    put16(out, std::uint32_t(n));
    // Deflate follows the length with its one's complement, so a decoder can detect a damaged
    // block.
    put16(out, std::uint32_t(~n & 0xFFFF));
    out.insert(out.end(), raw.begin() + std::ptrdiff_t(at), raw.begin() + std::ptrdiff_t(at + n));
    at += n;
  } while (at < raw.size());
  // Adler-32 over the uncompressed bytes, not the blocks. Reducing at every step keeps both sums
  // below 65521, so each fits its 16-bit half of the result.
  std::uint32_t a = 1, b = 0;
  for (std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  putBig32(out, b << 16 | a);
  return out;
}

}  // namespace

Bytes encodePng(const IndexedImage& image) {
  // Must equal kPalette.size(): the extra colour and its zero alpha are appended after the
  // palette's own entries and so land at this index.
  constexpr std::uint8_t kClear = 16;  // the palette entry after the sixteen colours
  Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Bytes header;
  putBig32(header, std::uint32_t(image.width));
  putBig32(header, std::uint32_t(image.height));
  header.insert(header.end(),
                {8, 3, 0, 0, 0});  // 8 bits, palette, deflate, no filter set, no interlace
  putChunk(out, "IHDR", header);
  Bytes palette, alpha;
  for (const Rgb& c : kPalette) palette.insert(palette.end(), {c.r, c.g, c.b});
  palette.insert(palette.end(), {0, 0, 0});
  alpha.assign(kPalette.size(), 0xFF);
  alpha.push_back(0);
  putChunk(out, "PLTE", palette);
  putChunk(out, "tRNS", alpha);
  Bytes raw;
  raw.reserve(std::size_t(image.width + 1) * image.height);
  for (int y = 0; y < image.height; ++y) {
    // Each row starts with its own filter byte, which is why the reserved size uses width + 1.
    raw.push_back(0);  // no filter
    for (int x = 0; x < image.width; ++x)
      raw.push_back(image.opaqueAt(x, y) ? image.at(x, y) : kClear);
  }
  putChunk(out, "IDAT", storedZlib(raw));
  putChunk(out, "IEND", {});
  return out;
}

}  // namespace resgen

// SPDX-License-Identifier: GPL-3.0-or-later
// The round command buttons. Each pixel is the mean of 8x8 samples. Only
// + - * / and sqrt are used, which IEEE arithmetic rounds alike everywhere
// (the build keeps the compiler from fusing multiply-adds), so the files
// come out the same on every machine.
#include <cmath>

#include "pictures.h"

namespace resgen {
namespace {

constexpr int kSize = 26;
constexpr int kSamples = 8;
constexpr double kCentre = 13.0;
constexpr double kRadius = 12.5;      // outer edge of the button
constexpr double kRimWidth = 1.0;     // dark outline just inside the edge
constexpr double kBevelWidth = 1.75;  // the lit ring inside the outline

struct Colour {
  double r = 0, g = 0, b = 0;
};

Colour mix(Colour a, Colour b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

Colour grey(double v) { return {v, v, v}; }

// The dialog face: everything outside the circle must be exactly this.
constexpr Colour kDialogGrey{192, 192, 192};

struct Look {
  double shift;  // the face moves down and right while pressed
  bool sunken;   // the bevel catches the light from below
  Colour rim;
  Colour bevelDark, bevelLight;
  Colour faceCentre, faceEdge;
  Colour glyph;
  double glow;  // green light spilling round a lit glyph
  bool etched;  // greyed glyph with a light edge, for disabled
};

Look lookOf(Face face) {
  const Colour darkGreen{24, 140, 40};
  const Colour brightGreen{90, 255, 90};
  Look look{};
  look.rim = grey(24);
  look.bevelDark = grey(30);
  look.bevelLight = grey(150);
  look.faceCentre = {82, 86, 92};
  look.faceEdge = {40, 42, 46};
  switch (face) {
    case Face::Up:
      look.glyph = darkGreen;
      break;
    case Face::Focused:
      look.glyph = brightGreen;
      look.glow = 0.45;
      break;
    case Face::Pressed:
      look.shift = 1.0;
      look.sunken = true;
      look.glyph = brightGreen;
      look.glow = 0.45;
      look.faceCentre = {66, 70, 76};
      look.faceEdge = {32, 34, 38};
      break;
    case Face::Disabled:
      look.rim = grey(96);
      look.bevelDark = grey(112);
      look.bevelLight = grey(224);
      look.faceCentre = grey(176);
      look.faceEdge = grey(148);
      look.glyph = grey(110);
      look.etched = true;
      break;
  }
  return look;
}

bool inRect(double x, double y, double left, double top, double right, double bottom) {
  return x >= left && x < right && y >= top && y < bottom;
}

// Point (x, y) on the side of the line a->b where the triangle lies.
double side(double ax, double ay, double bx, double by, double x, double y) {
  return (bx - ax) * (y - ay) - (by - ay) * (x - ax);
}

bool inGlyph(Glyph glyph, double x, double y) {
  switch (glyph) {
    case Glyph::Start: {
      // Points (10,7), (10,19), (20,13); its weight sits near the middle.
      return x >= 10 && side(10, 7, 20, 13, x, y) >= 0 && side(20, 13, 10, 19, x, y) >= 0;
    }
    case Glyph::Pause:
      return inRect(x, y, 9, 8, 12, 18) || inRect(x, y, 14, 8, 17, 18);
    case Glyph::Stop:
      return inRect(x, y, 9, 9, 17, 17);
    case Glyph::Info: {
      const double dx = x - 13, dy = y - 8;
      // The dot, the stem with its serif, and the foot.
      return dx * dx + dy * dy <= 1.9 * 1.9 || inRect(x, y, 12, 11, 14, 18) ||
             inRect(x, y, 11, 11, 12, 12.5) || inRect(x, y, 10.5, 17, 15.5, 18.5);
    }
  }
  return false;
}

Colour sample(Glyph glyph, const Look& look, double x, double y) {
  const double ex = x - kCentre, ey = y - kCentre;
  const double edge = std::sqrt(ex * ex + ey * ey);
  if (edge > kRadius) return kDialogGrey;
  if (edge > kRadius - kRimWidth) return look.rim;

  // Inside the outline everything belongs to the (possibly shifted) face.
  const double fx = x - look.shift, fy = y - look.shift;
  const double dx = fx - kCentre, dy = fy - kCentre;
  const double r = std::sqrt(dx * dx + dy * dy);
  const double bevelOuter = kRadius - kRimWidth;
  const double faceRadius = bevelOuter - kBevelWidth;
  if (r > bevelOuter) return look.rim;  // the gap a pressed face leaves behind
  if (r > faceRadius) {
    // Light from the upper left: 1 facing it, 0 facing away.
    double lit = r > 0 ? 0.5 - 0.5 * (dx + dy) / (r * std::sqrt(2.0)) : 0.5;
    if (look.sunken) lit = 1 - lit;
    return mix(look.bevelDark, look.bevelLight, lit);
  }

  // A dome: brightest a little above and left of the middle.
  const double hx = dx + 3, hy = dy + 3;
  const double dome = std::sqrt(hx * hx + hy * hy) / (faceRadius + 3);
  Colour c = mix(look.faceCentre, look.faceEdge, dome > 1 ? 1 : dome);

  if (inGlyph(glyph, fx, fy)) return look.glyph;
  if (look.etched) {
    if (inGlyph(glyph, fx - 1, fy - 1)) return grey(236);
    return c;
  }
  if (inGlyph(glyph, fx - 1, fy - 1)) c = mix(c, grey(0), 0.55);  // the glyph's shadow
  if (look.glow > 0) {
    // Eight points 1.5 pixels out, on the grid of eighths.
    static constexpr double kRing[8][2] = {{1.5, 0},          {-1.5, 0},         {0, 1.5},
                                           {0, -1.5},         {1.0625, 1.0625},  {-1.0625, 1.0625},
                                           {1.0625, -1.0625}, {-1.0625, -1.0625}};
    int near = 0;
    for (const auto& d : kRing) near += inGlyph(glyph, fx + d[0], fy + d[1]);
    c = mix(c, look.glyph, look.glow * near / 8.0);
  }
  return c;
}

std::uint8_t channel(double sum) {
  const double v = std::round(sum / (kSamples * kSamples));
  return std::uint8_t(v < 0 ? 0 : v > 255 ? 255 : v);
}

}  // namespace

RgbImage drawButton(Glyph glyph, Face face) {
  const Look look = lookOf(face);
  RgbImage image(kSize, kSize, {192, 192, 192});
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      Colour sum;
      for (int j = 0; j < kSamples; ++j) {
        for (int i = 0; i < kSamples; ++i) {
          const Colour c = sample(glyph, look, x + (i + 0.5) / kSamples, y + (j + 0.5) / kSamples);
          sum.r += c.r;
          sum.g += c.g;
          sum.b += c.b;
        }
      }
      image.at(x, y) = {channel(sum.r), channel(sum.g), channel(sum.b)};
    }
  }
  return image;
}

}  // namespace resgen

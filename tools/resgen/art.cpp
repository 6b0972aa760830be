// SPDX-License-Identifier: GPL-3.0-or-later
// The sixteen-colour pictures, drawn pixel by pixel.
//
// Letters: . white, and hidden in an icon     W white, shown in an icon
//          k black        r dark red          g dark green    o olive
//          n navy         p purple            t teal          s silver
//          d grey         R red               G green         Y yellow
//          B blue         M magenta           C cyan
// In the strips white is the colour the image list masks out, so a picture
// that needs a light part uses silver.
#include <string_view>

#include "pictures.h"

namespace resgen {
namespace {

// Turns an art letter into its palette index, or -1 for a letter outside the key, which parseArt
// takes as a failed drawing. Case matters: 'g' gives 2 and 'G' gives 10.
int paletteIndex(char letter) {
  switch (letter) {
    case '.':
    case 'W':
      // Both whites share one index, so the colour alone can't tell them apart. parseArt goes back
      // to the letter itself to set the mask.
      return kWhite;
    case 'k':
      return 0;
    case 'r':
      return 1;
    case 'g':
      return 2;
    case 'o':
      return 3;
    case 'n':
      return 4;
    case 'p':
      return 5;
    case 't':
      return 6;
    case 's':
      return 7;
    case 'd':
      return 8;
    case 'R':
      return 9;
    case 'G':
      return 10;
    case 'Y':
      return 11;
    case 'B':
      return 12;
    case 'M':
      return 13;
    case 'C':
      return 14;
    default:
      return -1;
  }
}

}  // namespace

// Reads one letter a pixel, row by row from the top, into two arrays of the same length: the
// colour index and the mask. The first row sets the width. No rows, a row of another length or an
// unknown letter gives an empty image instead of a partly filled one, so callers must check for
// that.
IndexedImage parseArt(const std::vector<std::string_view>& rows) {
  IndexedImage image;
  if (rows.empty()) return image;
  const int width = int(rows.front().size());
  const int height = int(rows.size());
  image.index.reserve(std::size_t(width) * height);
  image.opaque.reserve(std::size_t(width) * height);
  for (std::string_view row : rows) {
    // Pixels are stored with no row markers, so a row of 15 letters in a picture 16 wide would
    // pull every later pixel one place to the left.
    if (int(row.size()) != width) return {};
    for (char letter : row) {
      const int index = paletteIndex(letter);
      if (index < 0) return {};
      image.index.push_back(std::uint8_t(index));
      // The one place where '.' and 'W' part: both are stored as white, but only '.' is marked as
      // not opaque.
      image.opaque.push_back(letter != '.');
    }
  }
  image.width = width;
  image.height = height;
  return image;
}

// Sets the images side by side in the order given, so ten of 16x16 become one of 160x16. Widths
// may differ; heights must match the first image's. The first loop checks and measures, the second
// copies.
IndexedImage joinStrip(const std::vector<IndexedImage>& images) {
  IndexedImage strip;
  if (images.empty()) return strip;
  strip.height = images.front().height;
  for (const IndexedImage& image : images) {
    // An image without width is what a failed parse leaves. Skipping it would move every later
    // picture one place along, so the whole strip is given up instead.
    if (image.height != strip.height || image.width == 0) return {};
    strip.width += image.width;
  }
  // The arrays can be sized only now, when the widths have been added up; the mask takes its
  // length from the index array.
  strip.index.assign(std::size_t(strip.width) * strip.height, kWhite);
  strip.opaque.assign(strip.index.size(), false);
  int left = 0;
  for (const IndexedImage& image : images) {
    for (int y = 0; y < image.height; ++y) {
      for (int x = 0; x < image.width; ++x) {
        // A row of the strip is as long as all the images together. With a strip 160 wide, pixel
        // (3, 2) of the second 16-wide image goes to 2 * 160 + 16 + 3 = 339.
        const std::size_t to = std::size_t(y) * strip.width + left + x;
        strip.index[to] = image.at(x, y);
        strip.opaque[to] = image.opaqueAt(x, y);
      }
    }
    left += image.width;
  }
  return strip;
}

namespace {

// The drawings are filled during static initialisation, so the functions at the end of this file
// must not be called from another file's static initialiser, which may run first. Sixteen rows
// stand four to a source line, read left to right.
const std::vector<std::string_view> kNetwork = {
    "................", "..kkkk....kkkk..", "..kBCk....kBCk..", "..knBk....knBk..",
    "..kkkk....kkkk..", "...dk......dk...", "k..dk......dk..k", "kkkkkkkkkkkkkkkk",
    "kddddddkdddddddk", ".......dk.......", ".......dk.......", "......kkkk......",
    "......kBCk......", "......knBk......", "......kkkk......", "................",
};

const std::vector<std::string_view> kComputer = {
    "................", ".kkkkkkkkkkkkkk.", ".ksssssssssssdk.", ".ksCCtttttttsdk.",
    ".ksCttttttttsdk.", ".kstttttttttsdk.", ".kstttttttttsdk.", ".kstttttttttsdk.",
    ".ksssssssssssdk.", ".ksssssssssGsdk.", ".kddddddddddddk.", ".kkkkkkkkkkkkkk.",
    "......ksdk......", "...ksssssssdk...", "...kddddddddk...", "...kkkkkkkkkk...",
};

// Sixteen copies of one row: a picture with every pixel masked out, which still takes up a full
// place in the strip.
const std::vector<std::string_view> kBlank(16, "................");

const std::vector<std::string_view> kHand = {
    "................", ".......kk.......", "....kkkYYkkk....", "...kYYkYYkYYkkk.",
    "...kYYkYYkYYkYYk", "...kYYkYYkYYkYYk", "kk.kYYkYYkYYkYYk", "kYkkYYkYYkYYkYYk",
    "kYYkYYkYYkYYkYYk", ".kYYYYYYYYYYYYok", "..kYYYYYYYYYYYok", "...kYYYYYYYYYok.",
    "....kYYYYYYYok..", ".....kYYYYYok...", ".....kYYYYYok...", ".....kkkkkkkk...",
};

const std::vector<std::string_view> kPlay = {
    "................", "................", "................", "...nn...........",
    "...nCnn.........", "...nCBBnn.......", "...nCBBBBnn.....", "...nCBBBBBBnn...",
    "...nCBBBBBBBBnn.", "...nCBBBBBBnn...", "...nCBBBBnn.....", "...nCBBnn.......",
    "...nBnn.........", "...nn...........", "................", "................",
};

const std::vector<std::string_view> kSquare = {
    "................", "................", "................", "...kkkkkkkkkk...",
    "...kkkkkkkkkk...", "...kkkkkkkkkk...", "...kkkkkkkkkk...", "...kkkkkkkkkk...",
    "...kkkkkkkkkk...", "...kkkkkkkkkk...", "...kkkkkkkkkk...", "...kkkkkkkkkk...",
    "...kkkkkkkkkk...", "................", "................", "................",
};

// The drawing is its own half-turn: row 15 - r is row r read backwards, as rows 7 and 8 show. A
// change to one arrow needs the same change, turned round, in the other.
const std::vector<std::string_view> kCycle = {
    "................", "................", ".....BBBBBB.....", "...BBBBBBBBBB...",
    "...BBBB..BBBB...", "...........BBB..", "..BB.......BBB..", ".BBBB.....BBBBBB",
    "BBBBBB.....BBBB.", "..BBB.......BB..", "..BBB...........", "...BBBB..BBBB...",
    "...BBBBBBBBBB...", ".....BBBBBB.....", "................", "................",
};

const std::vector<std::string_view> kPause = {
    "................", "................", "..kkkkk..kkkkk..", "..kYYok..kYYok..",
    "..kYYok..kYYok..", "..kYYok..kYYok..", "..kYYok..kYYok..", "..kYYok..kYYok..",
    "..kYYok..kYYok..", "..kYYok..kYYok..", "..kYYok..kYYok..", "..kYYok..kYYok..",
    "..kYYok..kYYok..", "..kkkkk..kkkkk..", "................", "................",
};

const std::vector<std::string_view> kCross = {
    "................", "................", "..rrr......rrr..", "..rrrr....rrrr..",
    "...rrrr..rrrr...", "....rrrrrrrr....", ".....rrrrrr.....", "......rrrr......",
    "......rrrr......", ".....rrrrrr.....", "....rrrrrrrr....", "...rrrr..rrrr...",
    "..rrrr....rrrr..", "..rrr......rrr..", "................", "................",
};

const std::vector<std::string_view> kFloppy = {
    "................", ".kkkkkkkkkkkkk..", ".knnssssssdnnnk.", ".knnsskksdnnnnk.",
    ".knnsskksdnnnnk.", ".knnssssdnnnnnk.", ".knnnnnnnnnnnnk.", ".knnnnnnnnnnnnk.",
    ".knsssssssssnnk.", ".knsdddddddsnnk.", ".knsssssssssnnk.", ".knsdddddddsnnk.",
    ".knsssssssssnnk.", ".knsssssssssnnk.", ".kkkkkkkkkkkkkk.", "................",
};

const std::vector<std::string_view> kArrow = {
    "................", "................", "................", ".........n......",
    ".........nn.....", ".........nBn....", ".nnnnnnnnnBBn...", ".nCCCCCCCCBBBn..",
    ".nBBBBBBBBBBBBn.", ".nBBBBBBBBBBBn..", ".nnnnnnnnnBBn...", ".........nBn....",
    ".........nn.....", ".........n......", "................", "................",
};

// Thirty-two rows, two to a source line. The highlights are W because '.' would leave holes in the
// icon.
const std::vector<std::string_view> kCogs32 = {
    ".........kkkkk..................", "........kWWWWsk.................",
    ".....kk.kWsssdk.kk..............", "....kWWkkWsssdkkWWk.............",
    "...kWWsskWsssdkWWssk............", "..kWWsssWWssssWWsssdk...........",
    "..kWssssssssssssssddk...........", "...ksssssssssssssddk............",
    ".kkkkWsssddddssssdkkkk..........", "kWWWWWssddkkksssssWWWsk.........",
    "kWssssssdk...kWssssssdk.........", "kWssssssdk...kWssssssdk.........",
    "kWssssssdk...kWssssssdk.........", "ksdddssssskkkWWssdkkddk.kk......",
    ".kkkkWssssWWWWssskWWkk.kWWk.....", "...kWWsssssssssskWWYYkkWWYYk....",
    "..kWWsssssssssskWWYYYYWWYYook...", "..kWsssddssssddskYYYYYYYYYok....",
    "...kssddkWsssdkskWYYYYYYYYok....", "....kddkkWsssdkkkWYoooooYYokkk..",
    ".....kk.kWssskWWWWYokkkkYYYYWYk.", "........ksdddkWYYYYok..kWYYYYok.",
    ".........kkkkkWYYYYok..kWYYYYok.", ".............kYooYYokkkkWYooook.",
    "..............kkkYYYYWWWWYokkk..", "................kWYYYYYYYYok....",
    "................kWYYYYYYYYok....", "...............kWWYYoooYYYook...",
    "................kYYookkYYook....", ".................kook..kook.....",
    "..................kk....kk......", "................................",
};

const std::vector<std::string_view> kCogs16 = {
    ".....kk.........", "..k.kWsk.k......", ".kWkkWskksk.....", "..kWWssssk......",
    ".kkWsddsdkk.....", "kWWsdkkWsWdk....", "kWdsskkssddk....", ".kkssWWsdkkk....",
    "..ksdddddkkWkk..", ".kskksdkkWWYYYk.", "..k.kddkkWYoYok.", ".....kkkWYokYYok",
    "........kWYYYok.", "........kYooook.", ".........kkokk..", "...........k....",
};

}  // namespace

// Parsed anew at each call. The order fixes the positions in a joined strip: the network is 0 and
// the computer 1.
std::vector<IndexedImage> treeImages() { return {parseArt(kNetwork), parseArt(kComputer)}; }

// Positions count from 0, the blank, to 9, the arrow; once joined, picture n starts at column 16 *
// n, so the arrow starts at 144. Inserting a picture anywhere but at the end renumbers those after
// it.
std::vector<IndexedImage> listImages() {
  return {parseArt(kBlank),  parseArt(kHand),  parseArt(kPlay),  parseArt(kSquare),
          parseArt(kCycle),  parseArt(kPause), parseArt(kCross), parseArt(kComputer),
          parseArt(kFloppy), parseArt(kArrow)};
}

// The large size comes first. The heights, 32 and 16, differ, so joinStrip would return an empty
// image for this pair.
std::vector<IndexedImage> iconImages() { return {parseArt(kCogs32), parseArt(kCogs16)}; }

}  // namespace resgen

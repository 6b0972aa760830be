// SPDX-License-Identifier: GPL-3.0-or-later
// The committed pictures: that the generator still makes them byte for byte,
// that their formats are what the resource loader expects, and that each
// picture actually shows something.
#include <QColor>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

// Checks the pictures in res/images in three ways: against a fresh run of the generator, by
// reading header fields and palettes from the raw bytes, and by looking at pixels after Qt has
// decoded them. The name lists at the top drive the comparison and the button tests, while the
// strips and the icon have tables of their own. Each test reads its files afresh, so the tests
// share no state and can run in any order. Generator output goes into temporary folders, never
// into the source tree.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const char* const kButtonNames[] = {"START", "PAUSE", "STOP", "INFO"};
// The letter before ".bmp" is the button's state: U up, D pressed, F focused, X greyed. The test
// of the glyphs picks its expected colours by it.
const char kFaces[] = {'U', 'D', 'F', 'X'};

// Four buttons in four states make 16 names, from STARTU.bmp to INFOX.bmp.
std::vector<std::string> buttonFileNames() {
  std::vector<std::string> names;
  for (const char* button : kButtonNames)
    for (char face : kFaces) names.push_back(std::string(button) + face + ".bmp");
  return names;
}

// The full content of the folder, 19 names. A picture added to the generator has to be added here
// too, or the comparison of the two sets fails.
std::vector<std::string> allFileNames() {
  std::vector<std::string> names = buttonFileNames();
  names.insert(names.end(), {"tree.bmp", "list.bmp", "app.ico"});
  return names;
}

// The environment variable wins when it is set and not empty; otherwise the source folder compiled
// in is used.
fs::path imagesDir() {
  const char* root = std::getenv("TOLVANE_SOURCE_DIR");
  return fs::path(root && *root ? root : TOLVANE_SOURCE_ROOT) / "res" / "images";
}

// A file that is missing or cannot be opened gives an empty vector, not an error, so callers check
// the size before trusting the content.
Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Little-endian reads: the bytes 56 08 00 00 (hexadecimal) give 0x0856 = 2134. at() throws beyond
// the end, so a file cut short fails the test instead of reading foreign memory.
std::uint32_t le16(const Bytes& b, std::size_t at) { return b.at(at) | b.at(at + 1) << 8; }
std::uint32_t le32(const Bytes& b, std::size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// Runs the generator with the given arguments, without a shell; returns its
// exit status, or -1 when it did not end normally.
int runGenerator(const std::vector<std::string>& args) {
  std::vector<std::string> all{TOLVANE_RESGEN};
  all.insert(all.end(), args.begin(), args.end());
  // The pointers lead into the strings of all, so that vector must be complete before the first is
  // taken and must outlive the spawn.
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, TOLVANE_RESGEN, nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A generator killed by a signal counts as -1, which keeps a crash apart from an error it
  // reports itself.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// The one pixel format lets tests compare 4-bit and 24-bit pictures alike. A picture that cannot
// be read comes back null, with size 0 by 0.
QImage load(const std::string& name) {
  QImage image(QString::fromStdString((imagesDir() / name).string()));
  return image.convertToFormat(QImage::Format_ARGB32);
}

TEST(ResGen, RemakesTheCommittedFilesExactly) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const fs::path out = fs::path(temp.path().toStdString()) / "images";
  // The folder does not exist yet; the generator has to make it.
  ASSERT_EQ(runGenerator({out.string()}), 0);

  std::set<std::string> written;
  for (const auto& entry : fs::directory_iterator(out))
    written.insert(entry.path().filename().string());
  const std::vector<std::string> names = allFileNames();
  // Comparing sets catches a file too many as well as one missing.
  EXPECT_EQ(written, std::set<std::string>(names.begin(), names.end()));

  for (const std::string& name : names) {
    const Bytes committed = readFile(imagesDir() / name);
    ASSERT_FALSE(committed.empty()) << name << " is missing from res/images";
    // EXPECT_TRUE on the comparison, so that a difference prints the advice and not the bytes of
    // both files.
    EXPECT_TRUE(readFile(out / name) == committed)
        << name
        << " differs from what tolvane-resgen writes; run it on res/images and commit the result";
  }
}

TEST(ResGen, FailsWhenItCannotWrite) {
  QTemporaryDir temp;
  ASSERT_TRUE(temp.isValid());
  const fs::path file = fs::path(temp.path().toStdString()) / "plain-file";
  std::ofstream(file) << "x";
  // The last three obstacles do not rest on file permissions, so they hold for a run as root too.
  const std::vector<std::vector<std::string>> cases = {
      {},                                   // no folder named
      {""},                                 // an empty name
      {(file / "images").string()},         // a folder below a regular file
      {file.string()},                      // a regular file in place of the folder
      {temp.path().toStdString(), "extra"}  // more than one argument
  };
  for (const auto& args : cases) {
    const int status = runGenerator(args);
    // More than 0, not merely other than 0: the -1 for a crash or a failed start is no proper
    // refusal.
    EXPECT_GT(status, 0) << (args.empty() ? "(no arguments)" : args.front());
  }
  // The generator must not have overwritten or emptied the file that stood in its way.
  EXPECT_EQ(readFile(file), Bytes{'x'});
}

// The header fields the loaders read, for an uncompressed bottom-up BMP.
void expectBmpHeader(const Bytes& b, int width, int height, int bits, const std::string& name) {
  SCOPED_TRACE(name);
  // 54 bytes are the 14 of the file header and the 40 of the info header; the reads below stay
  // within them. If this fails, only this function ends and the caller goes on.
  ASSERT_GE(b.size(), 54u);
  // Four bytes a colour: 4 << 4 = 64 for a 4-bit picture, none for a 24-bit one.
  const std::uint32_t paletteBytes = bits <= 8 ? 4u << bits : 0;
  // Rows are padded to whole groups of 4 bytes: 26 pixels of 24 bits are 624 bits or 78 bytes,
  // stored as 80.
  const std::uint32_t rowBytes = ((std::uint32_t(width) * bits + 31) / 32) * 4;
  EXPECT_EQ(b[0], 'B');
  EXPECT_EQ(b[1], 'M');
  EXPECT_EQ(le32(b, 2), b.size());
  EXPECT_EQ(le32(b, 10), 54 + paletteBytes);  // pixels right after the palette
  EXPECT_EQ(le32(b, 14), 40u);                // the 40-byte info header
  EXPECT_EQ(le32(b, 18), std::uint32_t(width));
  EXPECT_EQ(le32(b, 22), std::uint32_t(height));  // positive: bottom-up
  EXPECT_EQ(le16(b, 26), 1u);
  EXPECT_EQ(le16(b, 28), std::uint32_t(bits));
  EXPECT_EQ(le32(b, 30), 0u);  // not compressed
  // No byte more or less: a button has 54 + 80 * 26 = 2134, tree.bmp 54 + 64 + 16 * 16 = 374.
  EXPECT_EQ(b.size(), 54 + paletteBytes + rowBytes * height);
}

// The sixteen classic colours, in the order a 4-bit picture indexes them.
constexpr std::array<QRgb, 16> kPalette = {
    0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080, 0x008080, 0xC0C0C0,
    0x808080, 0xFF0000, 0x00FF00, 0xFFFF00, 0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// An entry is stored as blue, green, red and a fourth byte that is not checked, so colour 1,
// 0x800000, reads 00 00 80. The caller gives the offset of the first entry.
void expectStandardPalette(const Bytes& b, std::size_t at, const std::string& name) {
  for (std::size_t i = 0; i < kPalette.size(); ++i) {
    const QRgb c = kPalette[i];
    EXPECT_EQ(b.at(at + 4 * i), qBlue(c)) << name << " colour " << i;
    EXPECT_EQ(b.at(at + 4 * i + 1), qGreen(c)) << name << " colour " << i;
    EXPECT_EQ(b.at(at + 4 * i + 2), qRed(c)) << name << " colour " << i;
  }
}

TEST(ButtonPictures, AreRoundOnTheDialogGrey) {
  const QRgb dialogGrey = qRgb(192, 192, 192);
  for (const std::string& name : buttonFileNames()) {
    SCOPED_TRACE(name);
    expectBmpHeader(readFile(imagesDir() / name), 26, 26, 24, name);
    const QImage image = load(name);
    ASSERT_EQ(image.size(), QSize(26, 26));
    // Counts dialog grey within the circle. A few such pixels are allowed, since rim or glyph may
    // use that shade.
    int greyInside = 0;
    for (int y = 0; y < 26; ++y) {
      for (int x = 0; x < 26; ++x) {
        // The pixel's nearest point to the centre (13, 13).
        const double nx = std::max(0.0, std::max(x - 13.0, 13.0 - (x + 1)));
        const double ny = std::max(0.0, std::max(y - 13.0, 13.0 - (y + 1)));
        // A pixel counts as outside only if no part of it lies within 12.5 of the centre. Pixel
        // (0, 0) has 12 and 12, and 288 is above 156.25, so it must be grey; (0, 13) has 12 and 0,
        // and 144 leaves it free.
        const bool outside = nx * nx + ny * ny >= 12.5 * 12.5;
        // The mask drops the alpha byte, which is 255 in a loaded picture and absent from the
        // masked grey.
        const QRgb pixel = image.pixel(x, y) & 0xFFFFFF;
        if (outside)
          EXPECT_EQ(pixel, dialogGrey & 0xFFFFFF) << "at " << x << "," << y;
        else if (pixel == (dialogGrey & 0xFFFFFF))
          ++greyInside;
      }
    }
    // The face is drawn, not left as the dialog colour.
    EXPECT_LT(greyInside, 10);
  }
}

// A point inside each glyph, in the up and in the pressed (shifted) picture.
struct GlyphPoint {
  const char* button;
  int x, y;
};

TEST(ButtonPictures, ShowTheirGlyphInEachState) {
  const GlyphPoint glyphs[] = {
      {"START", 13, 13}, {"PAUSE", 10, 13}, {"STOP", 13, 13}, {"INFO", 13, 14}};
  for (const GlyphPoint& g : glyphs) {
    std::vector<QImage> faces;
    for (char face : kFaces) {
      const std::string name = std::string(g.button) + face + ".bmp";
      SCOPED_TRACE(name);
      const QImage image = load(name);
      // Has to come before the samples below, as a null picture has no pixels to read.
      ASSERT_FALSE(image.isNull());
      const QColor glyph = image.pixelColor(g.x, g.y);
      const QColor ground = image.pixelColor(5, 13);  // the face left of every glyph
      if (face == 'X') {
        // Greyed: a grey glyph, darker than a face that is lighter than the others'.
        EXPECT_EQ(glyph.red(), glyph.green());
        EXPECT_EQ(glyph.green(), glyph.blue());
        EXPECT_LT(glyph.value(), ground.value());
        EXPECT_GT(ground.value(), 120);
      } else {
        // Clearly green, not a grey that leans to it: green leads both other channels by more than
        // 80.
        EXPECT_GT(glyph.green(), glyph.red() + 80);
        EXPECT_GT(glyph.green(), glyph.blue() + 80);
        if (face == 'U')
          EXPECT_LT(glyph.green(), 180) << "up shows a dark green";
        else
          EXPECT_GT(glyph.green(), 230) << "pressed and focused show a bright green";
        EXPECT_LT(ground.value(), 110) << "a dark button face";
      }
      // faces keeps the order of kFaces, which the messages below use to name a pair. That holds
      // because a picture that fails to load ends the test and is not skipped.
      faces.push_back(image);
    }
    // Four different pictures: each state must look different.
    for (std::size_t i = 0; i < faces.size(); ++i)
      for (std::size_t j = i + 1; j < faces.size(); ++j)
        EXPECT_NE(faces[i], faces[j])
            << g.button << kFaces[i] << " equals " << g.button << kFaces[j];
  }
  // And the four glyphs differ from each other.
  for (std::size_t i = 0; i < std::size(kButtonNames); ++i)
    for (std::size_t j = i + 1; j < std::size(kButtonNames); ++j)
      EXPECT_NE(load(std::string(kButtonNames[i]) + "U.bmp"),
                load(std::string(kButtonNames[j]) + "U.bmp"));
}

TEST(ImageStrips, AreSixteenColourStripsOfSixteenPixelImages) {
  // The count of images gives the width: 2 make 32 pixels, 10 make 160.
  const struct {
    const char* name;
    int images;
  } strips[] = {{"tree.bmp", 2}, {"list.bmp", 10}};
  for (const auto& strip : strips) {
    SCOPED_TRACE(strip.name);
    const Bytes bytes = readFile(imagesDir() / strip.name);
    expectBmpHeader(bytes, 16 * strip.images, 16, 4, strip.name);
    // 54 is where the palette starts, right after the two headers.
    expectStandardPalette(bytes, 54, strip.name);
    const QImage image = load(strip.name);
    ASSERT_EQ(image.size(), QSize(16 * strip.images, 16));
    // Every picture stands on the white that the image list masks out.
    for (int i = 0; i < strip.images; ++i)
      EXPECT_EQ(image.pixel(16 * i, 0), qRgb(255, 255, 255)) << "image " << i;
  }
  // Image 0 of this strip is blank on purpose of the check below, which is why the table of the
  // next test starts list.bmp at image 1.
  const QImage list = load("list.bmp");
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x)
      ASSERT_EQ(list.pixel(x, y), qRgb(255, 255, 255)) << "blank image at " << x << "," << y;
}

// Counts exact matches in one 16 by 16 image of the strip; index 3 covers the columns 48 to 63.
// The index must lie within the strip, and alpha is ignored.
int countColour(const QImage& image, int index, QRgb colour) {
  int count = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 16 * index; x < 16 * index + 16; ++x)
      count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  return count;
}

TEST(ImageStrips, EachImageShowsItsPicture) {
  const QRgb black = qRgb(0, 0, 0), blue = qRgb(0, 0, 255), navy = qRgb(0, 0, 128),
             yellow = qRgb(255, 255, 0), darkRed = qRgb(128, 0, 0), teal = qRgb(0, 128, 128),
             white = qRgb(255, 255, 255);
  const struct {
    const char* strip;
    int index;
    QRgb colour;
    // Lower bounds out of the 256 pixels of an image, so a picture can be retouched a little
    // without breaking the test.
    int atLeast;
    const char* what;
  } cases[] = {
      {"tree.bmp", 0, black, 20, "network cables"},
      {"tree.bmp", 0, blue, 3, "network plugs"},
      {"tree.bmp", 1, teal, 30, "computer screen"},
      {"list.bmp", 1, yellow, 60, "hand"},
      {"list.bmp", 2, blue, 30, "blue play triangle"},
      {"list.bmp", 3, black, 64, "black square"},
      {"list.bmp", 4, blue, 40, "blue circular arrows"},
      {"list.bmp", 5, yellow, 16, "yellow pause bars"},
      {"list.bmp", 6, darkRed, 40, "dark red cross"},
      {"list.bmp", 7, teal, 30, "computer screen"},
      {"list.bmp", 8, navy, 30, "floppy disk"},
      {"list.bmp", 9, blue, 30, "blue arrow"},
  };
  for (const auto& c : cases) {
    const QImage image = load(c.strip);
    ASSERT_FALSE(image.isNull()) << c.strip;
    EXPECT_GE(countColour(image, c.index, c.colour), c.atLeast)
        << c.strip << " image " << c.index << ": " << c.what;
    // A picture, not a filled tile: some of it is transparent white.
    EXPECT_GE(countColour(image, c.index, white), 40) << c.strip << " image " << c.index;
  }
}

TEST(AppIcon, HoldsSixteenColourImagesOfBothSizes) {
  const Bytes b = readFile(imagesDir() / "app.ico");
  // A 6-byte header and two 16-byte entries, 38 bytes; the plain indexing below relies on it.
  ASSERT_GE(b.size(), 6u + 2 * 16);
  EXPECT_EQ(le16(b, 0), 0u);
  EXPECT_EQ(le16(b, 2), 1u);  // an icon
  ASSERT_EQ(le16(b, 4), 2u);
  // The order counts: the tests below also take image 0 as the 32 pixel one and image 1 as the 16
  // pixel one.
  const int sizes[] = {32, 16};
  // The images must follow the directory without gaps: the first at 38, the second at 38 + 744 =
  // 782, the end at 782 + 296 = 1078.
  std::uint32_t expectedOffset = 6 + 2 * 16;
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(sizes[i]);
    const std::size_t e = 6 + 16 * std::size_t(i);
    const std::uint32_t n = std::uint32_t(sizes[i]);
    EXPECT_EQ(b[e], n);
    EXPECT_EQ(b[e + 1], n);
    EXPECT_EQ(b[e + 2], 16u);  // colours
    EXPECT_EQ(le16(b, e + 6), 4u);
    const std::uint32_t bytes = le32(b, e + 8), at = le32(b, e + 12);
    EXPECT_EQ(at, expectedOffset);
    expectedOffset += bytes;
    // Widened before adding, so that a wild offset cannot wrap round in 32 bits and pass.
    ASSERT_LE(std::size_t(at) + bytes, b.size());
    // The image: info header with the doubled height, palette, colours, mask.
    const std::uint32_t colourRows = n / 2 * n, maskRows = ((n + 31) / 32) * 4 * n;
    // For 32 pixels 40 + 64 + 512 + 128 = 744, for 16 pixels 40 + 64 + 128 + 64 = 296. The mask
    // has one bit a pixel in rows padded to 4 bytes, so the small image's rows take 4 bytes where
    // 2 would hold the bits.
    EXPECT_EQ(bytes, 40 + 64 + colourRows + maskRows);
    EXPECT_EQ(le32(b, at), 40u);
    EXPECT_EQ(le32(b, at + 4), n);
    EXPECT_EQ(le32(b, at + 8), 2 * n);
    EXPECT_EQ(le16(b, at + 14), 4u);
    EXPECT_EQ(le32(b, at + 16), 0u);
    expectStandardPalette(b, at + 40, "app.ico");
  }
  EXPECT_EQ(expectedOffset, b.size());
}

TEST(AppIcon, ShowsAGreyAndAYellowCogOnATransparentGround) {
  QImageReader reader(QString::fromStdString((imagesDir() / "app.ico").string()));
  // Qt reads icons through a plugin that may not be installed; that is no fault of the picture, so
  // the test is skipped.
  if (!reader.canRead())
    GTEST_SKIP() << "Qt's icon reader is not available: " << reader.errorString().toStdString();
  ASSERT_EQ(reader.imageCount(), 2);
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    const int n = i == 0 ? 32 : 16;
    SCOPED_TRACE(n);
    ASSERT_EQ(image.size(), QSize(n, n));
    int clear = 0, grey = 0, yellow = 0;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        const QRgb p = image.pixel(x, y);
        // Each cog in its colour and its shade.
        const QRgb c = p & 0xFFFFFF;
        // Transparency is asked first, because a transparent pixel still carries a colour that
        // could be counted for a cog.
        if (qAlpha(p) == 0)
          ++clear;
        else if (c == 0xC0C0C0 || c == 0x808080)
          ++grey;
        else if (c == 0xFFFF00 || c == 0x808000)
          ++yellow;
      }
    }
    // Just the bottom left and top right corners have to be clear; nothing is asked of the other
    // two.
    for (QPoint corner : {QPoint(0, n - 1), QPoint(n - 1, 0)})
      EXPECT_EQ(qAlpha(image.pixel(corner)), 0);
    // The bounds grow with the area: more than 204 clear and 64 of each cog's colour at 32 pixels,
    // more than 51 and 16 at 16 pixels.
    EXPECT_GT(clear, n * n / 5) << "transparent around the cogs";
    EXPECT_GT(grey, n * n / 16) << "the grey cog";
    EXPECT_GT(yellow, n * n / 16) << "the yellow cog";
  }
}

// The icon theme's pictures are the program's icon, enlarged by whole steps
// and centred: every pixel of a theme icon is the pixel of the 32 or 16 pixel
// image it comes from, with its transparency.
TEST(ThemeIcons, AreTheAppIconAtEverySizeOfTheTheme) {
  QImageReader reader(QString::fromStdString((imagesDir() / "app.ico").string()));
  if (!reader.canRead())
    GTEST_SKIP() << "Qt's icon reader is not available: " << reader.errorString().toStdString();
  std::vector<QImage> art;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    art.push_back(reader.read().convertToFormat(QImage::Format_ARGB32));
  }
  QTemporaryDir out;
  ASSERT_TRUE(out.isValid());
  ASSERT_EQ(runGenerator({"--icons", out.path().toStdString()}), 0);

  struct Case {
    int size;
    int source;  // 0: the 32 pixel image, 1: the 16 pixel one
    int factor;
  };
  // 48 comes from the small image because 32 does not go into it in whole steps. 22 and 24 keep
  // the small image at its own size inside a margin.
  const Case cases[] = {{16, 1, 1}, {22, 1, 1}, {24, 1, 1},  {32, 0, 1},
                        {48, 1, 3}, {64, 0, 2}, {128, 0, 4}, {256, 0, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    // arg replaces both places marked %1, giving "/22x22/apps/tolvane.png".
    const QString path = out.path() + QString("/%1x%1/apps/tolvane.png").arg(c.size);
    QImageReader png(path);
    // Fails for a missing file too, since its format is empty.
    ASSERT_EQ(png.format(), "png");
    const QImage image = png.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(c.size, c.size));
    const QImage& from = art[std::size_t(c.source)];
    // The clear border on each side: (22 - 16) / 2 = 3 for size 22, 0 where the enlarged image
    // fills the icon.
    const int margin = (c.size - from.width() * c.factor) / 2;
    // Counted and reported once a size; a check for each pixel could print 65536 failures at size
    // 256.
    int wrong = 0;
    for (int y = 0; y < c.size; ++y) {
      for (int x = 0; x < c.size; ++x) {
        const int sx = (x - margin) / c.factor, sy = (y - margin) / c.factor;
        // x and y are compared with the margin themselves, because division rounds towards zero
        // and could turn a place just before the image into column 0.
        const bool inside = x >= margin && y >= margin && sx < from.width() && sy < from.height();
        // Outside the image the icon must be fully transparent, which 0 stands for; inside must be
        // known first, as pixel() needs a valid place.
        const QRgb want = inside ? from.pixel(sx, sy) : 0;
        const QRgb got = image.pixel(x, y);
        // A transparent pixel's colour does not count.
        const bool same = qAlpha(want) == 0 ? qAlpha(got) == 0 : got == want;
        if (!same) ++wrong;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

}  // namespace

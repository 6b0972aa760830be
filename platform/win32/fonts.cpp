// SPDX-License-Identifier: GPL-3.0-or-later
// Fonts: the dialog font, font descriptions turned into the toolkit's fonts,
// texts fitted into the room the named face gives them, and the font a window
// draws with.

#include <QApplication>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <string>
#include <vector>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// The classic dialog face that the dialog templates name, free in the Debian
// package fonts-wine. It holds bitmap strikes only (13, 16 and 20 pixels).
constexpr char kDialogFamily[] = "MS Sans Serif";
// Its scalable companion in the same package, for a scaled display.
constexpr char kScalableFamily[] = "Tahoma";

// The faces the dialogs are drawn with. The named face is the one templates
// ask for; the drawing face is the one that draws it: the named face itself,
// its scalable companion where its bitmaps cannot scale, or the desktop's
// sans face without the package. While a face of the package draws, texts
// and dialog units are measured in the named face.
struct DialogFaces {
  QString drawing = kDialogFamily;
  bool namedMeasures = false;
};
DialogFaces g_faces;

// A fontconfig of our own that knows, besides the fonts of the desktop, those
// fonts-wine keeps in its data folder ("wine/fonts", which fontconfig does not
// search), the dialog face's bitmap strikes included (the desktop's rules
// leave bitmap fonts out). The toolkit's own fontconfig stays as it is.
FcConfig* ConfigWithPackageFonts() {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (config == nullptr) return nullptr;
  static const char kAcceptDialogFace[] =
      "<?xml version=\"1.0\"?><fontconfig><selectfont><acceptfont><pattern>"
      "<patelt name=\"family\"><string>MS Sans Serif</string></patelt>"
      "</pattern></acceptfont></selectfont></fontconfig>";
  FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kAcceptDialogFace),
                                 FcFalse);
  // The data folders are the XDG ones (XDG_DATA_HOME, then XDG_DATA_DIRS).
  for (const QString& folder : QStandardPaths::locateAll(
           QStandardPaths::GenericDataLocation, "wine/fonts", QStandardPaths::LocateDirectory)) {
    FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(folder.toUtf8().constData()));
  }
  return config;
}

// The TrueType files that fontconfig knows under exactly this family name: a
// file each for its regular and its bold face. (The family also comes as
// bitmap files of one code page each, which are left out.)
std::vector<std::string> FontFilesOf(FcConfig* config, const char* family, bool scalable) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcPatternAddString(pattern, FC_FONTFORMAT, reinterpret_cast<const FcChar8*>("TrueType"));
  if (scalable) FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  std::vector<std::string> files;
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* path = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) == FcResultMatch)
      files.emplace_back(reinterpret_cast<const char*>(path));
  }
  std::sort(files.begin(), files.end());
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return files;
}

// Gives the toolkit the family's files; true when it took one.
bool LoadFamily(FcConfig* config, const char* family, bool scalable) {
  bool loaded = false;
  for (const std::string& file : FontFilesOf(config, family, scalable)) {
    if (QFontDatabase::addApplicationFont(QString::fromStdString(file)) >= 0) loaded = true;
  }
  return loaded;
}

QFont FontOfFamily(const LOGFONT& description, const QString& family) {
  QFont font;
  font.setFamily(family);
  font.setStyleHint(QFont::SansSerif);
  // Names are shown letter by letter: no ligature or other substitution of
  // the font may join them ("UTMP" must not become "U" and a trademark sign).
  font.setStyleStrategy(QFont::PreferNoShaping);
  // A negative height is the characters' height in pixels at 96 dots per
  // inch; the dialog fonts are given in points and come here that way.
  if (description.lfHeight < 0) {
    font.setPointSizeF(-description.lfHeight * 72.0 / 96.0);
  } else if (description.lfHeight > 0) {
    font.setPixelSize(description.lfHeight);
  } else {
    font.setPointSize(8);
  }
  font.setWeight(description.lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
  font.setItalic(description.lfItalic != 0);
  font.setUnderline(description.lfUnderline != 0);
  font.setStrikeOut(description.lfStrikeOut != 0);
  return font;
}

QString FaceOf(const LOGFONT& description) {
  return QString::fromUtf8(description.lfFaceName,
                           static_cast<int>(strnlen(description.lfFaceName, LF_FACESIZE)));
}

bool NamesDialogFace(const QString& face) {
  return face.isEmpty() || face == "MS Shell Dlg" || face == kDialogFamily;
}

}  // namespace

QFont FontFromLogFont(const LOGFONT& description) {
  QString face = FaceOf(description);
  return FontOfFamily(description, NamesDialogFace(face) ? g_faces.drawing : face);
}

QFont MeasureFontFromLogFont(const LOGFONT& description) {
  QString face = FaceOf(description);
  if (!NamesDialogFace(face)) return FontOfFamily(description, face);
  return FontOfFamily(description, g_faces.namedMeasures ? kDialogFamily : g_faces.drawing);
}

void LoadPlatformFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  // Scaled, the bitmap strikes would keep their size while everything around
  // them grows (and the letters would stand apart): a scalable face draws.
  // The named face is loaded all the same, to measure in.
  bool scaled = qApp != nullptr && qApp->devicePixelRatio() != 1.0;
  bool namedLoaded = false;
  if (FcConfig* config = ConfigWithPackageFonts()) {
    namedLoaded = LoadFamily(config, kDialogFamily, false);
    bool drawn = namedLoaded && (!scaled || LoadFamily(config, kScalableFamily, true));
    FcConfigDestroy(config);
    if (drawn) {
      g_faces.drawing = scaled ? kScalableFamily : kDialogFamily;
      g_faces.namedMeasures = true;
      return;
    }
  }
  // Without it the desktop's own sans font stands in; the dialogs are laid
  // out with its measures, so nothing is cut.
  g_faces.drawing = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  std::fprintf(
      stderr,
      "tolvane: the dialog font \"%s\" (Debian package fonts-wine) is missing; using \"%s\"\n",
      namedLoaded ? kScalableFamily : kDialogFamily, g_faces.drawing.toUtf8().constData());
}

QFont FittedFont(HFONT font, const QString& text) {
  if (font == nullptr) return QFont();
  if (text.isEmpty() || font->measure.family() == font->font.family()) return font->font;
  QFontMetricsF named(font->measure);
  QFontMetricsF drawing(font->font);
  // The line that needs it most sets how much closer the letters stand.
  qreal closer = 0;
  for (const QString& line : text.split('\n')) {
    if (line.isEmpty()) continue;
    qreal over = drawing.horizontalAdvance(line) - named.horizontalAdvance(line);
    if (over > 0) closer = std::max(closer, over / static_cast<qreal>(line.size()));
  }
  if (closer == 0) return font->font;
  // At most a sixteenth of the line's height, 0.8 pixels at 8 points (none
  // of the demo network's texts needs more than 0.48): closer, letters would
  // touch, and what is left over is cut or wrapped as it comes.
  closer = std::min(closer, named.height() / 16);
  // The toolkit keeps letter spacing in 64ths of a pixel; rounded up, the
  // text is never wider than the named face draws it.
  QFont fitted = font->font;
  fitted.setLetterSpacing(QFont::AbsoluteSpacing, -std::ceil(closer * 64) / 64);
  return fitted;
}

HFONT WindowFontHandle(const WindowRecord& record) {
  return record.font != nullptr ? record.font : StockFont(SYSTEM_FONT);
}

QFont WindowFont(const WindowRecord& record) { return WindowFontHandle(record)->font; }

QFont FittedWindowFont(const WindowRecord& record, const QString& text) {
  return FittedFont(WindowFontHandle(record), text);
}

void ForgetFont(HFONT font) {
  for (auto& [id, record] : AllWindows()) {
    if (record->font == font) record->font = nullptr;
    if (record->dialog != nullptr && record->dialog->font == font) record->dialog->font = nullptr;
  }
}

}  // namespace tolvane::win32

HFONT CreateFontIndirect(const LOGFONT* description) {
  if (description == nullptr) return nullptr;
  auto* font = new HFONT__;
  font->description = *description;
  font->font = tolvane::win32::FontFromLogFont(*description);
  font->measure = tolvane::win32::MeasureFontFromLogFont(*description);
  tolvane::win32::AddObject(font, tolvane::win32::GdiKind::Font);
  return font;
}

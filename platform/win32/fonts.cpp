// Fonts: the dialog font, font descriptions turned into the toolkit's fonts,
// and the font a window draws with.

#include <QApplication>
#include <QFontDatabase>
#include <QStandardPaths>
#include <cstdio>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <string>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

// The classic dialog face, free in the Debian package fonts-wine. It holds
// bitmap strikes only (13, 16 and 20 pixels).
constexpr char kDialogFamily[] = "MS Sans Serif";
// Its scalable companion in the same package, for a scaled display.
constexpr char kScalableFamily[] = "Tahoma";

QString g_dialogFamily = kDialogFamily;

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

// The file of the font that fontconfig knows under exactly this family name,
// or empty. Of several (the family also comes as bitmap files of one code
// page each), the one with the most characters.
std::string FontFileOf(FcConfig* config, const char* family, bool scalable) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  if (scalable) FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FILE, FC_CHARSET, nullptr);
  FcFontSet* fonts = FcFontList(config, pattern, objects);
  std::string file;
  FcChar32 most = 0;
  for (int i = 0; fonts != nullptr && i < fonts->nfont; ++i) {
    FcChar8* path = nullptr;
    FcCharSet* characters = nullptr;
    if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &path) != FcResultMatch ||
        FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &characters) != FcResultMatch) {
      continue;
    }
    FcChar32 count = FcCharSetCount(characters);
    if (count > most) {
      most = count;
      file = reinterpret_cast<const char*>(path);
    }
  }
  if (fonts != nullptr) FcFontSetDestroy(fonts);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace

QFont FontFromLogFont(const LOGFONT& description) {
  QFont font;
  QString face = QString::fromUtf8(description.lfFaceName,
                                   static_cast<int>(strnlen(description.lfFaceName, LF_FACESIZE)));
  if (face.isEmpty() || face == "MS Shell Dlg") face = g_dialogFamily;
  font.setFamily(face);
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

void LoadPlatformFonts() {
  static bool done = false;
  if (done) return;
  done = true;
  // Scaled, the bitmap strikes would keep their size while everything around
  // them grows (and the letters would stand apart): a scalable face is used.
  bool scaled = qApp != nullptr && qApp->devicePixelRatio() != 1.0;
  const char* family = scaled ? kScalableFamily : kDialogFamily;
  if (FcConfig* config = ConfigWithPackageFonts()) {
    std::string file = FontFileOf(config, family, scaled);
    FcConfigDestroy(config);
    if (!file.empty() && QFontDatabase::addApplicationFont(QString::fromStdString(file)) >= 0) {
      g_dialogFamily = family;
      return;
    }
  }
  // Without it the desktop's own sans font stands in; the dialogs are laid
  // out with its measures, so nothing is cut.
  g_dialogFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
  std::fprintf(
      stderr,
      "tolvane: the dialog font \"%s\" (Debian package fonts-wine) is missing; using \"%s\"\n",
      family, g_dialogFamily.toUtf8().constData());
}

QFont WindowFont(const WindowRecord& record) {
  if (record.font != nullptr) return record.font->font;
  return StockFont(SYSTEM_FONT)->font;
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
  tolvane::win32::AddObject(font, tolvane::win32::GdiKind::Font);
  return font;
}

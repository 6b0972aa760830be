// Fonts: the dialog font, font descriptions turned into the toolkit's fonts,
// and the font a window draws with.

#include <QFile>
#include <QFontDatabase>
#include <cstring>

#include "platform/win32/window_internal.h"

namespace tolvane::win32 {
namespace {

QString g_dialogFamily = "MS Sans Serif";

}  // namespace

QFont FontFromLogFont(const LOGFONT& description) {
  QFont font;
  QString face = QString::fromUtf8(description.lfFaceName,
                                   static_cast<int>(strnlen(description.lfFaceName, LF_FACESIZE)));
  if (face.isEmpty() || face == "MS Shell Dlg") face = g_dialogFamily;
  font.setFamily(face);
  font.setStyleHint(QFont::SansSerif);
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
  const char* candidates[] = {"/usr/share/wine/fonts/ms_sans_serif.ttf",
                              "/usr/share/fonts/truetype/wine/ms_sans_serif.ttf"};
  for (const char* path : candidates) {
    if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) return;
  }
  // Without it a plain sans font stands in for the dialog font.
  g_dialogFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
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

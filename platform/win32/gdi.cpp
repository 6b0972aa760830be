// Fonts, brushes, display contexts, bitmaps, icons and cursors over Qt's
// painting, and the small user calls that go with them (beeps, message boxes,
// resources, modules, help).

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "platform/backend/backend.h"
#include "platform/win32/kernel.h"
#include "platform/win32/observer.h"
#include "platform/win32/window_internal.h"

namespace tolvane::win32 {

// Keeps the drawing objects, contexts, cursors and resources that the program holds by handle, and
// answers the small user calls around them. Fonts, brushes and bitmaps are entered in one table by
// address, which tells an untyped handle's kind before it is cast. Shared objects are made on
// first request, kept in a stock and freed together. Message boxes and beeps go to an observer
// when one is set, and to the toolkit otherwise.
HWND CursorTarget();
void ApplyCursorTo(HWND window, HCURSOR cursor);

namespace {

enum class GdiKind { Font, Brush, Bitmap };
// Maps an object's address to its kind. An address that is not in it is refused before anything is
// read through it, which also catches a handle that was already deleted. Icons and cursors are not
// entered.
std::unordered_map<const void*, GdiKind>& Objects() {
  static std::unordered_map<const void*, GdiKind> objects;
  return objects;
}

// The objects the window system makes once and hands out to everyone. They
// are freed when the window system stops, while the toolkit still runs, and
// whatever was asked for after that at exit.
struct StockObjects {
  // Fonts and brushes are kept by the number they were asked for, cursors by toolkit shape and
  // icons by the key from ResourceKey.
  std::map<int, HFONT> fonts;
  std::map<int, HBRUSH> brushes;
  std::map<int, HICON> cursors;
  std::map<std::string, HICON> icons;

  void Free() {
    for (auto& [which, font] : fonts) {
      Objects().erase(font);
      delete font;
    }
    for (auto& [which, brush] : brushes) {
      Objects().erase(brush);
      delete brush;
    }
    // Cursors and icons have no entry in the object table, so there is nothing to erase for them.
    for (auto& [shape, cursor] : cursors) delete cursor;
    for (auto& [name, icon] : icons) delete icon;
    // Emptied so that the destructor does not free the same objects again, and so that a later
    // request makes new ones.
    fonts.clear();
    brushes.clear();
    cursors.clear();
    icons.clear();
  }
  ~StockObjects() { Free(); }
};

// The stock's destructor erases entries from the object table, and function statics are destroyed
// in the reverse order of their making.
StockObjects& Stock() {
  // The object table is made first so that it outlasts the stock at exit.
  Objects();
  static StockObjects stock;
  return stock;
}

// The current colours, changeable through SetSysColors for as long as the program runs.
std::map<int, COLORREF>& SystemColors() {
  static std::map<int, COLORREF> colors = {
      {COLOR_WINDOW, RGB(255, 255, 255)},       {COLOR_WINDOWTEXT, RGB(0, 0, 0)},
      {COLOR_HIGHLIGHT, RGB(0, 0, 128)},        {COLOR_HIGHLIGHTTEXT, RGB(255, 255, 255)},
      {COLOR_BTNFACE, RGB(192, 192, 192)},      {COLOR_BTNSHADOW, RGB(128, 128, 128)},
      {COLOR_GRAYTEXT, RGB(128, 128, 128)},     {COLOR_BTNTEXT, RGB(0, 0, 0)},
      {COLOR_BTNHIGHLIGHT, RGB(255, 255, 255)},
  };
  return colors;
}

// The family used where a description names no face or the shell's dialog face. It is read when a
// font is made, so LoadPlatformFonts has to run before the fonts that should follow it.
QString g_dialogFamily = "MS Sans Serif";

}  // namespace

QFont FontFromLogFont(const LOGFONT& description) {
  QFont font;
  // The length is bounded because a name may fill the whole field without a closing zero.
  QString face = QString::fromUtf8(description.lfFaceName,
                                   static_cast<int>(strnlen(description.lfFaceName, LF_FACESIZE)));
  if (face.isEmpty() || face == "MS Shell Dlg") face = g_dialogFamily;
  font.setFamily(face);
  font.setStyleHint(QFont::SansSerif);
  // A negative height is the characters' height in pixels at 96 dots per
  // inch; the dialog fonts are given in points and come here that way.
  if (description.lfHeight < 0) {
    // A height of -11 becomes 11 * 72 / 96 = 8.25 points.
    font.setPointSizeF(-description.lfHeight * 72.0 / 96.0);
  } else if (description.lfHeight > 0) {
    font.setPixelSize(description.lfHeight);
  } else {
    // No height given means the dialogs' usual 8 points.
    font.setPointSize(8);
  }
  // Weights fall into two classes: anything below FW_BOLD is drawn normal.
  font.setWeight(description.lfWeight >= FW_BOLD ? QFont::Bold : QFont::Normal);
  font.setItalic(description.lfItalic != 0);
  font.setUnderline(description.lfUnderline != 0);
  font.setStrikeOut(description.lfStrikeOut != 0);
  return font;
}

// Gives the same handle for the same number until the stock is freed. The number serves as a key
// and does not change the look of the font.
HFONT StockFont(int which) {
  auto& fonts = Stock().fonts;
  auto it = fonts.find(which);
  if (it != fonts.end()) return it->second;
  LOGFONT lf{};
  // Comes to -11: 8 * 96 / 72 is 10.67, which MulDiv rounds to 11.
  lf.lfHeight = -MulDiv(8, 96, 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  // The last byte stays zero from the initialisation above, so the name is always terminated.
  std::strncpy(lf.lfFaceName, "MS Sans Serif", LF_FACESIZE - 1);
  HFONT font = CreateFontIndirect(&lf);
  // Makes DeleteObject answer TRUE and leave the shared font alone.
  font->stock = true;
  fonts[which] = font;
  return font;
}

// The colour and the null flag count only when the key is first asked for; after that the brush
// already made is returned.
HBRUSH StockBrush(int key, COLORREF color, bool null) {
  auto& brushes = Stock().brushes;
  auto it = brushes.find(key);
  if (it != brushes.end()) return it->second;
  HBRUSH brush = CreateSolidBrush(color);
  brush->stock = true;
  brush->null = null;
  brushes[key] = brush;
  return brush;
}

// Handles given out earlier must not be used after this.
void FreeStockObjects() { Stock().Free(); }

void LoadPlatformFonts() {
  static bool done = false;
  if (done) return;
  // Set before the work, so the choice is made once, whatever comes of it.
  done = true;
  const char* candidates[] = {"/usr/share/wine/fonts/ms_sans_serif.ttf",
                              "/usr/share/fonts/truetype/wine/ms_sans_serif.ttf"};
  for (const char* path : candidates) {
    // The first file the toolkit accepts ends the search and leaves the family name as it is.
    if (QFile::exists(path) && QFontDatabase::addApplicationFont(path) >= 0) return;
  }
  // Without it a plain sans font stands in for the dialog font.
  g_dialogFamily = QFontDatabase::systemFont(QFontDatabase::GeneralFont).family();
}

}  // namespace tolvane::win32

using tolvane::win32::Find;
using tolvane::win32::WindowRecord;

DWORD GetSysColor(int index) {
  auto& colors = tolvane::win32::SystemColors();
  auto it = colors.find(index);
  // An index without an entry is answered with black.
  return it != colors.end() ? it->second : RGB(0, 0, 0);
}

BOOL SetSysColors(int count, const int* elements, const COLORREF* colors) {
  if (count < 0 || (count > 0 && (elements == nullptr || colors == nullptr))) return FALSE;
  // Changes the table alone: brushes already made keep their colour, and no window is told. An
  // index not yet in the table is added.
  for (int i = 0; i < count; ++i) tolvane::win32::SystemColors()[elements[i]] = colors[i];
  return TRUE;
}

HFONT CreateFontIndirect(const LOGFONT* description) {
  if (description == nullptr) return nullptr;
  auto* font = new HFONT__;
  // Kept as given, because GetObject hands the description back and the toolkit's font does not
  // hold all of it.
  font->description = *description;
  font->font = tolvane::win32::FontFromLogFont(*description);
  tolvane::win32::Objects()[font] = tolvane::win32::GdiKind::Font;
  return font;
}

HBRUSH CreateSolidBrush(COLORREF color) {
  auto* brush = new HBRUSH__;
  // Keeps the three colour bytes and drops the top one: 0x02FF0000 is stored as 0x00FF0000.
  brush->color = color & 0x00FFFFFF;
  tolvane::win32::Objects()[brush] = tolvane::win32::GdiKind::Brush;
  return brush;
}

BOOL DeleteObject(HGDIOBJ object) {
  using tolvane::win32::GdiKind;
  auto& objects = tolvane::win32::Objects();
  auto it = objects.find(object);
  if (it == objects.end()) return FALSE;
  switch (it->second) {
    case GdiKind::Font: {
      auto* font = static_cast<HFONT>(object);
      // Returns before the erase below, so a stock object stays in the table and remains usable.
      if (font->stock) return TRUE;
      // Windows and dialogs that use the font must let go of it before it is freed.
      tolvane::win32::ForgetFont(font);
      delete font;
      break;
    }
    case GdiKind::Brush: {
      auto* brush = static_cast<HBRUSH>(object);
      if (brush->stock) return TRUE;
      delete brush;
      break;
    }
    case GdiKind::Bitmap: {
      // A bitmap a context still shows cannot go: the context would draw
      // freed pixels.
      auto* bitmap = static_cast<HBITMAP>(object);
      if (bitmap->selections > 0) return FALSE;
      delete bitmap;
      break;
    }
  }
  // An entry left behind would let a second call free the same address again.
  objects.erase(it);
  return TRUE;
}

// A null buffer asks for the size needed; otherwise at most that many bytes are copied and their
// number returned. Brushes and unknown handles give 0.
int GetObject(HGDIOBJ object, int size, LPVOID buffer) {
  using tolvane::win32::GdiKind;
  auto& objects = tolvane::win32::Objects();
  auto it = objects.find(object);
  if (it == objects.end()) return 0;
  if (it->second == GdiKind::Font) {
    if (buffer == nullptr) return sizeof(LOGFONT);
    int n = std::min<int>(size, sizeof(LOGFONT));
    std::memcpy(buffer, &static_cast<HFONT>(object)->description, static_cast<std::size_t>(n));
    return n;
  }
  if (it->second == GdiKind::Bitmap) {
    if (buffer == nullptr) return sizeof(BITMAP);
    const QImage& image = static_cast<HBITMAP>(object)->image;
    // The pointer to the pixels is null, so a caller learns the dimensions and not the contents. A
    // 32-bit image 10 pixels wide reports 40 bytes a line.
    BITMAP bm{0, image.width(), image.height(), static_cast<LONG>(image.bytesPerLine()), 1,
              static_cast<WORD>(image.depth()), nullptr};
    int n = std::min<int>(size, sizeof(BITMAP));
    std::memcpy(buffer, &bm, static_cast<std::size_t>(n));
    return n;
  }
  return 0;
}

HGDIOBJ GetStockObject(int which) {
  switch (which) {
    case SYSTEM_FONT:
    case DEFAULT_GUI_FONT:
      return tolvane::win32::StockFont(which);
    case WHITE_BRUSH:
    case LTGRAY_BRUSH:
    case BLACK_BRUSH:
    case NULL_BRUSH: {
      COLORREF color = which == WHITE_BRUSH ? RGB(255, 255, 255)
                       : which == LTGRAY_BRUSH ? RGB(192, 192, 192)
                                               : RGB(0, 0, 0);
      // The null brush gets black as its colour, but its flag makes FillRect skip the painting.
      return tolvane::win32::StockBrush(which, color, which == NULL_BRUSH);
    }
    default:
      return nullptr;
  }
}

// ------------------------------------------------------------------ contexts

HDC__::~HDC__() {
  // Lets DeleteObject free the bitmap once no other context holds it.
  if (bitmap != nullptr) --bitmap->selections;
}

HDC GetDC(HWND window) {
  WindowRecord* r = Find(window);
  auto* dc = new HDC__;
  dc->window = window;
  dc->font = r != nullptr && r->font != nullptr ? r->font : tolvane::win32::StockFont(SYSTEM_FONT);
  // Outside a paint event nothing reaches the screen: drawing goes to a
  // scratch image; measuring works as on the window.
  QSize size(1, 1);
  // At least one pixel each way, since a painter cannot work on an empty image.
  if (r != nullptr && r->widget) size = r->widget->size().expandedTo(QSize(1, 1));
  dc->ownImage = std::make_unique<QImage>(size, QImage::Format_ARGB32_Premultiplied);
  dc->ownImage->fill(Qt::transparent);
  dc->ownPainter = std::make_unique<QPainter>(dc->ownImage.get());
  dc->painter = dc->ownPainter.get();
  dc->painter->setFont(dc->font->font);
  return dc;
}

int ReleaseDC(HWND /*window*/, HDC dc) {
  // Contexts made on a paint event's painter are not released this way.
  if (dc == nullptr || dc->fromPaint) return 0;
  // The painter has to let go of the image before both are freed.
  if (dc->ownPainter) dc->ownPainter->end();
  delete dc;
  return 1;
}

HDC CreateCompatibleDC(HDC /*dc*/) {
  auto* memory = new HDC__;
  // Without a painter, this context can measure text and serve as a source for BitBlt, but calls
  // that draw on it fail.
  memory->font = tolvane::win32::StockFont(SYSTEM_FONT);
  return memory;
}

BOOL DeleteDC(HDC dc) {
  if (dc == nullptr) return FALSE;
  if (dc->ownPainter) dc->ownPainter->end();
  delete dc;
  return TRUE;
}

HGDIOBJ SelectObject(HDC dc, HGDIOBJ object) {
  using tolvane::win32::GdiKind;
  // Null is refused, so a bitmap leaves a context by being replaced or by the context being
  // deleted.
  if (dc == nullptr || object == nullptr) return nullptr;
  auto& objects = tolvane::win32::Objects();
  auto it = objects.find(object);
  if (it == objects.end()) return nullptr;
  switch (it->second) {
    case GdiKind::Font: {
      HFONT old = dc->font;
      dc->font = static_cast<HFONT>(object);
      // Keeps the painter in step with the context: TextOut draws with the painter's font, while
      // GetTextExtentPoint32 measures with the context's.
      if (dc->painter != nullptr) dc->painter->setFont(dc->font->font);
      return old;
    }
    case GdiKind::Bitmap: {
      HBITMAP old = dc->bitmap;
      dc->bitmap = static_cast<HBITMAP>(object);
      // The new bitmap is counted before the old is released, so choosing the same one twice
      // leaves its count unchanged.
      ++dc->bitmap->selections;
      if (old != nullptr) --old->selections;
      return old;
    }
    case GdiKind::Brush:
      // Brushes are passed to FillRect and not held by the context, so the one given is simply
      // returned.
      return object;
  }
  return nullptr;
}

COLORREF SetTextColor(HDC dc, COLORREF color) {
  if (dc == nullptr) return CLR_INVALID;
  COLORREF old = dc->textColor;
  dc->textColor = color;
  return old;
}

COLORREF SetBkColor(HDC dc, COLORREF color) {
  if (dc == nullptr) return CLR_INVALID;
  COLORREF old = dc->bkColor;
  dc->bkColor = color;
  return old;
}

int SetBkMode(HDC dc, int mode) {
  if (dc == nullptr) return 0;
  int old = dc->bkMode;
  dc->bkMode = mode;
  return old;
}

COLORREF GetTextColor(HDC dc) { return dc != nullptr ? dc->textColor : 0; }
int GetBkMode(HDC dc) { return dc != nullptr ? dc->bkMode : 0; }

// Needs no painter and so works on memory contexts too. The height is that of the font's line,
// also for an empty text, whose width is 0.
BOOL GetTextExtentPoint32(HDC dc, LPCSTR text, int length, SIZE* size) {
  if (dc == nullptr || size == nullptr || (text == nullptr && length > 0)) return FALSE;
  QFont font = dc->font != nullptr ? dc->font->font : tolvane::win32::StockFont(SYSTEM_FONT)->font;
  QFontMetrics metrics(font);
  QString s = QString::fromUtf8(text, length);
  size->cx = metrics.horizontalAdvance(s);
  size->cy = metrics.height();
  return TRUE;
}

BOOL TextOut(HDC dc, int x, int y, LPCSTR text, int length) {
  if (dc == nullptr || dc->painter == nullptr) return FALSE;
  QPainter& p = *dc->painter;
  QString s = QString::fromUtf8(text, length);
  QFontMetrics metrics(p.font());
  QRect box(x, y, metrics.horizontalAdvance(s), metrics.height());
  // In the other background mode, what lies behind the letters stays visible.
  if (dc->bkMode == OPAQUE) p.fillRect(box, tolvane::win32::ToQColor(dc->bkColor));
  p.setPen(tolvane::win32::ToQColor(dc->textColor));
  // The caller gives the top of the text, but the toolkit draws from the base line: with y 10 and
  // an ascent of 12 the base line is at 22.
  p.drawText(QPoint(x, y + metrics.ascent()), s);
  return TRUE;
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) {
  if (dc == nullptr || dc->painter == nullptr || rect == nullptr || brush == nullptr) return 0;
  // Painting nothing counts as success here.
  if (brush->null) return 1;
  // Right and bottom lie outside the area: from 10 to 30 fills 20 pixels, 10 to 29.
  dc->painter->fillRect(QRect(rect->left, rect->top, rect->right - rect->left,
                              rect->bottom - rect->top),
                        tolvane::win32::ToQColor(brush->color));
  return 1;
}

// Copies pixels unscaled from the source's bitmap. The target needs a painter, and SRCCOPY is the
// one operation accepted.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sx, int sy,
            DWORD rop) {
  if (dest == nullptr || dest->painter == nullptr || source == nullptr || rop != SRCCOPY) return FALSE;
  if (source->bitmap == nullptr) return FALSE;
  dest->painter->drawImage(QPoint(x, y), source->bitmap->image, QRect(sx, sy, width, height));
  return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) {
  if (dc == nullptr || dc->painter == nullptr || icon == nullptr) return FALSE;
  QPixmap pixmap = icon->icon.pixmap(QSize(32, 32));
  // The stored picture stands in when the icon yields none at this size.
  if (pixmap.isNull()) pixmap = icon->pixmap;
  dc->painter->drawPixmap(x, y, pixmap);
  return TRUE;
}

HICON CopyIcon(HICON icon) {
  if (icon == nullptr) return nullptr;
  auto* copy = new HICON__(*icon);
  // The copy belongs to the caller, so DestroyIcon accepts it even when the original was shared.
  copy->shared = false;
  return copy;
}

BOOL DestroyIcon(HICON icon) {
  // Shared icons and cursors belong to the stock, which frees them.
  if (icon == nullptr || icon->shared) return FALSE;
  delete icon;
  return TRUE;
}

namespace {
// Remembered for SetCursor's return value and not owned.
HCURSOR g_currentCursor = nullptr;
}

HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_currentCursor;
  g_currentCursor = cursor;
  HWND target = tolvane::win32::CursorTarget();
  // Without a cursor target the window holding the capture gets the cursor; with neither, the
  // handle is only remembered.
  if (target == nullptr) target = GetCapture();
  if (target != nullptr) tolvane::win32::ApplyCursorTo(target, cursor);
  return old;
}

// ------------------------------------------------------------------ rectangles

BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom) {
  if (rect == nullptr) return FALSE;
  *rect = RECT{left, top, right, bottom};
  return TRUE;
}

// Negative amounts shrink: with dx -2, left 10 and right 20 become 12 and 18. Nothing stops the
// edges from crossing.
BOOL InflateRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left -= dx;
  rect->right += dx;
  rect->top -= dy;
  rect->bottom += dy;
  return TRUE;
}

BOOL OffsetRect(LPRECT rect, int dx, int dy) {
  if (rect == nullptr) return FALSE;
  rect->left += dx;
  rect->right += dx;
  rect->top += dy;
  rect->bottom += dy;
  return TRUE;
}

// Left and top belong to the rectangle, right and bottom do not, so an empty rectangle contains no
// point.
BOOL PtInRect(const RECT* rect, POINT point) {
  if (rect == nullptr) return FALSE;
  return point.x >= rect->left && point.x < rect->right && point.y >= rect->top &&
                 point.y < rect->bottom
             ? TRUE
             : FALSE;
}

// Multiplies in 64 bits so that the product cannot overflow before the division. A zero
// denominator gives -1, which can also be a genuine result.
int MulDiv(int number, int numerator, int denominator) {
  if (denominator == 0) return -1;
  long long product = static_cast<long long>(number) * numerator;
  long long d = denominator;
  // Moves the sign into the product, so the rounding below deals with a positive divisor. For -5 *
  // 1 / 2 it computes -((5 + 1) / 2) = -3.
  if (d < 0) {
    d = -d;
    product = -product;
  }
  // Rounded to the nearest, halves away from zero.
  long long q = product >= 0 ? (product + d / 2) / d : -((-product + d / 2) / d);
  return static_cast<int>(q);
}

// ------------------------------------------------------------------ beeps, boxes

BOOL MessageBeep(UINT type) {
  // An observer takes the place of the sound.
  if (auto* observer = tolvane::platform::GetObserver()) {
    observer->OnMessageBeep(type);
    return TRUE;
  }
  QApplication::beep();
  return TRUE;
}

namespace {

// While a modal box is up it has the input: the capture ends, and the control
// that had the focus loses it and gets it back when the box goes. The
// toolkit's own focus changes around its box come on top; they say the same.
class ModalInput {
 public:
  // The focus is noted first, because the messages that follow may change it.
  ModalInput() : m_focus(GetFocus()) {
    ReleaseCapture();
    if (m_focus != nullptr) SendMessage(m_focus, WM_KILLFOCUS, 0, 0);
  }
  ~ModalInput() {
    // The window may have been destroyed while the box was up.
    if (IsWindow(m_focus)) SendMessage(m_focus, WM_SETFOCUS, 0, 0);
  }
  // A copy would send the focus message a second time.
  ModalInput(const ModalInput&) = delete;
  ModalInput& operator=(const ModalInput&) = delete;

 private:
  HWND m_focus;
};

}  // namespace

int MessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
  // Copied before ModalInput sends its messages, so a handler that reuses the caller's buffer
  // cannot change what is shown.
  std::string body = text != nullptr ? text : "";
  std::string title = caption != nullptr ? caption : "Error";
  // Declared before the box and so destroyed after it: the focus message goes out once the box is
  // gone. An observer's answer is wrapped in the same messages.
  ModalInput modal;
  if (auto* observer = tolvane::platform::GetObserver()) {
    return observer->OnMessageBox(owner, body, title, type);
  }
  QMessageBox box;
  WindowRecord* r = Find(owner);
  if (r != nullptr && r->widget) {
    // The dialog flag keeps the box a window of its own; without it, it would be embedded in the
    // owner.
    box.setParent(r->widget->window(), Qt::Dialog);
  }
  box.setWindowTitle(QString::fromUtf8(title.c_str()));
  box.setText(QString::fromUtf8(body.c_str()));
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: box.setIcon(QMessageBox::Critical); break;
    case MB_ICONQUESTION: box.setIcon(QMessageBox::Question); break;
    case MB_ICONEXCLAMATION: box.setIcon(QMessageBox::Warning); break;
    case MB_ICONASTERISK: box.setIcon(QMessageBox::Information); break;
    default: break;
  }
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: {
      QPushButton* ok = box.addButton(QMessageBox::Ok);
      box.addButton(QMessageBox::Cancel);
      box.exec();
      // Closing the box without pressing OK counts as Cancel.
      return box.clickedButton() == ok ? IDOK : IDCANCEL;
    }
    case MB_YESNO: {
      QPushButton* yes = box.addButton(QMessageBox::Yes);
      box.addButton(QMessageBox::No);
      box.exec();
      return box.clickedButton() == yes ? IDYES : IDNO;
    }
    default:
      box.addButton(QMessageBox::Ok);
      box.exec();
      return IDOK;
  }
}

// ------------------------------------------------------------------ resources

namespace {

QIcon IconFromIco(const void* data, std::size_t size) {
  QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  // The first picture is read before moving on, and each further one is added, so the icon can
  // choose among the sizes. If none can be read, the icon stays null.
  do {
    QImage image = reader.read();
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  } while (reader.jumpToNextImage());
  return icon;
}

HICON SystemCursor(Qt::CursorShape shape) {
  auto& cursors = tolvane::win32::Stock().cursors;
  auto it = cursors.find(shape);
  if (it != cursors.end()) return it->second;
  auto* cursor = new HICON__;
  cursor->cursor = true;
  cursor->hasShape = true;
  cursor->shape = shape;
  // Marks it as the stock's, so DestroyIcon refuses it.
  cursor->shared = true;
  cursors[shape] = cursor;
  return cursor;
}

// A module loaded with LoadLibrary: a file of the platform. Modules of this
// platform carry no resources of their own.
struct Module {
  std::string path;
};

std::string ResourceKey(LPCSTR name) {
  // Such a name is a number in a pointer's place and must not be read as text: 5 becomes "#5".
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  std::string key = name;
  // Names differing only in case share a key: "Main" and "main" both give "MAIN".
  for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return key;
}

}  // namespace

HICON LoadIcon(HINSTANCE /*instance*/, LPCSTR name) {
  if (name == nullptr) return nullptr;
  auto& cache = tolvane::win32::Stock().icons;
  std::string key = ResourceKey(name);
  auto it = cache.find(key);
  // Each name has one shared handle; a failed lookup is not remembered and is tried again next
  // time.
  if (it != cache.end()) return it->second;
  std::size_t size = 0;
  const void* data = tolvane::res::Find(tolvane::res::Type::IconGroup, name, &size);
  QIcon icon;
  if (data != nullptr) {
    icon = IconFromIco(data, size);
  } else if (name == IDI_APPLICATION) {
    icon = QApplication::style() != nullptr
               ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)
               : QIcon();
  }
  // Covers both a resource that was not found and one whose data held no readable picture.
  if (icon.isNull()) {
    SetLastError(1813);  // the resource type is not in the module
    return nullptr;
  }
  auto* handle = new HICON__;
  handle->icon = icon;
  // Kept for DrawIcon, which falls back to it.
  handle->pixmap = icon.pixmap(QSize(32, 32));
  handle->shared = true;
  cache[key] = handle;
  return handle;
}

HCURSOR LoadCursor(HINSTANCE instance, LPCSTR name) {
  // No instance means the system's own cursors, known by their predefined names.
  if (instance == nullptr) {
    if (name == IDC_ARROW) return SystemCursor(Qt::ArrowCursor);
    if (name == IDC_IBEAM) return SystemCursor(Qt::IBeamCursor);
    if (name == IDC_WAIT) return SystemCursor(Qt::WaitCursor);
    if (name == IDC_HAND) return SystemCursor(Qt::PointingHandCursor);
    SetLastError(1814);  // the resource name is not in the module
    return nullptr;
  }
  // Neither the program nor the platform's modules carry cursor resources.
  SetLastError(1814);
  return nullptr;
}

// Makes a new bitmap on each call, unlike LoadIcon, and the caller frees it with DeleteObject once
// no context has it selected.
HBITMAP LoadBitmap(HINSTANCE /*instance*/, LPCSTR name) {
  std::size_t size = 0;
  const void* data = tolvane::res::Find(tolvane::res::Type::Bitmap, name, &size);
  if (data == nullptr) {
    SetLastError(1814);
    return nullptr;
  }
  QImage image = QImage::fromData(static_cast<const uchar*>(data), static_cast<int>(size), "BMP");
  if (image.isNull()) return nullptr;
  auto* bitmap = new HBITMAP__;
  // One pixel format for all, 32 bits without transparency, whatever the resource was stored in.
  bitmap->image = image.convertToFormat(QImage::Format_RGB32);
  tolvane::win32::Objects()[bitmap] = tolvane::win32::GdiKind::Bitmap;
  return bitmap;
}

// Checks that the file exists but runs or maps nothing from it.
HMODULE LoadLibrary(LPCSTR path) {
  if (path == nullptr || !QFileInfo(QString::fromUtf8(path)).isFile()) {
    SetLastError(126);  // the module could not be found
    return nullptr;
  }
  // The record's address is the handle. Each call makes its own, to be freed by one FreeLibrary.
  auto* module = new Module{path};
  return reinterpret_cast<HMODULE>(module);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  // Takes handles from LoadLibrary only; the one from GetModuleHandle points to a static and must
  // not come here.
  delete reinterpret_cast<Module*>(module);
  return TRUE;
}

HINSTANCE GetModuleHandle(LPCSTR name) {
  // The program's own module: resources are looked up in the program.
  static int self = 0;
  // The address merely serves as a unique handle that is not null, which LoadCursor tells apart
  // from the system's.
  if (name == nullptr) return reinterpret_cast<HINSTANCE>(&self);
  return nullptr;
}

BOOL WinHelp(HWND owner, LPCSTR helpFile, UINT command, DWORD_PTR /*data*/) {
  // There is no help window to close, so this succeeds at once.
  if (command == HELP_QUIT) return TRUE;
  std::string file = helpFile != nullptr ? helpFile : "";
  const auto& shell = tolvane::backend::Current().shell;
  if (shell && !file.empty() && QFileInfo(QString::fromUtf8(file.c_str())).isFile()) {
    // As with ShellExecute, values above 32 mean success; anything else falls through to the
    // message.
    if (shell->Execute("open", file, SW_SHOW) > 32) return TRUE;
  }
  std::string text = file.empty() ? "Cannot find the help file." : "Cannot find the help file " + file + ".";
  MessageBox(owner, text.c_str(), "Help", MB_OK | MB_ICONEXCLAMATION);
  return FALSE;
}

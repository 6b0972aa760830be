// SPDX-License-Identifier: GPL-3.0-or-later
// Icons: loaded from the program's resources (or the system's application
// icon), copied and destroyed.

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QStyle>

#include "platform/win32/kernel.h"
#include "platform/win32/resources.h"
#include "platform/win32/window_internal.h"

namespace {

// Icons are decoded from the resource with all their sizes into one toolkit icon, then cached by
// name in the stock objects, so repeated loads give the same shared handle. CopyIcon makes an
// unshared handle that its caller owns, and only such handles can be destroyed.
QIcon IconFromIco(const void* data, std::size_t size) {
  QByteArray bytes(static_cast<const char*>(data), static_cast<qsizetype>(size));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  QIcon icon;
  do {
    QImage image = reader.read();
    // An image that fails to decode is skipped; if none succeeds, the icon stays empty and
    // LoadIcon reports failure.
    if (!image.isNull()) icon.addPixmap(QPixmap::fromImage(image));
  } while (reader.jumpToNextImage());
  return icon;
}

}  // namespace

HICON LoadIcon(HINSTANCE /*instance*/, LPCSTR name) {
  if (name == nullptr) return nullptr;
  auto& cache = tolvane::win32::Stock().icons;
  std::string key = tolvane::res::NameKey(name);
  auto it = cache.find(key);
  if (it != cache.end()) return it->second;
  std::size_t size = 0;
  const void* data = tolvane::res::Find(tolvane::res::Type::IconGroup, name, &size);
  QIcon icon;
  if (data != nullptr) {
    // The program's own resource wins; the style's icon serves only when none is found under this
    // name.
    icon = IconFromIco(data, size);
  } else if (name == IDI_APPLICATION) {
    icon = QApplication::style() != nullptr
               ? QApplication::style()->standardIcon(QStyle::SP_ComputerIcon)
               : QIcon();
  }
  // Failures are not cached, so the next call searches again.
  if (icon.isNull()) {
    SetLastError(1813);  // the resource type is not in the module
    return nullptr;
  }
  auto* handle = new HICON__;
  handle->icon = icon;
  // The toolkit does not enlarge: an icon holding only 16x16 gives a pixmap of that size.
  handle->pixmap = icon.pixmap(QSize(32, 32));
  handle->shared = true;
  cache[key] = handle;
  return handle;
}

HICON CopyIcon(HICON icon) {
  if (icon == nullptr) return nullptr;
  auto* copy = new HICON__(*icon);
  copy->shared = false;
  return copy;
}

BOOL DestroyIcon(HICON icon) {
  // A shared handle is still held by the cache, which would hand out freed memory if it were
  // deleted here.
  if (icon == nullptr || icon->shared) return FALSE;
  delete icon;
  return TRUE;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Modules: LoadLibrary, FreeLibrary and the program's own module handle.

#include <QFileInfo>
#include <string>

#include "platform/win32/kernel.h"
#include "platform/win32/user.h"

namespace {

// A module loaded with LoadLibrary: a file of the platform. Modules of this
// platform carry no resources of their own.
struct Module {
  std::string path;
};

}  // namespace

HMODULE LoadLibrary(LPCSTR path) {
  if (path == nullptr || !QFileInfo(QString::fromUtf8(path)).isFile()) {
    SetLastError(126);  // the module could not be found
    return nullptr;
  }
  auto* module = new Module{path};
  return reinterpret_cast<HMODULE>(module);
}

BOOL FreeLibrary(HMODULE module) {
  if (module == nullptr) return FALSE;
  delete reinterpret_cast<Module*>(module);
  return TRUE;
}

HINSTANCE GetModuleHandle(LPCSTR name) {
  // The program's own module: resources are looked up in the program.
  static int self = 0;
  if (name == nullptr) return reinterpret_cast<HINSTANCE>(&self);
  return nullptr;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The class library's platform helpers on Linux: our own window system
// (platform/win32) answers them.
#include <clocale>

#include "platform/afx/afx_platform.h"
#include "platform/base/utf8.h"
#include "platform/win32/resources.h"
#include "platform/win32/startup.h"

namespace tolvane::afx::platform {

void StartWindowSystem(int& argc, char** argv) {
  // The program's narrow texts are UTF-8 here.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  tolvane::win32::StartWindowSystem(argc, argv);
}
void StopWindowSystem() { tolvane::win32::StopWindowSystem(); }

WNDPROC GetWindowProc(HWND window) { return ::GetWindowProc(window); }
WNDPROC SetWindowProc(HWND window, WNDPROC proc) { return ::SetWindowProc(window, proc); }
BOOL CenterWindowOver(HWND window, HWND other) { return ::CenterWindowOver(window, other); }
void DoWaitCursor(int change) { ::DoWaitCursor(change); }
void SetMessageFilter(MessageFilter filter) { ::SetMessageFilter(filter); }

HWND CreateDialogFromTemplate(LPCSTR templateName, HWND owner, DialogAttachProc attach,
                              void* context) {
  const tolvane::res::DialogTemplate* dialogTemplate = tolvane::res::FindDialog(templateName);
  if (dialogTemplate == nullptr) return nullptr;
  return ::CreateDialogFromTemplate(*dialogTemplate, owner, attach, context, 0);
}

bool TemplateHasNoPlace(LPCSTR templateName) {
  const tolvane::res::DialogTemplate* dialogTemplate = tolvane::res::FindDialog(templateName);
  return dialogTemplate != nullptr && dialogTemplate->x == 0 && dialogTemplate->y == 0;
}

void RunModalLoop(HWND dialog) { ::RunModalLoop(dialog); }
BOOL EndDialog(HWND dialog, INT result) { return ::EndDialog(dialog, result); }
BOOL IsDialogEnded(HWND dialog) { return ::IsDialogEnded(dialog); }

std::string NarrowCharacter(const wchar_t*& text) {
  // The narrow set is UTF-8, and a wide character is a whole code point.
  std::string one;
  if (tolvane::text::AppendUtf8(one, static_cast<char32_t>(*text++))) return one;
  return std::string(1, '?');
}

UINT ToolInfoSize() { return sizeof(TOOLINFO); }

}  // namespace tolvane::afx::platform

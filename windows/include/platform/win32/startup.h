// The Windows build: the window system is Windows itself; bringing it up
// and down is the class library's seam (afx_platform_windows.cpp).
#pragma once

#include "platform/afx/afx_platform.h"

namespace tolvane::win32 {

inline void StartWindowSystem(int& argc, char** argv) {
  tolvane::afx::platform::StartWindowSystem(argc, argv);
}
inline void StopWindowSystem() { tolvane::afx::platform::StopWindowSystem(); }

}  // namespace tolvane::win32

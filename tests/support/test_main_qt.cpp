// SPDX-License-Identifier: GPL-3.0-or-later
// main() of the tests that need the window system: offscreen unless a
// platform was chosen, so that the same tests also run under a real display.

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

#include "platform/afx/afx.h"
#include "platform/win32/startup.h"

int main(int argc, char** argv) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform == nullptr || *platform == '\0') setenv("QT_QPA_PLATFORM", "offscreen", 1);
  std::setlocale(LC_CTYPE, "C.UTF-8");
  testing::InitGoogleTest(&argc, argv);
  tolvane::win32::StartWindowSystem(argc, argv);
  AfxInitializeFramework();
  int result = RUN_ALL_TESTS();
  tolvane::win32::StopWindowSystem();
  return result;
}

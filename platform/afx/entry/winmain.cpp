// SPDX-License-Identifier: GPL-3.0-or-later
// The process's entry: the platform chooses its back ends, then the framework
// runs the program's application object.
#include <cstdio>
#include <string>

#include "platform/afx/afx.h"
#include "platform/chooser/chooser.h"

int main(int argc, char** argv) {
  std::string error;
  if (!tolvane::chooser::ChooseBackends(error)) {
    std::fprintf(stderr, "tolvane: %s\n", error.c_str());
    return 2;
  }
  return AfxWinMain(argc, argv);
}

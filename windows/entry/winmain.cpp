// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows build's process entry: Windows itself answers every call, so
// there are no back ends to choose; the framework runs the program's
// application object at once.
#include "platform/afx/afx.h"

int main(int argc, char** argv) { return AfxWinMain(argc, argv); }

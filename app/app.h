// SPDX-License-Identifier: GPL-3.0-or-later
// The application object: refuses a platform that is not NT, prepares the
// process and runs the console as the main window.
#pragma once

#include "platform/afx/afx.h"

class CServiceConsoleApp : public CWinApp {
 public:
  CServiceConsoleApp() = default;
  BOOL InitInstance() override;
  int ExitInstance() override;

  DECLARE_MESSAGE_MAP()
};

// The one application object of the process.
extern CServiceConsoleApp theApp;

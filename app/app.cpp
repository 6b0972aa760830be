// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/app.h"

#include "console/console.h"
#include "platform/com/com.h"

BEGIN_MESSAGE_MAP(CServiceConsoleApp, CWinApp)
ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

CServiceConsoleApp theApp;

namespace {
// Bit 31 of the version word is set on every platform that is not NT.
constexpr DWORD kNotNtBit = 0x80000000;
}  // namespace

BOOL CServiceConsoleApp::InitInstance() {
  AfxEnableControlContainer();
  Enable3dControlsStatic();

  if ((GetVersion() & kNotNtBit) != 0) {
    AfxMessageBox("This program designed for Windows NT only!", MB_OK, 0);
    return FALSE;
  }

  // The list's background picture is loaded through COM, so it comes first.
  CoInitialize(nullptr);
  SetDialogBkColor(RGB(192, 192, 192), RGB(0, 0, 0));

  {
    CServiceConsoleDlg dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    // The console goes with this scope; nothing may point at it afterwards.
    m_pMainWnd = nullptr;
  }
  return FALSE;
}

int CServiceConsoleApp::ExitInstance() {
  CoUninitialize();
  return CWinApp::ExitInstance();
}

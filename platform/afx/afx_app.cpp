// SPDX-License-Identifier: GPL-3.0-or-later
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/afx/afx.h"
#include "platform/afx/afx_platform.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

namespace {
CWinApp* g_app = nullptr;

BOOL PreTranslateFilter(MSG* msg) { return CWnd::WalkPreTranslateTree(nullptr, msg); }
}  // namespace

CWinApp::CWinApp(LPCSTR appName) {
  // Constructed during static initialisation: nothing of the window system
  // may be touched here.
  g_app = this;
  if (appName != nullptr) {
    m_appName = appName;
    m_appNameGiven = true;
    m_pszAppName = m_appName;
  }
}

CWinApp::~CWinApp() {
  if (m_hDlgBkBrush != nullptr) ::DeleteObject(m_hDlgBkBrush);
  if (g_app == this) g_app = nullptr;
}

void CWinApp::SetNamesFromExecutable() {
  char path[MAX_PATH] = {0};
  DWORD length = ::GetModuleFileName(nullptr, path, sizeof path);
  // A path that fills the buffer was cut: no file is named after it.
  bool complete = length > 0 && length < sizeof path;
  std::string full(path, complete ? length : std::strlen(path));
  std::size_t slash = full.find_last_of(kPathSeparator);
  std::string file = slash == std::string::npos ? full : full.substr(slash + 1);
  std::size_t dot = file.find_last_of('.');
  std::string stem = dot == std::string::npos || dot == 0 ? file : file.substr(0, dot);
  m_exeName = stem.c_str();
  m_pszExeName = m_exeName;
  // The help file is named like the executable, with the extension ".HLP".
  std::string directory = slash == std::string::npos ? std::string() : full.substr(0, slash + 1);
  m_helpPath = complete ? (directory + stem + ".HLP").c_str() : "";
  m_pszHelpFilePath = m_helpPath;
  if (!m_appNameGiven) {
    // Without a title resource of its own the application is called after
    // its executable.
    m_appName = m_exeName;
    m_pszAppName = m_appName;
  }
  m_hInstance = ::GetModuleHandle(nullptr);
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }

int CWinApp::Run() {
  // A program with a main window other than a modal dialog runs here until
  // that window goes; this one never needs it.
  return ExitInstance();
}

int CWinApp::ExitInstance() { return 0; }

void CWinApp::DoWaitCursor(int code) { tolvane::afx::platform::DoWaitCursor(code); }

HICON CWinApp::LoadIcon(UINT id) const {
  return ::LoadIcon(m_hInstance, MAKEINTRESOURCE(static_cast<int>(id)));
}

HICON CWinApp::LoadIcon(LPCSTR name) const { return ::LoadIcon(m_hInstance, name); }

HCURSOR CWinApp::LoadStandardCursor(LPCSTR name) const { return ::LoadCursor(nullptr, name); }

void CWinApp::SetDialogBkColor(COLORREF background, COLORREF text) {
  if (m_hDlgBkBrush != nullptr) ::DeleteObject(m_hDlgBkBrush);
  m_hDlgBkBrush = ::CreateSolidBrush(background);
  m_crDlgBkClr = background;
  m_crDlgTextClr = text;
}

BOOL CWinApp::Enable3dControlsStatic() {
  // Controls on this platform are always drawn three-dimensionally.
  return TRUE;
}

void CWinApp::OnHelp() {
  // The topic is the active dialog's: its template's help context.
  DWORD context = 0;
  HWND owner = nullptr;
  for (HWND w = ::GetFocus(); w != nullptr; w = ::GetParent(w)) {
    CWnd* object = CWnd::FromHandlePermanent(w);
    if (object != nullptr && object->IsKindOf(RUNTIME_CLASS(CDialog))) {
      context = 0x20000 + static_cast<CDialog*>(object)->m_nIDHelp;
      owner = w;
      break;
    }
    if ((::GetWindowLong(w, GWL_STYLE) & WS_CHILD) == 0) break;
  }
  if (owner == nullptr && m_pMainWnd != nullptr) owner = m_pMainWnd->m_hWnd;
  ::WinHelp(owner, m_pszHelpFilePath, HELP_CONTEXT, context);
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() { return g_app != nullptr ? g_app->m_pMainWnd : nullptr; }

HINSTANCE AfxGetInstanceHandle() {
  return g_app != nullptr && g_app->m_hInstance != nullptr ? g_app->m_hInstance
                                                           : ::GetModuleHandle(nullptr);
}

HINSTANCE AfxGetResourceHandle() { return AfxGetInstanceHandle(); }

LPCSTR AfxGetAppName() {
  return g_app != nullptr && g_app->m_pszAppName != nullptr ? g_app->m_pszAppName : "";
}

void AfxEnableControlContainer(void* /*occManager*/) {
  // The platform's dialogs host no embedded controls of that kind; nothing to
  // prepare.
}

int AfxMessageBox(LPCSTR text, UINT type, UINT /*helpId*/) {
  if ((type & MB_ICONMASK) == 0) type |= MB_ICONEXCLAMATION;
  HWND owner = nullptr;
  CWnd* main = AfxGetMainWnd();
  if (main != nullptr && main->m_hWnd != nullptr && ::IsWindowVisible(main->m_hWnd) &&
      ::IsWindowEnabled(main->m_hWnd)) {
    owner = main->m_hWnd;
  }
  return ::MessageBox(owner, text, AfxGetAppName(), type);
}

void AfxInitializeFramework() { tolvane::afx::platform::SetMessageFilter(&PreTranslateFilter); }

int AfxWinMain(int argc, char** argv) {
  tolvane::afx::platform::StartWindowSystem(argc, argv);
  AfxInitializeFramework();
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return 1;
  app->SetNamesFromExecutable();
  int code;
  if (!app->InitApplication() || !app->InitInstance()) {
    code = app->ExitInstance();
  } else {
    code = app->Run();
  }
  tolvane::afx::platform::StopWindowSystem();
  return code;
}

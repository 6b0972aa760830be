// SPDX-License-Identifier: GPL-3.0-or-later
// CDialog: dialogs from the program's templates, modal or not, with their OK,
// Cancel and Help.
#include "platform/afx/afx.h"

namespace platform = tolvane::afx::platform;

// Runs dialogs on top of the platform's template and loop helpers. Creation attaches the object to
// its window early enough for WM_INITDIALOG to reach OnInitDialog through OnWndMsg. A modal run
// then loops until EndDialog marks the window as ended, and the result travels back in
// m_nModalResult; Create returns without a loop.
IMPLEMENT_DYNAMIC(CDialog, CWnd)

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog(UINT templateId, CWnd* parent)
    : m_nIDHelp(templateId),
      m_lpszTemplateName(MAKEINTRESOURCE(static_cast<int>(templateId))),
      m_pParentWnd(parent) {}

CDialog::CDialog(LPCSTR templateName, CWnd* parent)
    : m_lpszTemplateName(templateName), m_pParentWnd(parent) {}

CDialog::~CDialog() {
  // The window may already be gone, hence the IsWindow test. Overrides in derived classes are no
  // longer reached from here.
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

void CDialog::AttachCreated(HWND window, void* context) {
  auto* dialog = static_cast<CDialog*>(context);
  dialog->Attach(window);
  // Attached first, so the handle has its object before AfxWndProc takes over; the displaced
  // procedure is kept in m_pfnSuper.
  dialog->m_pfnSuper = platform::SetWindowProc(window, &AfxWndProc);
}

BOOL CDialog::CreateFromTemplate(HWND owner) {
  HWND window =
      platform::CreateDialogFromTemplate(m_lpszTemplateName, owner, &CDialog::AttachCreated, this);
  return window != nullptr ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  if (owner == nullptr) {
    CWnd* main = AfxGetMainWnd();
    // A main window that is itself this dialog cannot be its own owner.
    if (main != nullptr && main != this) owner = main->m_hWnd;
  }
  // The owner takes no input while the dialog runs.
  bool enableOwner = false;
  // An owner that was already disabled stays so afterwards, which keeps nested dialogs from
  // enabling it too early.
  if (owner != nullptr && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    enableOwner = true;
  }
  // Set before creation because OnInitDialog may already call EndDialog: with IDCANCEL the loop is
  // skipped and 2 is returned. If creation fails, -1 remains.
  m_nModalResult = -1;
  if (CreateFromTemplate(owner) && m_hWnd != nullptr) {
    if (!platform::IsDialogEnded(m_hWnd)) platform::RunModalLoop(m_hWnd);
  }
  // Enabled before the dialog is destroyed; otherwise the system could not activate the owner and
  // would pick another window.
  if (enableOwner) ::EnableWindow(owner, TRUE);
  if (m_hWnd != nullptr) DestroyWindow();
  return m_nModalResult;
}

BOOL CDialog::Create(UINT templateId, CWnd* parent) {
  m_lpszTemplateName = MAKEINTRESOURCE(static_cast<int>(templateId));
  m_nIDHelp = templateId;
  m_pParentWnd = parent;
  return CreateFromTemplate(parent != nullptr ? parent->m_hWnd : nullptr);
}

void CDialog::EndDialog(int result) {
  m_nModalResult = result;
  if (m_hWnd != nullptr) platform::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  // Failed validation leaves the dialog open.
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::PreTranslateMessage(MSG* msg) {
  if (m_hWnd != nullptr && ::IsDialogMessage(m_hWnd, msg)) return TRUE;
  return CWnd::PreTranslateMessage(msg);
}

BOOL CDialog::OnCmdMsg(UINT id, int code) {
  if (CWnd::OnCmdMsg(id, code)) return TRUE;
  // Commands the dialog does not handle travel on to the application.
  CWinApp* app = AfxGetApp();
  return app != nullptr ? app->OnCmdMsg(id, code) : FALSE;
}

BOOL CDialog::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_INITDIALOG) {
    BOOL setFocus = OnInitDialog();
    // A dialog that its template puts at 0,0 opens in the middle of its
    // owner, or of the screen when it has none.
    if (m_hWnd != nullptr && platform::TemplateHasNoPlace(m_lpszTemplateName) &&
        !platform::IsDialogEnded(m_hWnd)) {
      CenterWindow();
    }
    *result = setFocus;
    // TRUE says the message was handled; the answer about the focus travels separately in result.
    return TRUE;
  }
  if (message == WM_HELP) {
    SendMessage(WM_COMMAND, ID_HELP, 0);
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}

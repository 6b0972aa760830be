#include "platform/afx/afx.h"
#include "platform/win32/resources.h"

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
  if (m_hWnd != nullptr && ::IsWindow(m_hWnd)) DestroyWindow();
}

void CDialog::AttachCreated(HWND window, void* context) {
  auto* dialog = static_cast<CDialog*>(context);
  dialog->Attach(window);
  dialog->m_pfnSuper = ::SetWindowProc(window, &AfxWndProc);
}

BOOL CDialog::CreateFromTemplate(HWND owner) {
  const tolvane::res::DialogTemplate* dialogTemplate = tolvane::res::FindDialog(m_lpszTemplateName);
  if (dialogTemplate == nullptr) return FALSE;
  HWND window =
      ::CreateDialogFromTemplate(*dialogTemplate, owner, &CDialog::AttachCreated, this, 0);
  return window != nullptr ? TRUE : FALSE;
}

INT_PTR CDialog::DoModal() {
  HWND owner = m_pParentWnd != nullptr ? m_pParentWnd->m_hWnd : nullptr;
  if (owner == nullptr) {
    CWnd* main = AfxGetMainWnd();
    if (main != nullptr && main != this) owner = main->m_hWnd;
  }
  // The owner takes no input while the dialog runs.
  bool enableOwner = false;
  if (owner != nullptr && ::IsWindowEnabled(owner)) {
    ::EnableWindow(owner, FALSE);
    enableOwner = true;
  }
  m_nModalResult = -1;
  if (CreateFromTemplate(owner) && m_hWnd != nullptr) {
    if (!::IsDialogEnded(m_hWnd)) ::RunModalLoop(m_hWnd);
  }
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
  if (m_hWnd != nullptr) ::EndDialog(m_hWnd, result);
}

BOOL CDialog::OnInitDialog() {
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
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
    const tolvane::res::DialogTemplate* dialogTemplate =
        tolvane::res::FindDialog(m_lpszTemplateName);
    if (m_hWnd != nullptr && dialogTemplate != nullptr && dialogTemplate->x == 0 &&
        dialogTemplate->y == 0 && !::IsDialogEnded(m_hWnd)) {
      CenterWindow();
    }
    *result = setFocus;
    return TRUE;
  }
  if (message == WM_HELP) {
    SendMessage(WM_COMMAND, ID_HELP, 0);
    return TRUE;
  }
  return CWnd::OnWndMsg(message, wParam, lParam, result);
}

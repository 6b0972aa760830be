// SPDX-License-Identifier: GPL-3.0-or-later
#include "services/service_info.h"

#include <cstring>

#include "console/console.h"
#include "res/resource.h"

// Shows the configuration of the selected service in a modal box. OnInfo stores the row's service
// handle in the dialog before DoModal, because OnInitDialog reads the configuration through it.
// The strings go into members first and reach the edits through DoDataExchange, while dependencies
// are added to the list box directly.
CServiceInfoDlg::CServiceInfoDlg(CWnd* parent) : CDialog(IDD_SERVICE_INFO, parent) {}

void CServiceInfoDlg::DoDataExchange(CDataExchange* dx) {
  DDX_Control(dx, IDC_DEPENDENCIES, m_lstDependencies);
  DDX_Text(dx, IDC_DISPLAY_NAME, m_strDisplayName);
  DDX_Text(dx, IDC_BINARY_PATH, m_strBinaryPath);
  DDX_Text(dx, IDC_ACCOUNT_NAME, m_strAccountName);
}

BOOL CServiceInfoDlg::OnInitDialog() {
  // In MFC the base call runs DoDataExchange, which attaches m_lstDependencies; the list box takes
  // no strings before that.
  CDialog::OnInitDialog();

  // Each opening reads the configuration afresh, in two calls.
  DWORD bytesNeeded = 0;
  QueryServiceConfigA(m_hService, nullptr, 0, &bytesNeeded);
  DWORD size = bytesNeeded;
  auto* config = static_cast<LPQUERY_SERVICE_CONFIGA>(LocalAlloc(LPTR, size));
  bytesNeeded = 0;
  if (config == nullptr || !QueryServiceConfigA(m_hService, config, size, &bytesNeeded)) {
    AfxMessageBox("Unable to obtain service information!", MB_OK, 0);
    LocalFree(config);
    EndDialog(IDCANCEL);
    return TRUE;
  }

  m_strDisplayName = config->lpDisplayName;
  m_strBinaryPath = config->lpBinaryPathName;
  // A service that names no account runs as the local system.
  m_strAccountName =
      config->lpServiceStartName != nullptr ? config->lpServiceStartName : "LocalSystem";

  // Services and groups alike, as the service manager gives them.
  if (config->lpDependencies != nullptr) {
    // Names lie end to end, and an empty one closes the list: after names of 3 and 5 letters the
    // pointer moves on by 4, then by 6, and stops.
    for (LPCSTR name = config->lpDependencies; *name != '\0'; name += std::strlen(name) + 1) {
      m_lstDependencies.SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
  }

  UpdateData(FALSE);
  LocalFree(config);
  return TRUE;
}

void CServiceConsoleDlg::OnInfo() {
  CServiceInfoDlg dialog(this);
  int row = m_listServices.GetNextItem(-1, LVNI_SELECTED);
  if (row == -1) return;
  dialog.m_hService = reinterpret_cast<SC_HANDLE>(m_listServices.GetItemData(row));
  dialog.DoModal();
}

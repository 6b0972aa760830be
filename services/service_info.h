// SPDX-License-Identifier: GPL-3.0-or-later
// The Service Info box: the display name, account, binary path and
// dependencies of one service.
#pragma once

#include "platform/advapi/services.h"
#include "platform/afx/afx.h"

class CServiceInfoDlg : public CDialog {
 public:
  explicit CServiceInfoDlg(CWnd* parent);

  // Borrowed from the service's row; the dialog never closes it.
  SC_HANDLE m_hService;
  CListBox m_lstDependencies;
  CString m_strDisplayName;
  CString m_strBinaryPath;
  CString m_strAccountName;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
};

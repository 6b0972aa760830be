// SPDX-License-Identifier: GPL-3.0-or-later
// The console: the program's main window, a dialog with the computer tree,
// the service list with its filters, the four picture buttons and the links.
#pragma once

#include "hyperlink/hyperlink.h"
#include "platform/advapi/services.h"
#include "platform/afx/afx.h"
#include "res/resource.h"

class CServiceConsoleDlg : public CDialog {
 public:
  explicit CServiceConsoleDlg(CWnd* parent = nullptr);

  // The state table and the start-type table: texts and list pictures. The
  // state lookup leaves text and image alone for a state it does not know.
  void GetStateText(DWORD state, CString& text, int& image);
  void GetStartTypeText(DWORD startType, CString& text, int& image);

  // Lists the services of the chosen type on the computer; true when the
  // manager was opened and every entry was dealt with.
  BOOL RefreshServiceList(CString machine);
  // Closes every row's service handle and empties the list.
  void ClearServiceList();
  // Fills the tree with the network's computers; once, at start.
  BOOL FillComputerTree();
  // Sends a start (control 0) or a control to a service; the wait cursor
  // shows for the request.
  BOOL SendServiceRequest(SC_HANDLE service, DWORD control);

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

  void OnPaint();
  HCURSOR OnQueryDragIcon();
  void OnStart();
  void OnStop();
  void OnDestroy();
  void OnSelchangedComputerTree(NMHDR* header, LRESULT* result);
  void OnRadioDrivers();
  void OnRadioServices();
  void OnRadioAll();
  void OnRadioActive();
  void OnRadioInactive();
  void OnPause();
  void OnInfo();

  CHyperLink m_linkMail;
  CHyperLink m_linkHelp;
  CHyperLink m_linkSite;
  CTreeCtrl m_treeComputers;
  CListCtrl m_listServices;
  HICON m_hIcon;
  CBitmapButton m_btnStart;
  CBitmapButton m_btnStop;
  CBitmapButton m_btnPause;
  CBitmapButton m_btnInfo;
  int m_nStateFilter;
  DWORD m_dwServiceType;
  CString m_strCurrentMachine;
  CImageList m_imlTree;
  CImageList m_imlList;

  DECLARE_MESSAGE_MAP()

 private:
  // PAUSE and STOP: the control for every selected row, and on acceptance the
  // row shows the state that was asked for.
  void ControlSelectedServices(DWORD control, DWORD stateAskedFor);
  void ShowRequestedState(int row, DWORD state);
};

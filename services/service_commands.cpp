// SPDX-License-Identifier: GPL-3.0-or-later
// START, PAUSE and STOP on the selected rows of the service list.

#include "console/console.h"

BOOL CServiceConsoleDlg::SendServiceRequest(SC_HANDLE service, DWORD control) {
  BeginWaitCursor();
  BOOL accepted;
  if (control == 0) {
    accepted = StartServiceA(service, 0, nullptr);
  } else {
    SERVICE_STATUS status;
    accepted = ControlService(service, control, &status);
  }
  EndWaitCursor();
  return accepted ? TRUE : FALSE;
}

void CServiceConsoleDlg::ShowRequestedState(int row, DWORD state) {
  // The row shows the state asked for; the service is not asked again.
  CString text;
  int image = 0;
  GetStateText(state, text, image);
  m_listServices.SetItemText(row, 2, text);
  m_listServices.SetItem(row, 2, LVIF_IMAGE, nullptr, image, 0, 0, 0);
}

void CServiceConsoleDlg::OnStart() {
  int row = m_listServices.GetNextItem(-1, LVNI_SELECTED);
  while (row != -1) {
    int next = m_listServices.GetNextItem(row, LVNI_SELECTED);
    auto service = reinterpret_cast<SC_HANDLE>(m_listServices.GetItemData(row));
    SERVICE_STATUS status;
    if (QueryServiceStatus(service, &status)) {
      // Start a stopped service, continue a paused one; in every other
      // state nothing is sent.
      DWORD control = 0;
      bool send = true;
      if (status.dwCurrentState == SERVICE_PAUSED) {
        control = SERVICE_CONTROL_CONTINUE;
      } else if (status.dwCurrentState != SERVICE_STOPPED) {
        send = false;
      }
      if (send && SendServiceRequest(service, control)) ShowRequestedState(row, SERVICE_RUNNING);
    }
    row = next;
  }
}

void CServiceConsoleDlg::ControlSelectedServices(DWORD control, DWORD stateAskedFor) {
  int row = m_listServices.GetNextItem(-1, LVNI_SELECTED);
  while (row != -1) {
    int next = m_listServices.GetNextItem(row, LVNI_SELECTED);
    auto service = reinterpret_cast<SC_HANDLE>(m_listServices.GetItemData(row));
    if (SendServiceRequest(service, control)) ShowRequestedState(row, stateAskedFor);
    row = next;
  }
}

void CServiceConsoleDlg::OnPause() {
  ControlSelectedServices(SERVICE_CONTROL_PAUSE, SERVICE_PAUSED);
}

void CServiceConsoleDlg::OnStop() {
  ControlSelectedServices(SERVICE_CONTROL_STOP, SERVICE_STOPPED);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// Filling and emptying the service list, and the five filter buttons.

#include "console/console.h"

namespace {
// A start type no table entry has: the table's "Unknown".
constexpr DWORD kUnknownStartType = 0xFFFFFFFF;
}  // namespace

// Fills the list from one machine's service manager, using m_dwServiceType for the query and
// m_nStateFilter for the rows. Old rows go first, so an empty machine name or a failed connection
// leaves the list empty. Each row gets its name, display name, state and start type, and keeps an
// open service handle as its item data. TRUE means the loop reached its end.
BOOL CServiceConsoleDlg::RefreshServiceList(CString machine) {
  BeginWaitCursor();
  DWORD bytesNeeded = 0;
  DWORD servicesReturned = 0;
  DWORD resumeHandle = 0;

  ClearServiceList();
  if (machine.IsEmpty()) {
    EndWaitCursor();
    return FALSE;
  }

  SC_HANDLE manager = OpenSCManagerA(machine, SERVICES_ACTIVE_DATABASE, SC_MANAGER_ALL_ACCESS);
  if (manager == nullptr) {
    EndWaitCursor();
    return FALSE;
  }

  // Sizing for both types at once covers whichever type is listed.
  EnumServicesStatusA(manager, SERVICE_WIN32 | SERVICE_DRIVER, SERVICE_STATE_ALL, nullptr, 0,
                      &bytesNeeded, &servicesReturned, &resumeHandle);
  DWORD bufferSize = bytesNeeded;
  auto* services = static_cast<LPENUM_SERVICE_STATUSA>(LocalAlloc(LPTR, bufferSize));
  bytesNeeded = 0;
  EnumServicesStatusA(manager, m_dwServiceType, SERVICE_STATE_ALL, services, bufferSize,
                      &bytesNeeded, &servicesReturned, &resumeHandle);
  // The count may still come from the sizing call, so without a buffer it is set to zero and the
  // loop reads nothing.
  if (services == nullptr) servicesReturned = 0;

  CString statusText;
  CString startTypeText;
  int image = 0;
  LPQUERY_SERVICE_CONFIGA config = nullptr;
  DWORD configSize = 0;

  for (DWORD i = 0; i < servicesReturned; ++i) {
    const ENUM_SERVICE_STATUSA& entry = services[i];
    DWORD state = entry.ServiceStatus.dwCurrentState;
    // Filter 1 keeps running services, and filter 2 keeps everything else, paused and starting
    // ones included. With 0 neither test applies.
    if (m_nStateFilter == 1 && state != SERVICE_RUNNING) continue;
    if (m_nStateFilter == 2 && state == SERVICE_RUNNING) continue;

    // Skipped entries make i and the row drift apart: entry 5 may land in row 1. Later calls use
    // the returned row.
    int row = m_listServices.InsertItem(static_cast<int>(i), entry.lpServiceName);
    m_listServices.SetItemText(row, 1, entry.lpDisplayName);

    // A state the table does not know shows as unknown, not as the row
    // before it.
    statusText = "Unknown";
    image = 0;
    GetStateText(state, statusText, image);
    m_listServices.SetItemText(row, 2, statusText);
    m_listServices.SetItem(row, 2, LVIF_IMAGE, nullptr, image, 0, 0, 0);

    SC_HANDLE service = OpenServiceA(manager, entry.lpServiceName, SERVICE_ALL_ACCESS);
    DWORD startType = kUnknownStartType;
    if (service != nullptr) {
      // One buffer serves every row; it is replaced only when a
      // configuration does not fit.
      BOOL read = FALSE;
      if (config != nullptr) read = QueryServiceConfigA(service, config, configSize, &bytesNeeded);
      if (!read) {
        if (config != nullptr) {
          LocalFree(config);
          config = nullptr;
        } else {
          QueryServiceConfigA(service, nullptr, 0, &bytesNeeded);
        }
        // Holds the size reported by the query that just failed. If a 300-byte buffer meets a
        // configuration of 420, a new one of 420 is allocated, and later rows reuse it.
        configSize = bytesNeeded;
        config = static_cast<LPQUERY_SERVICE_CONFIGA>(LocalAlloc(LPTR, configSize));
        bytesNeeded = 0;
        read = config != nullptr && QueryServiceConfigA(service, config, configSize, &bytesNeeded);
      }
      if (read) startType = config->dwStartType;
    }
    GetStartTypeText(startType, startTypeText, image);
    m_listServices.SetItemText(row, 3, startTypeText);
    m_listServices.SetItem(row, 3, LVIF_IMAGE, nullptr, image, 0, 0, 0);
    // The row now owns the handle. START, PAUSE, STOP and INFO borrow it, and ClearServiceList
    // closes it.
    m_listServices.SetItem(row, 0, LVIF_PARAM, nullptr, 0, 0, 0, reinterpret_cast<LPARAM>(service));

    if (service == nullptr) {
      // The listing stops at a service that cannot be opened.
      LocalFree(services);
      if (config != nullptr) LocalFree(config);
      CloseServiceHandle(manager);
      EndWaitCursor();
      return FALSE;
    }
  }

  LocalFree(services);
  if (config != nullptr) LocalFree(config);
  CloseServiceHandle(manager);
  EndWaitCursor();
  return TRUE;
}

// The item data holds the handles, so they are closed before the rows are deleted. A null belongs
// to a service that could not be opened and is skipped.
void CServiceConsoleDlg::ClearServiceList() {
  for (int row = 0; row < m_listServices.GetItemCount(); ++row) {
    auto service = reinterpret_cast<SC_HANDLE>(m_listServices.GetItemData(row));
    if (service != nullptr) CloseServiceHandle(service);
  }
  m_listServices.DeleteAllItems();
}

// Type and state are separate settings, and each button changes one and lists again. Drivers
// followed by Active therefore shows the running drivers.
void CServiceConsoleDlg::OnRadioDrivers() {
  m_dwServiceType = SERVICE_DRIVER;
  RefreshServiceList(m_strCurrentMachine);
}

void CServiceConsoleDlg::OnRadioServices() {
  m_dwServiceType = SERVICE_WIN32;
  RefreshServiceList(m_strCurrentMachine);
}

void CServiceConsoleDlg::OnRadioAll() {
  m_nStateFilter = 0;
  RefreshServiceList(m_strCurrentMachine);
}

void CServiceConsoleDlg::OnRadioActive() {
  m_nStateFilter = 1;
  RefreshServiceList(m_strCurrentMachine);
}

void CServiceConsoleDlg::OnRadioInactive() {
  m_nStateFilter = 2;
  RefreshServiceList(m_strCurrentMachine);
}

// SPDX-License-Identifier: GPL-3.0-or-later
// The service manager API: open a computer's service database, list its
// services and drivers, open one, read its status and configuration, start
// it and send it controls. The calls do the bookkeeping once for every back
// end (handle table, access checks, packing of the variable-size records, the
// bytes-needed rule and error codes) and ask tolvane::backend::Current() for
// the rest. Results are BOOL or a handle; the reason of a failure is left for
// GetLastError.
#pragma once

#include "platform/base/win32types.h"

// Service types. SERVICE_WIN32 and SERVICE_DRIVER are the masks the console
// lists by.
constexpr DWORD SERVICE_KERNEL_DRIVER = 0x00000001;
constexpr DWORD SERVICE_FILE_SYSTEM_DRIVER = 0x00000002;
constexpr DWORD SERVICE_RECOGNIZER_DRIVER = 0x00000008;
constexpr DWORD SERVICE_DRIVER = 0x0000000B;
constexpr DWORD SERVICE_WIN32_OWN_PROCESS = 0x00000010;
constexpr DWORD SERVICE_WIN32_SHARE_PROCESS = 0x00000020;
constexpr DWORD SERVICE_WIN32 = 0x00000030;

// State masks of an enumeration.
constexpr DWORD SERVICE_ACTIVE = 1;
constexpr DWORD SERVICE_INACTIVE = 2;
constexpr DWORD SERVICE_STATE_ALL = 3;

// Current states.
constexpr DWORD SERVICE_STOPPED = 1;
constexpr DWORD SERVICE_START_PENDING = 2;
constexpr DWORD SERVICE_STOP_PENDING = 3;
constexpr DWORD SERVICE_RUNNING = 4;
constexpr DWORD SERVICE_CONTINUE_PENDING = 5;
constexpr DWORD SERVICE_PAUSE_PENDING = 6;
constexpr DWORD SERVICE_PAUSED = 7;

// Start types.
constexpr DWORD SERVICE_BOOT_START = 0;
constexpr DWORD SERVICE_SYSTEM_START = 1;
constexpr DWORD SERVICE_AUTO_START = 2;
constexpr DWORD SERVICE_DEMAND_START = 3;
constexpr DWORD SERVICE_DISABLED = 4;

// Controls.
constexpr DWORD SERVICE_CONTROL_STOP = 1;
constexpr DWORD SERVICE_CONTROL_PAUSE = 2;
constexpr DWORD SERVICE_CONTROL_CONTINUE = 3;
constexpr DWORD SERVICE_CONTROL_INTERROGATE = 4;

// Bits of the controls a service accepts (dwControlsAccepted).
constexpr DWORD SERVICE_ACCEPT_STOP = 0x00000001;
constexpr DWORD SERVICE_ACCEPT_PAUSE_CONTINUE = 0x00000002;
constexpr DWORD SERVICE_ACCEPT_SHUTDOWN = 0x00000004;

// Rights every kind of object carries.
constexpr DWORD STANDARD_RIGHTS_REQUIRED = 0x000F0000;

// Access rights to a service.
constexpr DWORD SERVICE_QUERY_CONFIG = 0x0001;
constexpr DWORD SERVICE_CHANGE_CONFIG = 0x0002;
constexpr DWORD SERVICE_QUERY_STATUS = 0x0004;
constexpr DWORD SERVICE_ENUMERATE_DEPENDENTS = 0x0008;
constexpr DWORD SERVICE_START = 0x0010;
constexpr DWORD SERVICE_STOP = 0x0020;
constexpr DWORD SERVICE_PAUSE_CONTINUE = 0x0040;
constexpr DWORD SERVICE_INTERROGATE = 0x0080;
constexpr DWORD SERVICE_USER_DEFINED_CONTROL = 0x0100;
constexpr DWORD SERVICE_ALL_ACCESS = 0x000F01FF;

// Access rights to a service database.
constexpr DWORD SC_MANAGER_CONNECT = 0x0001;
constexpr DWORD SC_MANAGER_CREATE_SERVICE = 0x0002;
constexpr DWORD SC_MANAGER_ENUMERATE_SERVICE = 0x0004;
constexpr DWORD SC_MANAGER_LOCK = 0x0008;
constexpr DWORD SC_MANAGER_QUERY_LOCK_STATUS = 0x0010;
constexpr DWORD SC_MANAGER_MODIFY_BOOT_CONFIG = 0x0020;
constexpr DWORD SC_MANAGER_ALL_ACCESS = 0x000F003F;

// The one database a computer has.
inline constexpr char SERVICES_ACTIVE_DATABASEA[] = "ServicesActive";
inline constexpr const char* SERVICES_ACTIVE_DATABASE = SERVICES_ACTIVE_DATABASEA;

struct SERVICE_STATUS {
  DWORD dwServiceType;
  DWORD dwCurrentState;
  DWORD dwControlsAccepted;
  DWORD dwWin32ExitCode;
  DWORD dwServiceSpecificExitCode;
  DWORD dwCheckPoint;
  DWORD dwWaitHint;
};
using LPSERVICE_STATUS = SERVICE_STATUS*;

// One entry of an enumeration. The strings lie in the caller's buffer, after
// the entries.
struct ENUM_SERVICE_STATUSA {
  LPSTR lpServiceName;
  LPSTR lpDisplayName;
  SERVICE_STATUS ServiceStatus;
};
using LPENUM_SERVICE_STATUSA = ENUM_SERVICE_STATUSA*;
using ENUM_SERVICE_STATUS = ENUM_SERVICE_STATUSA;
using LPENUM_SERVICE_STATUS = ENUM_SERVICE_STATUSA*;

// A service's configuration. The strings lie in the caller's buffer, after
// the record. lpDependencies is a list of zero-terminated names ended by an
// empty one, group names with a leading '+', or NULL when the service
// depends on nothing; lpServiceStartName is NULL when the service names no
// account.
struct QUERY_SERVICE_CONFIGA {
  DWORD dwServiceType;
  DWORD dwStartType;
  DWORD dwErrorControl;
  LPSTR lpBinaryPathName;
  LPSTR lpLoadOrderGroup;
  DWORD dwTagId;
  LPSTR lpDependencies;
  LPSTR lpServiceStartName;
  LPSTR lpDisplayName;
};
using LPQUERY_SERVICE_CONFIGA = QUERY_SERVICE_CONFIGA*;
using QUERY_SERVICE_CONFIG = QUERY_SERVICE_CONFIGA;
using LPQUERY_SERVICE_CONFIG = QUERY_SERVICE_CONFIGA*;

// Opens the service database of machine ("NAME" or "\\NAME"; NULL or ""
// is this computer). database NULL means SERVICES_ACTIVE_DATABASE, the only
// one there is. NULL on failure.
SC_HANDLE OpenSCManagerA(LPCSTR machine, LPCSTR database, DWORD access);

// Lists the services whose type has a bit of serviceType and whose state
// matches serviceState, in the computer's order, starting at *resume (0 for
// the first). Fills as many entries as fit into buffer, sets *returned to
// their number and, when entries are left, fails with ERROR_MORE_DATA,
// *bytesNeeded the exact size of the rest and *resume the index of the next
// one; when everything was delivered, succeeds with *resume 0. A NULL buffer
// with size 0 only asks for the size. Needs SC_MANAGER_ENUMERATE_SERVICE.
BOOL EnumServicesStatusA(SC_HANDLE manager, DWORD serviceType, DWORD serviceState,
                         LPENUM_SERVICE_STATUSA buffer, DWORD bufferSize, LPDWORD bytesNeeded,
                         LPDWORD returned, LPDWORD resume);

// Opens a service of an open database (needs SC_MANAGER_CONNECT). The
// handle stays usable after the database handle is closed. NULL on failure.
SC_HANDLE OpenServiceA(SC_HANDLE manager, LPCSTR serviceName, DWORD access);

// Reads a service's configuration (needs SERVICE_QUERY_CONFIG). With no
// buffer, or one smaller than the exact size, fails with
// ERROR_INSUFFICIENT_BUFFER and sets *bytesNeeded to that size.
BOOL QueryServiceConfigA(SC_HANDLE service, LPQUERY_SERVICE_CONFIGA config, DWORD bufferSize,
                         LPDWORD bytesNeeded);

// Needs SERVICE_QUERY_STATUS.
BOOL QueryServiceStatus(SC_HANDLE service, LPSERVICE_STATUS status);

// Sends SERVICE_CONTROL_STOP (needs SERVICE_STOP), _PAUSE or _CONTINUE
// (SERVICE_PAUSE_CONTINUE) or _INTERROGATE (SERVICE_INTERROGATE). status
// receives the service's status when it was accepted, and also when it was
// refused because of the service's state.
BOOL ControlService(SC_HANDLE service, DWORD control, LPSERVICE_STATUS status);

// Starts a service (needs SERVICE_START). The back ends take no start
// arguments, so argc must be 0.
BOOL StartServiceA(SC_HANDLE service, DWORD argc, LPCSTR* argv);

// Closes a database or service handle. An unknown, NULL or already closed
// handle fails with ERROR_INVALID_HANDLE.
BOOL CloseServiceHandle(SC_HANDLE handle);

namespace tolvane::advapi::testing {

enum class HandleKind { None, Manager, Service };

// What kind of open handle this is; None for NULL, unknown and closed ones.
HandleKind KindOf(SC_HANDLE handle);

struct HandleCounts {
  long openManagers = 0;  // open now
  long openServices = 0;
  long managersOpened = 0;  // since the last ResetHandleCounters
  long servicesOpened = 0;
  long managersClosed = 0;  // successful closes
  long servicesClosed = 0;
  long failedCloses = 0;  // NULL, unknown or already closed handles
};
HandleCounts GetHandleCounts();

// Zeroes the counters of opens and closes; the open counts stay what they
// are.
void ResetHandleCounters();

}  // namespace tolvane::advapi::testing

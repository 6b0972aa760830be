// SPDX-License-Identifier: GPL-3.0-or-later
// The basic types, handles and constants of the platform that the program and
// every part of the platform layer share. Only what is used is declared; values
// are written out where the platform defines them.
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using BOOL = int;
using INT = int;
using UINT = unsigned int;
using LONG = std::int32_t;
using ULONG = std::uint32_t;
using SHORT = std::int16_t;
using USHORT = std::uint16_t;
using CHAR = char;
using WCHAR = wchar_t;
using TCHAR = char;
using LPBYTE = BYTE*;
using LPDWORD = DWORD*;
using LPVOID = void*;
using LPCVOID = const void*;
using LPSTR = char*;
using LPCSTR = const char*;
using LPTSTR = char*;
using LPCTSTR = const char*;
using LPWSTR = wchar_t*;
using LPCWSTR = const wchar_t*;
using NET_API_STATUS = DWORD;

// Pointer-sized message parameters and results.
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;
using DWORD_PTR = std::uintptr_t;
using UINT_PTR = std::uintptr_t;
using INT_PTR = std::intptr_t;
using LONG_PTR = std::intptr_t;

using COLORREF = DWORD;

#ifndef TRUE
// BOOL is a plain int, so a condition holds for any non-zero value, but a comparison with TRUE
// holds for 1 alone: a BOOL of 2 passes if (b) and fails b == TRUE.
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// Handles are distinct pointer types so that they cannot be mixed up.
#define TOLVANE_DECLARE_HANDLE(name) \
  struct name##__;                   \
  using name = name##__*
// Becomes struct HWND__; using HWND = HWND__*; and the struct gets no body here, so a handle can
// be passed and compared but not dereferenced. Passing an HICON where an HWND is expected does not
// compile.
TOLVANE_DECLARE_HANDLE(HWND);
TOLVANE_DECLARE_HANDLE(HINSTANCE);
TOLVANE_DECLARE_HANDLE(HICON);
// Bitmaps, fonts and brushes turn into HGDIOBJ without a cast, as it is void*; the way back needs
// a cast, and there the compiler cannot check the kind.
TOLVANE_DECLARE_HANDLE(HBITMAP);
TOLVANE_DECLARE_HANDLE(HFONT);
TOLVANE_DECLARE_HANDLE(HBRUSH);
TOLVANE_DECLARE_HANDLE(HDC);
TOLVANE_DECLARE_HANDLE(HKEY);
TOLVANE_DECLARE_HANDLE(HIMAGELIST);
TOLVANE_DECLARE_HANDLE(HTREEITEM);
TOLVANE_DECLARE_HANDLE(SC_HANDLE);
#undef TOLVANE_DECLARE_HANDLE
using HMODULE = HINSTANCE;
using HCURSOR = HICON;
using HGDIOBJ = void*;
using HLOCAL = void*;

// The count includes the terminating null, so a buffer of MAX_PATH characters holds a path of at
// most 259.
#define MAX_PATH 260

// Error codes of the platform's numbering.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_BAD_FORMAT = 11;
constexpr DWORD ERROR_INVALID_DATA = 13;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_INVALID_NAME = 123;
constexpr DWORD ERROR_MORE_DATA = 234;
constexpr DWORD ERROR_NO_MORE_ITEMS = 259;
// The values step back after this line, from 1053 to 1051 and 1052, so nothing may take the list
// to be sorted by number.
constexpr DWORD ERROR_SERVICE_REQUEST_TIMEOUT = 1053;
constexpr DWORD ERROR_DEPENDENT_SERVICES_RUNNING = 1051;
constexpr DWORD ERROR_INVALID_SERVICE_CONTROL = 1052;
constexpr DWORD ERROR_SERVICE_NO_THREAD = 1054;
constexpr DWORD ERROR_SERVICE_DATABASE_LOCKED = 1055;
constexpr DWORD ERROR_SERVICE_ALREADY_RUNNING = 1056;
constexpr DWORD ERROR_SERVICE_DISABLED = 1058;
constexpr DWORD ERROR_SERVICE_DOES_NOT_EXIST = 1060;
constexpr DWORD ERROR_SERVICE_CANNOT_ACCEPT_CTRL = 1061;
constexpr DWORD ERROR_SERVICE_NOT_ACTIVE = 1062;
constexpr DWORD ERROR_DATABASE_DOES_NOT_EXIST = 1065;
constexpr DWORD ERROR_SERVICE_DEPENDENCY_FAIL = 1068;
constexpr DWORD ERROR_SERVICE_LOGON_FAILED = 1069;
constexpr DWORD ERROR_SERVICE_MARKED_FOR_DELETE = 1072;
constexpr DWORD ERROR_INVALID_COMPUTERNAME = 1210;
constexpr DWORD ERROR_NO_NETWORK = 1222;
constexpr DWORD RPC_S_SERVER_UNAVAILABLE = 1722;
constexpr DWORD ERROR_NO_BROWSER_SERVERS_FOUND = 6118;
// Equal to ERROR_SUCCESS, and NET_API_STATUS is a DWORD, so one test against 0 serves both
// families of codes.
constexpr DWORD NERR_Success = 0;
constexpr DWORD NERR_ServiceNotInstalled = 2184;

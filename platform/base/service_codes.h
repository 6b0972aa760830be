// SPDX-License-Identifier: GPL-3.0-or-later
// The service manager's numbers that the back ends answer with. Written out
// here because the back ends sit below the API faces that declare them.
#pragma once

#include "platform/base/win32types.h"

namespace tolvane::codes {

// Service types.
constexpr DWORD kKernelDriver = 0x01;
constexpr DWORD kFileSystemDriver = 0x02;
constexpr DWORD kOwnProcess = 0x10;
constexpr DWORD kShareProcess = 0x20;
constexpr DWORD kRecognizerDriver = 0x08;
// The type masks of an enumeration: services, drivers, both.
constexpr DWORD kTypeWin32 = kOwnProcess | kShareProcess;
constexpr DWORD kTypeDriver = kKernelDriver | kFileSystemDriver | kRecognizerDriver;
constexpr DWORD kTypeAll = kTypeWin32 | kTypeDriver;

// Current states.
constexpr DWORD kStopped = 1;
constexpr DWORD kStartPending = 2;
constexpr DWORD kStopPending = 3;
constexpr DWORD kRunning = 4;
constexpr DWORD kContinuePending = 5;
constexpr DWORD kPausePending = 6;
constexpr DWORD kPaused = 7;

// Start types.
constexpr DWORD kBootStart = 0;
constexpr DWORD kSystemStart = 1;
constexpr DWORD kAutoStart = 2;
constexpr DWORD kDemandStart = 3;
constexpr DWORD kDisabled = 4;

constexpr DWORD kErrorNormal = 1;

// Controls and the bits of the controls a service accepts.
constexpr DWORD kControlStop = 1;
constexpr DWORD kControlPause = 2;
constexpr DWORD kControlContinue = 3;
constexpr DWORD kControlInterrogate = 4;
constexpr DWORD kAcceptStop = 0x01;
constexpr DWORD kAcceptPauseContinue = 0x02;

// State masks of an enumeration.
constexpr DWORD kStateActive = 1;
constexpr DWORD kStateInactive = 2;
constexpr DWORD kStateAll = kStateActive | kStateInactive;

// Every access to a service database, and to a service.
constexpr DWORD kManagerAllAccess = 0xF003F;
constexpr DWORD kServiceAllAccess = 0xF01FF;

inline bool StateMatches(DWORD state, DWORD stateMask) {
  return state == kStopped ? (stateMask & kStateInactive) != 0 : (stateMask & kStateActive) != 0;
}

}  // namespace tolvane::codes

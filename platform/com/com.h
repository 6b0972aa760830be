// SPDX-License-Identifier: GPL-3.0-or-later
// The component runtime's per-thread initialisation. Parts of the platform
// that load files by name through it (the list view's background picture)
// work only on a thread that initialised it.
#pragma once

#include "platform/base/win32types.h"

using HRESULT = LONG;
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;

// S_OK the first time on a thread, S_FALSE when it was initialised already
// (each call still needs its CoUninitialize).
HRESULT CoInitialize(LPVOID reserved);
// Releases one initialisation of the calling thread; nothing when there is none.
void CoUninitialize();

namespace tolvane::com {

// Whether the calling thread has the runtime initialised.
bool IsInitialized();
// The calling thread's count of initialisations not yet released.
int InitializationCount();

}  // namespace tolvane::com

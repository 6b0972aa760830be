// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/com/com.h"

namespace {
thread_local int t_initializations = 0;
}

// Tests the count before raising it: S_OK from 0, S_FALSE from 1.
HRESULT CoInitialize(LPVOID /*reserved*/) { return t_initializations++ == 0 ? S_OK : S_FALSE; }

void CoUninitialize() {
  // Without the check a surplus call would leave -1, and the next CoInitialize would answer
  // S_FALSE.
  if (t_initializations > 0) --t_initializations;
}

namespace tolvane::com {

bool IsInitialized() { return t_initializations > 0; }
int InitializationCount() { return t_initializations; }

}  // namespace tolvane::com

// SPDX-License-Identifier: GPL-3.0-or-later
// A refresh of one computer done with the console's own calls, as its list
// does it (the sizing pass for services and drivers at once, the listing
// pass for one type, an open and a configuration read a row), for the tests
// and benchmarks that meet the real back ends through the service manager
// face.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/base/win32types.h"

namespace tolvane::testing {

// What the refresh found: whether the listing pass succeeded (else its
// error), the rows, and how many of them could be opened.
struct Refresh {
  BOOL listed = FALSE;
  DWORD error = 0;
  std::vector<std::string> names;
  std::vector<std::string> displayNames;
  std::vector<DWORD> startTypes;
  std::size_t opened = 0;
};

// type: SERVICE_WIN32 or SERVICE_DRIVER. sizeBoth: the sizing pass asks for
// both, as the console does; false asks for the type alone.
Refresh RefreshOf(const std::string& machine, DWORD type, bool sizeBoth = true);

}  // namespace tolvane::testing

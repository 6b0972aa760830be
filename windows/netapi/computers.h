// SPDX-License-Identifier: GPL-3.0-or-later
// The list of computers that the Windows build's network browser answers:
// this computer, then the ones Windows' browser lists, each name once
// (names compared without regard to case, as Windows compares them).
#pragma once

#include <string>
#include <vector>

namespace tolvane::netapi {

std::vector<std::wstring> ComputersToList(const std::wstring& self,
                                          const std::vector<std::wstring>& listed);

}  // namespace tolvane::netapi

// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's own opener and default programs, read from the xdg settings.
#pragma once

#include <memory>

#include "platform/backend/backend.h"

namespace tolvane::xdg {

std::shared_ptr<backend::ShellBackend> MakeShellBackend();
std::shared_ptr<backend::RegistryBackend> MakeRegistryBackend();

}  // namespace tolvane::xdg

// SPDX-License-Identifier: GPL-3.0-or-later
// libkmod's objects with owners, and a context made as the drivers back end
// needs it: quiet, on a modules folder, with the configuration asked for.
#pragma once

#include <libkmod.h>
#include <memory>
#include <string>
#include <vector>

namespace tolvane::linux_be::kmod {

struct CtxUnref {
  void operator()(kmod_ctx* ctx) const { kmod_unref(ctx); }
};
using Context = std::unique_ptr<kmod_ctx, CtxUnref>;

struct ModuleUnref {
  void operator()(kmod_module* m) const { kmod_module_unref(m); }
};
using Module = std::unique_ptr<kmod_module, ModuleUnref>;

// A context of dir (empty: the running kernel's folder) reading the
// configuration of configPaths (empty: the system's), or none at all.
Context NewContext(const std::string& dir, const std::vector<std::string>& configPaths,
                   bool noConfig);

}  // namespace tolvane::linux_be::kmod

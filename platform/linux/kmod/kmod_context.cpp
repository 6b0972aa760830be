// SPDX-License-Identifier: GPL-3.0-or-later
// The libkmod context of the drivers back end.

#include "platform/linux/kmod/kmod_context.h"

namespace tolvane::linux_be::kmod {

Context NewContext(const std::string& dir, const std::vector<std::string>& configPaths,
                   bool noConfig) {
  std::vector<const char*> paths;
  for (const auto& p : configPaths) paths.push_back(p.c_str());
  paths.push_back(nullptr);
  const char* const* config = nullptr;
  if (noConfig || !configPaths.empty()) config = paths.data();
  if (noConfig) paths.front() = nullptr;
  Context ctx(kmod_new(dir.empty() ? nullptr : dir.c_str(), config));
  if (ctx) kmod_set_log_priority(ctx.get(), 0);  // no chatter on stderr
  return ctx;
}

}  // namespace tolvane::linux_be::kmod

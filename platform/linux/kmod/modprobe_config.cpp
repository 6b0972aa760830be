// The modules the modprobe configuration refuses, as libkmod reads it.

#include "platform/linux/kmod/modprobe_config.h"

#include "platform/linux/kmod/kmod_context.h"
#include "platform/linux/kmod/module_names.h"

namespace tolvane::linux_be::kmod {

std::set<std::string> RefusedModules(const std::string& dir,
                                     const std::vector<std::string>& configPaths) {
  std::set<std::string> refused;
  Context ctx = NewContext(dir, configPaths, false);
  if (!ctx) return refused;
  for (auto* iter :
       {kmod_config_get_blacklists(ctx.get()), kmod_config_get_install_commands(ctx.get())}) {
    while (iter != nullptr && kmod_config_iter_next(iter)) {
      const char* key = kmod_config_iter_get_key(iter);
      if (key != nullptr) refused.insert(ModuleNameOf(key));
    }
    if (iter != nullptr) kmod_config_iter_free_iter(iter);
  }
  return refused;
}

}  // namespace tolvane::linux_be::kmod

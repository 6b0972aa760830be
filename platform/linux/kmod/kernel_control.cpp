// SPDX-License-Identifier: GPL-3.0-or-later
// The running kernel's module control: the capability to load modules, and
// libkmod's probe and removal.

#include "platform/linux/kmod/kernel_control.h"

#include <cerrno>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>

#include "platform/linux/kmod/kmod_context.h"

namespace tolvane::linux_be::kmod {
namespace {

bool HasModuleCapability() {
  __user_cap_header_struct header{};
  header.version = _LINUX_CAPABILITY_VERSION_3;
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
  if (::syscall(SYS_capget, &header, data) != 0) return false;
  return (data[CAP_SYS_MODULE / 32].effective & (1u << (CAP_SYS_MODULE % 32))) != 0;
}

class KernelControl : public ModuleControl {
 public:
  KernelControl(std::string dir, std::vector<std::string> config)
      : m_dir(std::move(dir)), m_config(std::move(config)) {}

  bool Permitted() override { return HasModuleCapability(); }

  int Insert(const std::string& name) override {
    Module mod;
    int r = Lookup(name, mod);
    if (r < 0) return r;
    // modprobe.d "install" lines are shell commands; they are never run from
    // here (a module that has one is shown disabled and refused).
    r = kmod_module_probe_insert_module(mod.get(),
                                        KMOD_PROBE_IGNORE_COMMAND | KMOD_PROBE_APPLY_BLACKLIST,
                                        nullptr, nullptr, nullptr, nullptr);
    return r > 0 ? kBlacklisted : r;
  }

  int Remove(const std::string& name) override {
    Module mod;
    int r = Lookup(name, mod);
    if (r < 0) return r;
    return kmod_module_remove_module(mod.get(), 0);
  }

 private:
  int Lookup(const std::string& name, Module& mod) {
    if (!m_ctx) m_ctx = NewContext(m_dir, m_config, false);
    if (!m_ctx) return -ENOMEM;
    kmod_module* raw = nullptr;
    int r = kmod_module_new_from_name(m_ctx.get(), name.c_str(), &raw);
    if (r < 0) return r;
    mod.reset(raw);
    return 0;
  }

  std::string m_dir;
  std::vector<std::string> m_config;
  Context m_ctx;
};

}  // namespace

std::shared_ptr<ModuleControl> MakeKernelControl(std::string dir, std::vector<std::string> config) {
  return std::make_shared<KernelControl>(std::move(dir), std::move(config));
}

}  // namespace tolvane::linux_be::kmod

// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated network's registry: default values of keys, keys above a
// listed one, letter case aside.

#include <memory>
#include <mutex>

#include "platform/base/text.h"
#include "platform/sim/sim_state.h"

namespace tolvane::sim {
namespace {

class SimRegistry : public backend::RegistryBackend {
 public:
  explicit SimRegistry(std::shared_ptr<Network> network) : m_network(std::move(network)) {}

  std::optional<std::optional<std::string>> DefaultValue(const std::string& root,
                                                         const std::string& path) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    std::string key = text::ToLower(path.empty() ? root : root + "\\" + path);
    auto it = state.registry.lower_bound(key);
    if (it != state.registry.end() && it->first == key) return it->second;
    // A key above a listed one exists, without a value of its own.
    std::string below = key + "\\";
    it = state.registry.lower_bound(below);
    if (it != state.registry.end() && it->first.compare(0, below.size(), below) == 0) {
      return std::optional<std::string>{};
    }
    if (path.empty()) return std::optional<std::string>{};  // a root always exists
    return std::nullopt;
  }

 private:
  std::shared_ptr<Network> m_network;
};

}  // namespace

std::shared_ptr<backend::RegistryBackend> MakeRegistry(std::shared_ptr<Network> network) {
  return std::make_shared<SimRegistry>(std::move(network));
}

}  // namespace tolvane::sim

// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated network behind the link tests. Its registry counts the keys
// it is asked about, so a test can tell that the fallback never looked, and
// its shell keeps the argument lists of the programs it was asked to start.
// Every link test installs one: the real back ends would ask the desktop and
// could start a real browser.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/sim/sim.h"

namespace tolvane::testing {

class LinkNetwork {
 public:
  // adjust may replace back ends before they are installed.
  explicit LinkNetwork(const std::string& json,
                       const std::function<void(backend::Backends&)>& adjust = {}) {
    std::string error;
    std::optional<backend::Backends> backends = sim::LoadText(json, "link-test.json", error);
    if (!backends) {
      ADD_FAILURE() << "the test network does not load: " << error;
      return;
    }
    m_network = sim::NetworkOf(*backends);
    m_registry = std::make_shared<CountingRegistry>(backends->registry);
    backends->registry = m_registry;
    if (adjust) adjust(*backends);
    backend::InstallForTesting(*backends);
  }
  ~LinkNetwork() { backend::ResetForTesting(); }
  LinkNetwork(const LinkNetwork&) = delete;
  LinkNetwork& operator=(const LinkNetwork&) = delete;

  int RegistryLookups() const { return m_registry != nullptr ? m_registry->lookups : 0; }

  // The argument lists the shell was asked to start programs with.
  std::vector<std::vector<std::string>> Started() const {
    std::vector<std::vector<std::string>> started;
    if (m_network == nullptr) return started;
    for (const sim::ShellCall& call : m_network->ShellLog()) {
      if (call.kind == sim::ShellCall::Kind::Spawn) started.push_back(call.argv);
    }
    return started;
  }

 private:
  class CountingRegistry : public backend::RegistryBackend {
   public:
    explicit CountingRegistry(std::shared_ptr<backend::RegistryBackend> inner)
        : m_inner(std::move(inner)) {}
    std::optional<std::optional<std::string>> DefaultValue(const std::string& root,
                                                           const std::string& path) override {
      ++lookups;
      return m_inner->DefaultValue(root, path);
    }
    int lookups = 0;

   private:
    std::shared_ptr<backend::RegistryBackend> m_inner;
  };

  std::shared_ptr<sim::Network> m_network;
  std::shared_ptr<CountingRegistry> m_registry;
};

}  // namespace tolvane::testing

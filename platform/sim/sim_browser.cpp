// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated network's browser: its computers in the file's order.

#include <memory>
#include <mutex>

#include "platform/base/server_codes.h"
#include "platform/base/utf8.h"
#include "platform/sim/sim_state.h"

namespace tolvane::sim {
namespace {

class SimBrowser : public backend::BrowserBackend {
 public:
  explicit SimBrowser(std::shared_ptr<Network> network) : m_network(std::move(network)) {}

  DWORD EnumerateServers(DWORD serverType, std::vector<backend::ServerEntry>& servers) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    servers.clear();
    if (!state.browser.running) return state.browser.error;
    for (const SimComputer& computer : state.computers) {
      DWORD type = codes::kServerWorkstation | codes::kServerServer;
      if (computer.spec.nt) type |= codes::kServerNt;
      if ((type & serverType) == 0) continue;
      if (state.browser.moreDataAfter && servers.size() >= *state.browser.moreDataAfter) {
        break;
      }
      servers.push_back(backend::ServerEntry{text::WideFromUtf8(computer.spec.name),
                                             computer.spec.platformId, type});
    }
    return state.browser.moreDataAfter ? ERROR_MORE_DATA : ERROR_SUCCESS;
  }

 private:
  std::shared_ptr<Network> m_network;
};

}  // namespace

std::shared_ptr<backend::BrowserBackend> MakeBrowser(std::shared_ptr<Network> network) {
  return std::make_shared<SimBrowser>(std::move(network));
}

}  // namespace tolvane::sim

// SPDX-License-Identifier: GPL-3.0-or-later
// The simulated network's shell: outcomes from the file, every call logged,
// nothing started.

#include <memory>
#include <mutex>

#include "platform/sim/sim_state.h"

namespace tolvane::sim {
namespace {

// Finds the result for a target or program in the ShellSpec maps, falls back to the spec's general
// result, and appends a ShellCall to the log that Network::ShellLog copies out. Lookup and logging
// share one hold of the network mutex, so the log keeps the order in which calls were answered.
class SimShell : public backend::ShellBackend {
 public:
  explicit SimShell(std::shared_ptr<Network> network) : m_network(std::move(network)) {}

  int Execute(const std::string& verb, const std::string& target, int showCommand) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    auto it = state.shell.execute.find(target);
    int result = it != state.shell.execute.end() ? it->second : state.shell.executeResult;
    ShellCall call;
    call.kind = ShellCall::Kind::Execute;
    call.verb = verb;
    call.target = target;
    call.showCommand = showCommand;
    call.result = result;
    state.shellLog.push_back(std::move(call));
    return result;
  }

  unsigned Spawn(const std::vector<std::string>& argv, int showCommand) override {
    State& state = Access::Of(*m_network);
    std::lock_guard lock(state.mutex);
    // An empty argv has no argv[0] to read, so it goes straight to the general result. Otherwise
    // argv[0] alone picks the result, matched exactly, and the other arguments are only logged.
    auto it = argv.empty() ? state.shell.spawn.end() : state.shell.spawn.find(argv[0]);
    unsigned result = it != state.shell.spawn.end() ? it->second : state.shell.spawnResult;
    ShellCall call;
    call.kind = ShellCall::Kind::Spawn;
    call.argv = argv;
    call.showCommand = showCommand;
    call.result = static_cast<long>(result);
    state.shellLog.push_back(std::move(call));
    return result;
  }

 private:
  std::shared_ptr<Network> m_network;
};

}  // namespace

std::shared_ptr<backend::ShellBackend> MakeShell(std::shared_ptr<Network> network) {
  return std::make_shared<SimShell>(std::move(network));
}

}  // namespace tolvane::sim

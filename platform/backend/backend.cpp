#include "platform/backend/backend.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "platform/linux/linux_backends.h"
#include "platform/sim/sim.h"

namespace tolvane::backend {
namespace {

std::mutex g_mutex;
bool g_chosen = false;
Backends g_backends;

bool ChooseLocked(std::string& error) {
  if (g_chosen) return true;
  const char* path = std::getenv("TOLVANE_SIMULATED_NETWORK");
  if (path != nullptr && *path != '\0') {
    std::optional<Backends> simulated = sim::LoadFile(path, error);
    if (!simulated) return false;
    g_backends = *simulated;
  } else {
    g_backends = linux_be::MakeBackends();
  }
  if (g_backends.version == 0) g_backends.version = kNtVersion;
  g_chosen = true;
  return true;
}

}  // namespace

bool Choose(std::string& error) {
  std::lock_guard lock(g_mutex);
  return ChooseLocked(error);
}

const Backends& Current() {
  std::lock_guard lock(g_mutex);
  std::string error;
  if (!ChooseLocked(error)) {
    std::fprintf(stderr, "tolvane: %s\n", error.c_str());
    std::exit(2);
  }
  return g_backends;
}

void InstallForTesting(const Backends& backends) {
  std::lock_guard lock(g_mutex);
  g_backends = backends;
  if (g_backends.version == 0) g_backends.version = kNtVersion;
  g_chosen = true;
}

void ResetForTesting() {
  std::lock_guard lock(g_mutex);
  g_backends = Backends{};
  g_chosen = false;
}

}  // namespace tolvane::backend

// SPDX-License-Identifier: GPL-3.0-or-later
// The back ends in place, and what installing them hands to the parts of the
// platform that know no back end.

#include "platform/backend/backend.h"

#include <mutex>
#include <utility>

#include "platform/base/process.h"

namespace tolvane::backend {
namespace {

std::mutex g_mutex;
Backends g_backends;

}  // namespace

const Backends& Current() {
  std::lock_guard lock(g_mutex);
  return g_backends;
}

void Install(const Backends& backends) {
  process::Given given;
  if (backends.version != 0) given.version = backends.version;
  if (auto shell = backends.shell) {
    given.opener = [shell](const std::string& verb, const std::string& target, int show) {
      return shell->Execute(verb, target, show);
    };
  }
  {
    std::lock_guard lock(g_mutex);
    g_backends = backends;
    g_backends.version = given.version;
  }
  process::Set(std::move(given));
}

void ResetForTesting() {
  {
    std::lock_guard lock(g_mutex);
    g_backends = Backends{};
  }
  process::Set({});
}

}  // namespace tolvane::backend

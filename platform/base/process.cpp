// SPDX-License-Identifier: GPL-3.0-or-later
// The version word and the document opener that start-up hands over.

#include "platform/base/process.h"

#include <mutex>
#include <utility>

namespace tolvane::process {
namespace {

std::mutex g_mutex;
Given g_given;

}  // namespace

void Set(Given given) {
  std::lock_guard lock(g_mutex);
  g_given = std::move(given);
}

DWORD Version() {
  std::lock_guard lock(g_mutex);
  return g_given.version;
}

Opener DocumentOpener() {
  std::lock_guard lock(g_mutex);
  return g_given.opener;
}

}  // namespace tolvane::process

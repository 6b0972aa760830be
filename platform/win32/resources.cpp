// SPDX-License-Identifier: GPL-3.0-or-later
// The table of the program's resources, keyed by type and number or name.

#include "platform/win32/resources.h"

#include <map>
#include <mutex>
#include <utility>

#include "platform/base/text.h"

namespace tolvane::res {
namespace {

// Maps a resource's type and normalised name to the caller's bytes. Register and Find build the
// same key through KeyOf and take the same mutex. Only the pointer is stored, so what Find returns
// stays usable after the lock is released.
struct Entry {
  const void* data;
  std::size_t size;
};

using Key = std::pair<int, std::string>;

// Built on first use, so it is ready even for a registration that runs during static
// initialisation.
std::map<Key, Entry>& Table() {
  static std::map<Key, Entry> table;
  return table;
}

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}

Key KeyOf(Type type, LPCSTR name) { return {static_cast<int>(type), NameKey(name)}; }

}  // namespace

// Number 7 becomes "#7" and "About" becomes "about".
std::string NameKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  return tolvane::text::ToLower(name);
}

bool Register(Type type, LPCSTR name, const void* data, std::size_t size) {
  if (name == nullptr || data == nullptr) return false;
  std::lock_guard lock(TableMutex());
  // emplace leaves an existing entry alone, so the first registration wins.
  return Table().emplace(KeyOf(type, name), Entry{data, size}).second;
}

const void* Find(Type type, LPCSTR name, std::size_t* size) {
  if (name == nullptr) return nullptr;
  std::lock_guard lock(TableMutex());
  auto it = Table().find(KeyOf(type, name));
  if (it == Table().end()) return nullptr;
  if (size != nullptr) *size = it->second.size;
  return it->second.data;
}

}  // namespace tolvane::res

// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/advapi/registry.h"

#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>

#include "platform/backend/backend.h"

namespace {

struct OpenKey {
  std::string root;  // "HKEY_CLASSES_ROOT" and so on
  std::string path;  // backslash-separated, empty for the root itself
  REGSAM access = 0;
};

std::mutex g_mutex;
std::map<std::uintptr_t, OpenKey> g_keys;
// Handle values are never reused, so a key used after it was closed is told
// apart from whatever was opened later.
std::uintptr_t g_nextHandle = 0x1000;

std::optional<std::string> PredefinedRootName(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return "HKEY_CLASSES_ROOT";
  if (key == HKEY_CURRENT_USER) return "HKEY_CURRENT_USER";
  if (key == HKEY_LOCAL_MACHINE) return "HKEY_LOCAL_MACHINE";
  if (key == HKEY_USERS) return "HKEY_USERS";
  return std::nullopt;
}

// The root and path a handle stands for, or nullopt for a handle that is not
// open. Predefined roots carry every access right.
std::optional<OpenKey> Resolve(HKEY key) {
  if (std::optional<std::string> root = PredefinedRootName(key)) {
    return OpenKey{*root, "", ~REGSAM{0}};
  }
  std::lock_guard lock(g_mutex);
  auto it = g_keys.find(reinterpret_cast<std::uintptr_t>(key));
  if (it == g_keys.end()) return std::nullopt;
  return it->second;
}

std::string JoinPath(const std::string& path, LPCSTR subKey) {
  if (subKey == nullptr || *subKey == '\0') return path;
  if (path.empty()) return subKey;
  return path + "\\" + subKey;
}

// nullopt: the key does not exist. Otherwise its default value, nullopt inside
// when it has none.
std::optional<std::optional<std::string>> ReadDefault(const OpenKey& key) {
  const auto& registry = tolvane::backend::Current().registry;
  if (!registry) return std::nullopt;
  return registry->DefaultValue(key.root, key.path);
}

}  // namespace

LONG RegOpenKeyEx(HKEY root, LPCSTR subKey, DWORD /*options*/, REGSAM access, HKEY* result) {
  if (result == nullptr) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::optional<OpenKey> parent = Resolve(root);
  if (!parent) return ERROR_INVALID_HANDLE;

  OpenKey key{parent->root, JoinPath(parent->path, subKey), access};
  // A root always exists; any other key exists when the back end knows it.
  if (!key.path.empty() && !ReadDefault(key)) return ERROR_FILE_NOT_FOUND;

  std::lock_guard lock(g_mutex);
  std::uintptr_t handle = g_nextHandle;
  g_nextHandle += 4;
  g_keys.emplace(handle, std::move(key));
  *result = reinterpret_cast<HKEY>(handle);
  return ERROR_SUCCESS;
}

LONG RegQueryValue(HKEY key, LPCSTR subKey, LPSTR value, LONG* size) {
  if (value != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
  if (size != nullptr && *size < 0) return ERROR_INVALID_PARAMETER;
  std::optional<OpenKey> parent = Resolve(key);
  if (!parent) return ERROR_INVALID_HANDLE;
  // Reading the key's own value needs the right to query it; a subkey is
  // opened afresh for querying, as RegOpenKeyEx with KEY_QUERY_VALUE would.
  const bool ownValue = subKey == nullptr || *subKey == '\0';
  if (ownValue && (parent->access & KEY_QUERY_VALUE) == 0) {
    return ERROR_ACCESS_DENIED;
  }

  OpenKey target{parent->root, JoinPath(parent->path, subKey), KEY_QUERY_VALUE};
  std::optional<std::optional<std::string>> stored = ReadDefault(target);
  if (!stored) {
    // The root of a tree exists even when the back end has nothing under it.
    if (!target.path.empty()) return ERROR_FILE_NOT_FOUND;
    stored.emplace();
  }
  // A value is a terminated text: anything after an embedded zero is not
  // part of it.
  std::string text = stored->value_or("");
  text.resize(std::strlen(text.c_str()));

  const LONG needed = static_cast<LONG>(text.size() + 1);
  if (size == nullptr) return ERROR_SUCCESS;
  if (value == nullptr) {
    *size = needed;
    return ERROR_SUCCESS;
  }
  if (*size < needed) {
    if (*size > 0) value[0] = '\0';
    *size = needed;
    return ERROR_MORE_DATA;
  }
  std::memcpy(value, text.c_str(), text.size() + 1);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (PredefinedRootName(key)) return ERROR_SUCCESS;
  std::lock_guard lock(g_mutex);
  if (g_keys.erase(reinterpret_cast<std::uintptr_t>(key)) == 0) {
    return ERROR_INVALID_HANDLE;
  }
  return ERROR_SUCCESS;
}

namespace tolvane::advapi::testing {

std::size_t OpenKeyCount() {
  std::lock_guard lock(g_mutex);
  return g_keys.size();
}

}  // namespace tolvane::advapi::testing

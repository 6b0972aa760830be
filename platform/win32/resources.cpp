// The table of the program's resources, keyed by type and number or name.

#include "platform/win32/resources.h"

#include <cctype>
#include <map>
#include <mutex>
#include <utility>

namespace tolvane::res {
namespace {

struct Entry {
  const void* data;
  std::size_t size;
};

using Key = std::pair<int, std::string>;

std::map<Key, Entry>& Table() {
  static std::map<Key, Entry> table;
  return table;
}

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}

Key KeyOf(Type type, LPCSTR name) {
  std::string text;
  if (IS_INTRESOURCE(name)) {
    text = "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  } else {
    text = name;
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return {static_cast<int>(type), text};
}

}  // namespace

bool Register(Type type, LPCSTR name, const void* data, std::size_t size) {
  if (name == nullptr || data == nullptr) return false;
  std::lock_guard lock(TableMutex());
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

#include "platform/linux/ssh/directory.h"

#include <mutex>
#include <utility>
#include <vector>

#include "platform/base/text.h"

namespace tolvane::linux_be::ssh {
namespace {

struct Directory {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> entries;
};

Directory& TheDirectory() {
  static Directory directory;
  return directory;
}

}  // namespace

void ForgetComputers() {
  Directory& d = TheDirectory();
  std::lock_guard lock(d.mutex);
  d.entries.clear();
}

void RememberComputer(const std::string& name, const std::string& destination) {
  Directory& d = TheDirectory();
  std::lock_guard lock(d.mutex);
  for (auto& [known, where] : d.entries)
    if (text::EqualsIgnoringCase(known, name)) {
      where = destination;
      return;
    }
  d.entries.emplace_back(name, destination);
}

std::string DestinationOf(const std::string& name) {
  Directory& d = TheDirectory();
  std::lock_guard lock(d.mutex);
  for (const auto& [known, where] : d.entries)
    if (text::EqualsIgnoringCase(known, name)) return where;
  return name;
}

}  // namespace tolvane::linux_be::ssh

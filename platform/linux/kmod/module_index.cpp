// SPDX-License-Identifier: GPL-3.0-or-later
// The module index and the kernel's list of loaded modules, read from their
// texts.

#include "platform/linux/kmod/module_index.h"

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string_view>
#include <sys/utsname.h>

#include "platform/linux/kmod/module_names.h"

namespace tolvane::linux_be::kmod {
namespace {

// Turns the texts of modules.dep, modules.builtin, modules.builtin.modinfo and /proc/modules into
// records found by module name. The index is filled in three passes whose order matters: module
// files first, then built-in modules, which override files of the same name, and last the
// descriptions, which attach only to built-in records already there. Loaded modules go into a map
// of their own. Everything is parsed from strings handed in; the system is asked only for the
// running kernel's release.
bool IsFileSystemPath(std::string_view relative) { return relative.starts_with("kernel/fs/"); }

}  // namespace

std::string ResolveDir(const std::string& dir) {
  if (!dir.empty()) return dir;
  struct utsname u {};
  if (::uname(&u) != 0) return "/lib/modules";
  return std::string("/lib/modules/") + u.release;
}

std::map<std::string, Loaded> ReadLoaded(const std::string& procModules) {
  std::map<std::string, Loaded> loaded;
  std::istringstream in(procModules);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    std::string name, size, refcount, users, state;
    // A line with fewer than five fields is skipped; whatever follows the state is ignored.
    if (!(fields >> name >> size >> refcount >> users >> state)) continue;
    Loaded l;
    l.state = state;
    // Text that is no number, such as "-", counts as 0.
    l.refcount = std::strtol(refcount.c_str(), nullptr, 10);
    l.permanent = users.find("[permanent]") != std::string::npos;
    // The users field mixes module names with markers, so the markers are cut out first:
    // "[permanent]," leaves nothing and means no users, while "snd_pcm,[permanent]," leaves
    // "snd_pcm," and means some.
    std::string others = users;
    for (const char* marker : {"[permanent],", "[unsafe],"}) {
      auto at = others.find(marker);
      if (at != std::string::npos) others.erase(at, std::strlen(marker));
    }
    l.users = others != "-" && !others.empty();
    loaded[name] = l;
  }
  return loaded;
}

Index::Index(const std::string& dir, const std::string& depText, const std::string& builtinText,
             const std::string& modinfo) {
  std::istringstream dep(depText);
  std::string line;
  while (std::getline(dep, line)) {
    auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    std::string relative = line.substr(0, colon);
    Record r;
    r.name = ModuleNameOf(relative);
    // ":" alone, or a file named ".ko": no module to list.
    if (r.name.empty()) continue;
    r.path = relative.front() == '/' ? relative : dir + "/" + relative;
    // Tested on the path as listed, so an absolute one never counts as a file system.
    r.fileSystem = IsFileSystemPath(relative);
    std::istringstream deps(line.substr(colon + 1));
    std::string d;
    while (deps >> d) r.dependencies.push_back(ModuleNameOf(d));
    Add(std::move(r));
  }
  std::istringstream builtin(builtinText);
  while (std::getline(builtin, line)) {
    Record r;
    r.name = ModuleNameOf(line);
    if (r.name.empty()) continue;
    r.builtin = true;
    r.fileSystem = IsFileSystemPath(line);
    Add(std::move(r));
  }
  // "name.key=value" records, one after another, each ended by a zero.
  for (std::size_t at = 0; at < modinfo.size();) {
    std::size_t end = modinfo.find('\0', at);
    if (end == std::string::npos) end = modinfo.size();
    std::string_view record(modinfo.data() + at, end - at);
    // For a last record without its zero this lands past the end, which stops the loop.
    at = end + 1;
    auto dot = record.find('.');
    if (dot == std::string_view::npos) continue;
    std::string_view rest = record.substr(dot + 1);
    if (!rest.starts_with("description=")) continue;
    auto found = m_byName.find(ModuleNameOf(std::string(record.substr(0, dot))));
    // A loadable module of that name keeps its record untouched; of several descriptions the last
    // one stays.
    if (found != m_byName.end() && m_records[found->second].builtin)
      m_records[found->second].builtinDescription =
          std::string(rest.substr(std::strlen("description=")));
  }
}

void Index::Add(Record r) {
  // The size before the push is the new record's position. When two module files share a name, the
  // first stays and the second is dropped.
  auto [it, added] = m_byName.emplace(r.name, m_records.size());
  if (added) {
    m_records.push_back(std::move(r));
  } else if (r.builtin) {
    // Built into this kernel: a file of the same name is never loaded.
    Record& known = m_records[it->second];
    known.builtin = true;
    known.path.clear();
    known.dependencies.clear();
  }
}

}  // namespace tolvane::linux_be::kmod

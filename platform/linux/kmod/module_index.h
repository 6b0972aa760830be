// SPDX-License-Identifier: GPL-3.0-or-later
// The index of one computer's modules: every module of its modules folder
// (modules.dep), those built into its kernel (modules.builtin and their
// descriptions), and the kernel's list of loaded modules (/proc/modules),
// wherever the texts were read.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace tolvane::linux_be::kmod {

struct Record {
  std::string name;
  std::string path;  // absolute; empty for built-ins and unknown files
  std::vector<std::string> dependencies;
  bool builtin = false;
  bool fileSystem = false;
  std::string builtinDescription;
};

// A module the kernel has loaded.
struct Loaded {
  std::string state;  // Live, Loading, Unloading
  long refcount = 0;
  bool users = false;
  bool permanent = false;
};

// The kernel's list of loaded modules, from the text of /proc/modules.
std::map<std::string, Loaded> ReadLoaded(const std::string& procModules);

// The modules folder of dir, or of the running kernel when dir is empty.
std::string ResolveDir(const std::string& dir);

class Index {
 public:
  // From the texts of the folder's modules.dep, modules.builtin and
  // modules.builtin.modinfo; paths are below dir.
  Index(const std::string& dir, const std::string& depText, const std::string& builtinText,
        const std::string& modinfo);

  const Record* Find(const std::string& name) const {
    auto it = m_byName.find(name);
    return it == m_byName.end() ? nullptr : &m_records[it->second];
  }
  const std::vector<Record>& Records() const { return m_records; }

 private:
  void Add(Record r);

  std::vector<Record> m_records;
  std::unordered_map<std::string, std::size_t> m_byName;
};

}  // namespace tolvane::linux_be::kmod

// SPDX-License-Identifier: GPL-3.0-or-later
// The shared MIME info of the data dirs: file name globs, aliases and
// subclasses, enough to tell a file's type and the types it falls back to.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace tolvane::xdg {

class MimeDatabase {
 public:
  // dataDirs in order of precedence, most important first.
  explicit MimeDatabase(const std::vector<std::string>& dataDirs);

  // The type of the file by its name; for a name no glob knows, text/plain
  // when the start of the file reads as text and application/octet-stream
  // otherwise. Folders are inode/directory.
  std::string TypeOfFile(const std::string& path) const;

  // The type by the file name alone, empty when no glob matches.
  std::string TypeOfName(const std::string& name) const;

  // The type followed by the types it is a kind of, nearest first: its
  // declared parents, text/plain for text types, and application/octet-stream
  // for every type of file content.
  std::vector<std::string> WithParents(const std::string& type) const;

 private:
  struct Glob {
    int weight = 50;
    std::string type;
    std::string pattern;  // lower case unless caseSensitive
    bool caseSensitive = false;
  };
  void ReadGlobs(const std::string& dir, const std::set<std::string>& closed,
                 std::vector<std::string>& closedHere);
  std::string Canonical(const std::string& type) const;

  std::vector<Glob> m_globs;
  std::map<std::string, std::string> m_aliases;
  std::map<std::string, std::vector<std::string>> m_parents;
};

}  // namespace tolvane::xdg

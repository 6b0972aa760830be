// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's base directories, its desktop entries and its default
// applications per MIME type.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/xdg/desktop.h"

namespace tolvane::xdg {

// The XDG base directories, read from the environment at the moment of the
// call (unset, empty or relative settings give the usual defaults).
struct BaseDirs {
  std::string configHome;
  std::vector<std::string> configDirs;
  std::string dataHome;
  std::vector<std::string> dataDirs;
  // XDG_CURRENT_DESKTOP in lower case, for desktop-specific mimeapps.list.
  std::vector<std::string> desktops;

  static BaseDirs FromEnvironment();
  // dataHome, then dataDirs.
  std::vector<std::string> AllDataDirs() const;
  // Every mimeapps.list that may exist, most important first.
  std::vector<std::string> MimeAppsLists() const;
};

// Whether a program of this name can be run: a name with a slash as it is,
// otherwise the first match on PATH. 0 and the path found, or an errno value
// (ENOENT when it is nowhere, EACCES when it exists but cannot be run).
int FindProgram(const std::string& name, std::string& path);

class AppDatabase {
 public:
  explicit AppDatabase(BaseDirs dirs);

  // The entry of this id if it is installed: the first file of that id in the
  // data dirs is a launchable application (not hidden, TryExec and the Exec
  // program found, an Exec line that can be used). A hidden or broken entry
  // hides the entries of the same id in later dirs.
  std::optional<DesktopEntry> Installed(const std::string& id);

  // The default application of the first of these types that has one, the
  // way the desktop picks it: the [Default Applications] of the mimeapps.list
  // files in order, then their [Added Associations] (less the [Removed
  // Associations] of the same and more important files), then the installed
  // entries that list the type.
  std::optional<DesktopEntry> DefaultFor(const std::vector<std::string>& types);

 private:
  std::optional<DesktopEntry> DefaultForType(const std::string& type);
  void IndexEntries();
  void ReadLists();

  BaseDirs m_dirs;
  bool m_indexed = false;
  // id -> (order of its data dir, file)
  std::map<std::string, std::pair<std::size_t, std::string>> m_files;
  std::map<std::string, std::optional<DesktopEntry>> m_installed;

  struct MimeAppsList {
    std::map<std::string, std::vector<std::string>> defaults;
    std::map<std::string, std::vector<std::string>> added;
    std::map<std::string, std::vector<std::string>> removed;
  };
  bool m_listsRead = false;
  std::vector<MimeAppsList> m_lists;
};

}  // namespace tolvane::xdg

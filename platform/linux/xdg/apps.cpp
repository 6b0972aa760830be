// SPDX-License-Identifier: GPL-3.0-or-later
// The base directories, the desktop entries found in them, and the default
// program of a type as mimeapps.list and the entries say.

#include "platform/linux/xdg/apps.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/text.h"

namespace tolvane::xdg {
namespace {

// Turns the desktop's environment variables into ordered directory lists and finds the installed
// program that opens a type. From those directories IndexEntries maps entry ids to files and
// ReadLists loads the mimeapps lists, each once, on first need. DefaultFor tries its types in
// turn, and DefaultForType asks the lists' defaults, then their additions, then the entries' own
// claims. Candidates must pass Installed, which remembers its verdicts, so a program installed
// later goes unnoticed for an id already judged. Order is precedence throughout: what comes
// earlier wins.
std::string Env(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

std::string WithoutTrailingSlash(std::string dir) {
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return dir;
}

// Empty parts are kept, and there is at least one part: "a::b" gives "a", "" and "b", and an empty
// text gives one empty part. Callers decide what an empty part means.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return parts;
}

// The base-directory rules of the desktop ignore relative settings.
std::string HomeDir(const char* variable, const std::string& home, const char* fallback) {
  std::string value = Env(variable);
  if (!value.empty() && value[0] == '/') return WithoutTrailingSlash(value);
  if (home.empty() || home[0] != '/') return {};
  return WithoutTrailingSlash(home) + fallback;
}

// The fallback stands in only when no absolute entry is left: "rel:/opt/share/" gives just
// /opt/share, while "rel" alone gives the fallback.
std::vector<std::string> DirList(const char* variable, std::vector<std::string> fallback) {
  std::vector<std::string> dirs;
  for (std::string& dir : Split(Env(variable), ':')) {
    if (!dir.empty() && dir[0] == '/') dirs.push_back(WithoutTrailingSlash(dir));
  }
  return dirs.empty() ? fallback : dirs;
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

}  // namespace

BaseDirs BaseDirs::FromEnvironment() {
  BaseDirs dirs;
  const std::string home = Env("HOME");
  dirs.configHome = HomeDir("XDG_CONFIG_HOME", home, "/.config");
  dirs.configDirs = DirList("XDG_CONFIG_DIRS", {"/etc/xdg"});
  dirs.dataHome = HomeDir("XDG_DATA_HOME", home, "/.local/share");
  dirs.dataDirs = DirList("XDG_DATA_DIRS", {"/usr/local/share", "/usr/share"});
  for (std::string& desktop : Split(Env("XDG_CURRENT_DESKTOP"), ':')) {
    if (!desktop.empty()) dirs.desktops.push_back(text::ToLower(desktop));
  }
  return dirs;
}

std::vector<std::string> BaseDirs::AllDataDirs() const {
  std::vector<std::string> all;
  if (!dataHome.empty()) all.push_back(dataHome);
  all.insert(all.end(), dataDirs.begin(), dataDirs.end());
  return all;
}

// Most important first: config directories before data directories, and within each the desktops'
// own lists before the plain one. With desktop "gnome", /etc/xdg gives gnome-mimeapps.list, then
// mimeapps.list.
std::vector<std::string> BaseDirs::MimeAppsLists() const {
  std::vector<std::string> lists;
  auto add = [&](const std::string& dir) {
    if (dir.empty()) return;
    for (const std::string& desktop : desktops) {
      lists.push_back(dir + "/" + desktop + "-mimeapps.list");
    }
    lists.push_back(dir + "/mimeapps.list");
  };
  add(configHome);
  for (const std::string& dir : configDirs) add(dir);
  // The check must come before the suffix is added: an unset dataHome would otherwise become
  // "/applications", which add does not see as empty.
  if (!dataHome.empty()) add(dataHome + "/applications");
  for (const std::string& dir : dataDirs) add(dir + "/applications");
  return lists;
}

// Returns 0 and sets path, or returns an errno value and leaves path as it was. A name with a
// slash is tested as it stands, without a search of PATH.
int FindProgram(const std::string& name, std::string& path) {
  if (name.empty()) return ENOENT;
  auto runnable = [](const std::string& candidate) -> int {
    struct stat st {};
    if (stat(candidate.c_str(), &st) != 0) return errno;
    if (!S_ISREG(st.st_mode)) return EACCES;
    return access(candidate.c_str(), X_OK) == 0 ? 0 : EACCES;
  };
  if (name.find('/') != std::string::npos) {
    const int error = runnable(name);
    if (error == 0) path = name;
    return error;
  }
  std::string search = Env("PATH");
  if (search.empty()) search = "/usr/local/bin:/usr/bin:/bin";
  bool denied = false;
  for (const std::string& dir : Split(search, ':')) {
    // An empty entry stands for the current directory, as for execvp.
    const std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    const int error = runnable(candidate);
    if (error == 0) {
      path = candidate;
      return 0;
    }
    // A match that can't be run does not end the search, since a later directory may hold one that
    // can; it only turns the final ENOENT into EACCES.
    if (error == EACCES) denied = true;
  }
  return denied ? EACCES : ENOENT;
}

AppDatabase::AppDatabase(BaseDirs dirs) : m_dirs(std::move(dirs)) {}

void AppDatabase::IndexEntries() {
  if (m_indexed) return;
  m_indexed = true;
  namespace fs = std::filesystem;
  const std::vector<std::string> dataDirs = m_dirs.AllDataDirs();
  for (std::size_t order = 0; order < dataDirs.size(); ++order) {
    const fs::path root = fs::path(dataDirs[order]) / "applications";
    std::error_code error;
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    // A missing applications directory sets error at once, so the loop is not entered. An error
    // midway ends the walk of this root only, and the files found so far stay.
    for (; !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const fs::path& file = it->path();
      if (file.extension() != ".desktop") continue;
      std::error_code typeError;
      if (!it->is_regular_file(typeError)) continue;
      // The id is the path below applications/ with '/' turned into '-'.
      std::string id = file.lexically_relative(root).generic_string();
      std::replace(id.begin(), id.end(), '/', '-');
      // emplace keeps the first file of an id, so an entry in an earlier data directory hides its
      // namesakes in later ones, even if it turns out to be hidden or unusable.
      m_files.emplace(std::move(id), std::make_pair(order, file.string()));
    }
  }
}

std::optional<DesktopEntry> AppDatabase::Installed(const std::string& id) {
  auto cached = m_installed.find(id);
  if (cached != m_installed.end()) return cached->second;
  IndexEntries();
  std::optional<DesktopEntry> result;
  auto file = m_files.find(id);
  if (file != m_files.end()) {
    std::optional<DesktopEntry> entry = ReadDesktopEntry(file->second.second, id);
    std::string program;
    std::optional<std::vector<ExecArgument>> exec;
    if (entry && !entry->hidden && entry->type == "Application") {
      exec = ParseExec(entry->exec);
    }
    // TryExec, where given, must be found as well as the program of Exec itself; program only
    // receives the paths, which are not used.
    if (exec && (entry->tryExec.empty() || FindProgram(entry->tryExec, program) == 0)) {
      std::string name;
      for (const ExecPiece& piece : exec->front().pieces) name += piece.text;
      if (FindProgram(name, program) == 0) result = std::move(entry);
    }
  }
  // Failures are remembered too, so an id that is not usable is not read from disk again here.
  m_installed.emplace(id, result);
  return result;
}

void AppDatabase::ReadLists() {
  if (m_listsRead) return;
  m_listsRead = true;
  for (const std::string& path : m_dirs.MimeAppsLists()) {
    std::optional<KeyFile> file = ReadKeyFile(path);
    if (!file) continue;
    MimeAppsList list;
    auto take = [&](const char* group, std::map<std::string, std::vector<std::string>>& into) {
      auto it = file->find(group);
      if (it == file->end()) return;
      for (const auto& [type, value] : it->second) {
        // Types are stored in lower case because DefaultFor looks them up that way.
        into[text::ToLower(type)] = SplitListValue(value);
      }
    };
    take("Default Applications", list.defaults);
    take("Added Associations", list.added);
    take("Removed Associations", list.removed);
    m_lists.push_back(std::move(list));
  }
}

// Expects type in lower case, as DefaultFor passes it.
std::optional<DesktopEntry> AppDatabase::DefaultForType(const std::string& type) {
  ReadLists();
  auto lookup = [&](const std::map<std::string, std::vector<std::string>>& map)
      -> const std::vector<std::string>* {
    auto it = map.find(type);
    return it == map.end() ? nullptr : &it->second;
  };
  // The defaults of all lists are tried before any list's additions. An id that is not installed
  // is passed over for the next one.
  for (const MimeAppsList& list : m_lists) {
    if (const auto* ids = lookup(list.defaults)) {
      for (const std::string& id : *ids) {
        if (auto entry = Installed(id)) return entry;
      }
    }
  }
  std::vector<std::string> removed;
  for (const MimeAppsList& list : m_lists) {
    if (const auto* ids = lookup(list.removed)) {
      // Removals pile up from list to list and are taken before the same list's additions. They
      // therefore block additions in this list and less important ones, but not those of a more
      // important list already passed.
      removed.insert(removed.end(), ids->begin(), ids->end());
    }
    if (const auto* ids = lookup(list.added)) {
      for (const std::string& id : *ids) {
        if (Contains(removed, id)) continue;
        if (auto entry = Installed(id)) return entry;
      }
    }
  }
  // Last, the entries that claim the type themselves: those of the more
  // important data dirs first, by id within one dir.
  IndexEntries();
  // Pairs of directory order and id, so that the plain sort below gives the wanted order: (0,
  // "z.desktop") comes before (1, "a.desktop"). Removals from all the lists apply here.
  std::vector<std::pair<std::size_t, std::string>> candidates;
  for (const auto& [id, file] : m_files) {
    if (!Contains(removed, id)) candidates.emplace_back(file.first, id);
  }
  std::sort(candidates.begin(), candidates.end());
  for (const auto& [order, id] : candidates) {
    std::optional<DesktopEntry> entry = ReadDesktopEntry(m_files[id].second, id);
    // The claim is checked first, so that programs are searched for only on behalf of entries that
    // name the type.
    if (!entry || !Contains(entry->mimeTypes, type)) continue;
    if (auto installed = Installed(id)) return installed;
  }
  return std::nullopt;
}

std::optional<DesktopEntry> AppDatabase::DefaultFor(const std::vector<std::string>& types) {
  for (const std::string& type : types) {
    if (auto entry = DefaultForType(text::ToLower(type))) return entry;
  }
  return std::nullopt;
}

}  // namespace tolvane::xdg

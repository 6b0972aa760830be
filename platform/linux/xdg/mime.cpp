// SPDX-License-Identifier: GPL-3.0-or-later
// The shared MIME info: globs, aliases and subclasses read from the data dirs.

#include "platform/linux/xdg/mime.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <fnmatch.h>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/text.h"
#include "platform/linux/xdg/desktop.h"

namespace tolvane::xdg {
namespace {

// Builds a lookup of file types from the globs, aliases and subclasses files under each data
// directory's mime folder, then answers from memory. The constructor fills the three tables once
// and the queries only read them, though TypeOfFile also looks at the file itself. A file goes
// through its name's globs first and a peek at its bytes second; WithParents then widens the type
// to the list of types a handler may be registered for. Types are stored in lower case and
// resolved through Canonical, so callers may pass an alias or mixed case.
std::vector<std::string> Fields(const std::string& line, char separator) {
  // An empty field between two separators is kept, but nothing is added after a trailing one:
  // "50:a/b:" gives two fields, so a glob line without a pattern fails the size checks in
  // ReadGlobs.
  std::vector<std::string> fields;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, separator)) fields.push_back(field);
  return fields;
}

// The lines of a file that are neither empty nor comments.
std::vector<std::string> DataLines(const std::string& path) {
  std::vector<std::string> lines;
  // When ReadDesktopFile yields nothing, the result is an empty list, so a data directory without
  // MIME files simply adds nothing.
  std::istringstream in(ReadDesktopFile(path, kMimeFileBytes).value_or(std::string()));
  std::string line;
  while (std::getline(in, line)) {
    // The carriage return goes first, so that a blank CRLF line counts as empty and the last field
    // of a line carries no stray character.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    lines.push_back(line);
  }
  return lines;
}

// Only a regular file is looked into: a FIFO would wait for a writer.
bool LooksLikeText(const std::string& path) {
  // O_NONBLOCK lets the open of a FIFO return at once, before fstat can tell what it is; O_NOCTTY
  // keeps a terminal from becoming the controlling one.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  // A file that cannot be opened counts as text, so TypeOfFile reports text/plain for it.
  if (fd < 0) return true;
  struct stat st {};
  char buffer[512];
  ssize_t n = 0;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) n = ::read(fd, buffer, sizeof buffer);
  ::close(fd);
  // st starts zeroed, so a failed fstat ends here too, as not regular.
  if (!S_ISREG(st.st_mode)) return false;
  // For an empty file or a failed read (n is 0 or -1) the loop does not run and the answer is
  // text.
  for (ssize_t i = 0; i < n; ++i) {
    const auto c = static_cast<unsigned char>(buffer[i]);
    if (c == 0) return false;
    // Bytes from 0x80 up pass, so UTF-8 text is accepted, while an escape byte (0x1B) makes the
    // file binary.
    if (c < 0x20 && c != '\n' && c != '\r' && c != '\t' && c != '\f') {
      return false;
    }
  }
  return true;
}

}  // namespace

MimeDatabase::MimeDatabase(const std::vector<std::string>& dataDirs) {
  // A type marked __NOGLOBS__ in a directory loses the globs that the
  // directories after it give it.
  std::set<std::string> closed;
  for (const std::string& dir : dataDirs) {
    // Gathered apart from closed, because the marker must not drop globs of the directory that
    // holds it, whatever the order of its lines.
    std::vector<std::string> closedHere;
    ReadGlobs(dir + "/mime", closed, closedHere);
    closed.insert(closedHere.begin(), closedHere.end());
  }
  // Runs from the least to the most important directory, so that the most important one writes an
  // alias last and wins.
  for (auto it = dataDirs.rbegin(); it != dataDirs.rend(); ++it) {
    for (const std::string& line : DataLines(*it + "/mime/aliases")) {
      std::vector<std::string> f = Fields(line, ' ');
      if (f.size() == 2) m_aliases[text::ToLower(f[0])] = text::ToLower(f[1]);
    }
  }
  // Parents add up over all directories instead of replacing each other. Going forward puts those
  // of the most important directory first, and WithParents keeps that order.
  for (const std::string& dir : dataDirs) {
    for (const std::string& line : DataLines(dir + "/mime/subclasses")) {
      std::vector<std::string> f = Fields(line, ' ');
      if (f.size() != 2) continue;
      auto& parents = m_parents[text::ToLower(f[0])];
      const std::string parent = text::ToLower(f[1]);
      if (std::find(parents.begin(), parents.end(), parent) == parents.end()) {
        parents.push_back(parent);
      }
    }
  }
}

void MimeDatabase::ReadGlobs(const std::string& dir, const std::set<std::string>& closed,
                             std::vector<std::string>& closedHere) {
  std::vector<std::string> lines = DataLines(dir + "/globs2");
  const bool weighted = !lines.empty();
  // globs is read only when globs2 has no data lines. Its lines are type:pattern without a weight,
  // so those globs keep the default of 50.
  if (!weighted) lines = DataLines(dir + "/globs");
  for (const std::string& line : lines) {
    std::vector<std::string> f = Fields(line, ':');
    Glob glob;
    if (weighted) {
      if (f.size() < 3) continue;
      glob.weight = std::atoi(f[0].c_str());
      glob.type = text::ToLower(f[1]);
      glob.pattern = f[2];
      if (f.size() >= 4) {
        for (const std::string& flag : Fields(f[3], ',')) {
          if (flag == "cs") glob.caseSensitive = true;
        }
      }
    } else {
      if (f.size() < 2) continue;
      glob.type = text::ToLower(f[0]);
      glob.pattern = f[1];
    }
    // Tested before the pattern is lowered, since the marker is in upper case.
    if (glob.pattern == "__NOGLOBS__") {
      closedHere.push_back(glob.type);
      continue;
    }
    if (closed.count(glob.type) != 0) continue;
    if (!glob.caseSensitive) glob.pattern = text::ToLower(glob.pattern);
    m_globs.push_back(std::move(glob));
  }
}

std::string MimeDatabase::Canonical(const std::string& type) const {
  const std::string lower = text::ToLower(type);
  // Follows one alias step only; the name found is not looked up again.
  auto it = m_aliases.find(lower);
  return it == m_aliases.end() ? lower : it->second;
}

std::string MimeDatabase::TypeOfName(const std::string& name) const {
  const std::string lower = text::ToLower(name);
  const Glob* best = nullptr;
  for (const Glob& glob : m_globs) {
    const std::string& subject = glob.caseSensitive ? name : lower;
    if (fnmatch(glob.pattern.c_str(), subject.c_str(), 0) != 0) continue;
    // The higher weight wins, then the longer pattern: for "a.tar.gz" at equal weights "*.tar.gz"
    // (8 characters) beats "*.gz" (4). On a full tie the earlier glob stays, which is the one from
    // the more important directory.
    if (best == nullptr || glob.weight > best->weight ||
        (glob.weight == best->weight && glob.pattern.size() > best->pattern.size())) {
      best = &glob;
    }
  }
  return best ? Canonical(best->type) : std::string{};
}

std::string MimeDatabase::TypeOfFile(const std::string& path) const {
  struct stat st {};
  // Folders are settled before the globs, or a folder named "notes.txt" would get the type of a
  // text file.
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    return "inode/directory";
  }
  const std::size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string type = TypeOfName(name);
  if (!type.empty()) return type;
  return LooksLikeText(path) ? "text/plain" : "application/octet-stream";
}

std::vector<std::string> MimeDatabase::WithParents(const std::string& type) const {
  std::vector<std::string> result{Canonical(type)};
  // The list is also the work queue: parents appended here are visited in turn, which gives
  // nearest first. The search before each append ends cycles in the declarations. An index is used
  // because push_back may move the elements.
  for (std::size_t i = 0; i < result.size(); ++i) {
    auto it = m_parents.find(result[i]);
    if (it == m_parents.end()) continue;
    for (const std::string& parent : it->second) {
      const std::string canonical = Canonical(parent);
      if (std::find(result.begin(), result.end(), canonical) == result.end()) {
        result.push_back(canonical);
      }
    }
  }
  auto add = [&](const std::string& t) {
    if (std::find(result.begin(), result.end(), t) == result.end()) {
      result.push_back(t);
    }
  };
  if (result[0].rfind("text/", 0) == 0) add("text/plain");
  // Folders and URL schemes have no byte content, so a handler for plain bytes is no fallback for
  // them.
  if (result[0].rfind("inode/", 0) != 0 && result[0].rfind("x-scheme-handler/", 0) != 0) {
    add("application/octet-stream");
  }
  return result;
}

}  // namespace tolvane::xdg

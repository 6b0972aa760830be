// SPDX-License-Identifier: GPL-3.0-or-later
// The ssh configuration's Host aliases: words split as ssh splits them, the
// files followed through Include.

#include "platform/linux/ssh/config.h"

#include <algorithm>
#include <glob.h>
#include <pwd.h>
#include <set>
#include <unistd.h>
#include <utility>

#include "platform/base/file_text.h"
#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "platform/linux/ssh/host_names.h"
#include "platform/linux/ssh/ssh.h"

namespace tolvane::linux_be::ssh {
namespace {

// As deep as ssh itself follows Include.
constexpr int kMaxDepth = 16;
constexpr std::size_t kMaxFileSize = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The words of one line as ssh splits them: blanks between words, quotes
// around blanks, a backslash before a quote, blank or backslash; a word
// that begins with '#' ends the line.
bool SplitWords(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i >= line.size() || line[i] == '#') break;
    std::string word;
    char quote = 0;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (quote == 0 && IsBlank(c)) break;
      if (c == '\\' && i + 1 < line.size() &&
          (line[i + 1] == '"' || line[i + 1] == '\'' || line[i + 1] == '\\' ||
           (quote == 0 && line[i + 1] == ' '))) {
        word += line[++i];
      } else if (quote == 0 && (c == '"' || c == '\'')) {
        quote = c;
      } else if (c == quote) {
        quote = 0;
      } else {
        word += c;
      }
    }
    if (quote != 0) return false;  // ssh refuses an unbalanced quote
    words.push_back(std::move(word));
  }
  return true;
}

bool IsPattern(std::string_view word) {
  return word.find_first_of("*?") != std::string_view::npos ||
         (!word.empty() && word.front() == '!');
}

std::string HomeFolder() {
  // ssh takes the home folder from the password database, not from $HOME.
  if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir) return pw->pw_dir;
  return {};
}

using files::FileId;

// A regular file's text; nothing for anything else (a FIFO would block).
bool ReadRegularFile(const std::string& path, std::string& text, FileId& id) {
  std::string why;
  return files::ReadFileText(path, kMaxFileSize, text, why, &id) == 0;
}

struct Reader {
  std::string home;
  std::vector<std::string> hosts;
  // The files being read, each including the next; the files read; and
  // whether the reading has ended, as ssh's ends at an include loop.
  std::vector<FileId> chain;
  std::set<FileId> read;
  bool ended = false;

  void Add(const std::string& alias) {
    for (const auto& known : hosts)
      if (text::EqualsIgnoringCase(known, alias)) return;
    hosts.push_back(alias);
  }

  // ssh refuses a configuration that includes deeper than it follows, as
  // one that includes itself does: what was read so far stays listed.
  void End(const std::string& path, const char* why) {
    ended = true;
    if (trace::Enabled(trace::Backend::Ssh))
      trace::Call(trace::Backend::Ssh, "read configuration", "", {}, 0,
                  "(" + std::string(why) + ": " + path + "; the rest is not read)");
  }

  // relativeTo: where ssh looks for an Include that is not absolute (~/.ssh
  // for the user's files, /etc/ssh for the system's).
  void ReadFile(const std::string& path, const std::string& relativeTo, int depth) {
    if (ended) return;
    if (depth > kMaxDepth) return End(path, "included deeper than ssh follows");
    std::string text;
    FileId id;
    if (!ReadRegularFile(path, text, id)) return;
    if (std::find(chain.begin(), chain.end(), id) != chain.end())
      return End(path, "a file that includes itself");
    // A file read already has nothing more to list: it is read once, so that
    // files that include each other many times cost no more than their size.
    if (!read.insert(id).second) return;
    chain.push_back(id);
    for (const ConfigLine& line : ReadConfigText(text)) {
      if (ended) break;
      if (line.kind == ConfigLine::Kind::Host) {
        Add(line.word);
        continue;
      }
      std::string pattern = line.word;
      // Tokens and variables would need ssh's own expansion; such an Include
      // is left to ssh.
      if (pattern.find_first_of("%$") != std::string::npos) continue;
      if (pattern.rfind("~/", 0) == 0) {
        if (home.empty()) continue;
        pattern = home + pattern.substr(1);
      } else if (pattern.empty() || pattern.front() != '/') {
        pattern = relativeTo + "/" + pattern;
      }
      glob_t found{};
      if (::glob(pattern.c_str(), 0, nullptr, &found) == 0)
        for (std::size_t i = 0; i < found.gl_pathc && !ended; ++i)
          ReadFile(found.gl_pathv[i], relativeTo, depth + 1);
      ::globfree(&found);
    }
    chain.pop_back();
  }
};

}  // namespace

std::vector<ConfigLine> ReadConfigText(std::string_view text) {
  std::vector<ConfigLine> lines;
  std::vector<std::string> words;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    // "Keyword words" or "Keyword=words".
    std::size_t i = 0;
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t k = i;
    while (k < line.size() && !IsBlank(line[k]) && line[k] != '=') ++k;
    std::string_view keyword = line.substr(i, k - i);
    const bool host = text::EqualsIgnoringCase(keyword, "host");
    if (!host && !text::EqualsIgnoringCase(keyword, "include")) continue;
    while (k < line.size() && IsBlank(line[k])) ++k;
    if (k < line.size() && line[k] == '=') ++k;
    if (!SplitWords(line.substr(k), words)) continue;

    if (!host) {
      for (auto& w : words) lines.push_back({ConfigLine::Kind::Include, std::move(w)});
      continue;
    }
    bool sound = true;
    for (const auto& w : words)
      if (!IsPattern(w) && !IsValidHostName(w)) sound = false;
    if (!sound) continue;
    for (auto& w : words)
      if (!IsPattern(w)) lines.push_back({ConfigLine::Kind::Host, std::move(w)});
  }
  return lines;
}

std::vector<std::string> ConfiguredHosts(const ConfigFiles& files) {
  Reader reader;
  reader.home = HomeFolder();
  std::string user = files.user;
  if (user.empty() && !reader.home.empty()) user = reader.home + "/.ssh/config";
  const std::string system = files.system.empty() ? "/etc/ssh/ssh_config" : files.system;
  if (!user.empty()) reader.ReadFile(user, reader.home + "/.ssh", 0);
  reader.ReadFile(system, "/etc/ssh", 0);
  return reader.hosts;
}

std::string HostNameOf(const HostName& alias, const std::string& program, const ConfigFiles& files,
                       std::chrono::milliseconds timeout) {
  std::vector<std::string> words = {program, "-G"};
  if (!files.user.empty()) words.insert(words.end(), {"-F", files.user});
  words.insert(words.end(), {"--", alias.str()});
  Outcome o = Run(words, timeout);
  if (o.status != 0) return {};
  std::string_view out = o.output;
  while (!out.empty()) {
    const std::size_t end = out.find('\n');
    std::string_view line = out.substr(0, end);
    out = end == std::string_view::npos ? std::string_view() : out.substr(end + 1);
    constexpr std::string_view kKey = "hostname ";
    if (line.substr(0, kKey.size()) == kKey)
      return text::ToLower(std::string(line.substr(kKey.size())));
  }
  return {};
}

}  // namespace tolvane::linux_be::ssh

// SPDX-License-Identifier: GPL-3.0-or-later
// The modules the modprobe configuration refuses, as libkmod reads it from a
// computer's own folders, and by libkmod's rules from another's texts.

#include "platform/linux/kmod/modprobe_config.h"

#include <string_view>
#include <unordered_set>

#include "platform/linux/kmod/kmod_context.h"
#include "platform/linux/kmod/module_names.h"

namespace tolvane::linux_be::kmod {
namespace {

// libkmod's spelling of a module name: '-' read as '_', except inside a
// bracket of a pattern; an unmatched bracket makes the line a syntax error.
bool Underscores(std::string& name) {
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '-') {
      name[i] = '_';
    } else if (name[i] == ']') {
      return false;
    } else if (name[i] == '[') {
      i = name.find(']', i);
      if (i == std::string::npos) return false;
    }
  }
  return true;
}

// The next word of a line, as strtok with blanks and tabs.
std::string_view NextWord(std::string_view& line) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string_view::npos) {
    line = {};
    return {};
  }
  std::size_t end = line.find_first_of(" \t", start);
  std::string_view word = line.substr(start, end - start);
  line = end == std::string_view::npos ? std::string_view() : line.substr(end);
  return word;
}

void ReadText(std::string_view text, std::set<std::string>& refused) {
  std::string line;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view piece = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // A line that ends in a backslash goes on in the next one.
    if (!piece.empty() && piece.back() == '\\') {
      line.append(piece.substr(0, piece.size() - 1));
      if (!text.empty()) continue;
    } else {
      line.append(piece);
    }
    std::string_view rest = line;
    if (!rest.empty() && rest.front() != '#') {
      std::string_view command = NextWord(rest);
      // An "install" with nothing after the blank behind its module's name
      // installs nothing (libkmod takes the command as what strtok left).
      const bool install = command == "install";
      if (command == "blacklist" || install) {
        std::string name(NextWord(rest));
        const bool complete = !install || rest.size() > 1;
        if (!name.empty() && complete && Underscores(name)) refused.insert(ModuleNameOf(name));
      }
    }
    line.clear();
  }
}

}  // namespace

std::set<std::string> RefusedModules(const std::string& dir,
                                     const std::vector<std::string>& configPaths) {
  std::set<std::string> refused;
  Context ctx = NewContext(dir, configPaths, false);
  if (!ctx) return refused;
  for (auto* iter :
       {kmod_config_get_blacklists(ctx.get()), kmod_config_get_install_commands(ctx.get())}) {
    while (iter != nullptr && kmod_config_iter_next(iter)) {
      const char* key = kmod_config_iter_get_key(iter);
      if (key != nullptr) refused.insert(ModuleNameOf(key));
    }
    if (iter != nullptr) kmod_config_iter_free_iter(iter);
  }
  return refused;
}

std::set<std::string> RefusedByFiles(
    const std::vector<std::pair<std::string, std::string>>& files) {
  std::set<std::string> refused;
  std::unordered_set<std::string_view> seen;
  for (const auto& [path, text] : files) {
    std::string_view base = path;
    base.remove_prefix(base.rfind('/') + 1);
    if (base.empty() || base.front() == '.' || !base.ends_with(".conf")) continue;
    if (!seen.insert(base).second) continue;
    ReadText(text, refused);
  }
  return refused;
}

}  // namespace tolvane::linux_be::kmod

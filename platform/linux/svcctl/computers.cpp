// SPDX-License-Identifier: GPL-3.0-or-later
// Reading the administrator's list of Windows computers.

#include "platform/linux/svcctl/computers.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <sstream>
#include <unistd.h>

#include "platform/base/text.h"
#include "platform/linux/svcctl/svcctl_services.h"

namespace tolvane::linux_be::svcctl {
namespace {

// Reads text files into one list of computers, each name with the address to use. ReadComputerList
// holds the names of a Computer line until the next such line or the end of the text, because an
// Address line may follow. ListedComputers merges the files through Add, which keeps the first
// entry of a name, so the user's file wins over the system's.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line.substr(0, line.find('#')));
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

void Add(std::vector<ListedComputer>& list, ListedComputer computer) {
  for (const auto& c : list)
    if (text::EqualsIgnoringCase(c.name, computer.name)) return;
  list.push_back(std::move(computer));
}

// A file that cannot be opened gives empty text, and so no computers, not an error.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string UserFile() {
  // Only an absolute path counts; otherwise HOME is tried under the same rule, then the password
  // database.
  if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config == '/')
    return std::string(config) + "/tolvane/windows-computers";
  const char* home = std::getenv("HOME");
  std::string dir = home != nullptr && *home == '/' ? home : "";
  if (dir.empty())
    if (const passwd* pw = ::getpwuid(::getuid()); pw != nullptr && pw->pw_dir != nullptr)
      dir = pw->pw_dir;
  return dir.empty() ? "" : dir + "/.config/tolvane/windows-computers";
}

}  // namespace

bool IsValidComputerName(std::string_view name) {
  return !name.empty() && name.size() <= 253 && name.front() != '-' && name.front() != '.' &&
         text::IsAsciiWordOf(name, "-._");
}

std::vector<ListedComputer> ReadComputerList(std::string_view text) {
  std::vector<ListedComputer> list;
  std::vector<std::string> names;  // of the Computer line read last
  std::string address;
  auto flush = [&] {
    for (const auto& n : names) Add(list, {n, names.size() == 1 && !address.empty() ? address : n});
    names.clear();
    address.clear();
  };
  std::istringstream in{std::string(text)};
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> words = Words(line);
    if (words.empty()) continue;
    if (text::EqualsIgnoringCase(words[0], "Computer")) {
      // The block before is stored even when this line turns out invalid. One bad word drops the
      // whole line, names stays empty, and an Address after it is discarded by the next flush.
      flush();
      bool valid = words.size() > 1;
      for (std::size_t i = 1; i < words.size(); ++i) valid = valid && IsValidComputerName(words[i]);
      if (valid) names.assign(words.begin() + 1, words.end());
    } else if (text::EqualsIgnoringCase(words[0], "Address") && words.size() == 2 &&
               IsValidComputerName(words[1])) {
      address = words[1];
    }
  }
  // No Computer line follows the last block, so it is stored here.
  flush();
  return list;
}

std::vector<ListedComputer> ListedComputers(const ComputerFiles& files) {
  std::vector<ListedComputer> list;
  const std::string user = files.user.empty() ? UserFile() : files.user;
  const std::string system = files.system.empty() ? "/etc/tolvane/windows-computers" : files.system;
  for (const std::string& path : {user, system})
    if (!path.empty())
      for (auto& c : ReadComputerList(ReadFile(path))) Add(list, std::move(c));
  return list;
}

}  // namespace tolvane::linux_be::svcctl

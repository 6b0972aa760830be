// SPDX-License-Identifier: GPL-3.0-or-later
// The shared MIME info: globs2 (or the older globs), aliases and subclasses,
// then the type of a few names and the parents of every type named.

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "fuzz/check.h"
#include "fuzz/fuzz_files.h"
#include "platform/linux/xdg/mime.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // globs2, globs, aliases, subclasses, and names to ask about
  std::vector<std::string> parts = tolvane::fuzz::Parts(data, size, 5);
  const std::string& dir = tolvane::fuzz::Folder();
  ::mkdir((dir + "/mime").c_str(), 0700);
  const char* files[] = {"globs2", "globs", "aliases", "subclasses"};
  for (int i = 0; i < 4; ++i) tolvane::fuzz::WriteFile(dir + "/mime/" + files[i], parts[i]);

  tolvane::xdg::MimeDatabase mime({dir});
  std::vector<std::string> names = {"index.html", "README", "a.tar.gz", ".hidden", ""};
  std::istringstream asked(parts[4]);
  for (std::string name; std::getline(asked, name);) names.push_back(name);
  for (const std::string& name : names) {
    const std::string type = mime.TypeOfName(name);
    const std::vector<std::string> parents = mime.WithParents(type.empty() ? name : type);
    FUZZ_CHECK(!parents.empty());
  }
  // Every word of the aliases and subclasses as a type.
  for (int i = 2; i < 4; ++i) {
    std::istringstream words(parts[i]);
    for (std::string word; words >> word;) FUZZ_CHECK(!mime.WithParents(word).empty());
  }
  return 0;
}

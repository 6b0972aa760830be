// SPDX-License-Identifier: GPL-3.0-or-later
// Desktop entries: the key file, its escapes and lists, the Exec line, its
// launch and the open command written from it. The open command must read
// back as the launch: split by the platform, it gives the launch's arguments
// with the placeholder for the target, and whoever cuts it at the first
// "%1" (in double quotes if there is one) cuts it at a placeholder.

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/check.h"
#include "platform/linux/xdg/desktop.h"
#include "platform/shell/shell.h"

namespace {

using namespace tolvane::xdg;

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

void Exec(const std::string& raw, const std::string& name, const std::string& icon) {
  std::optional<std::vector<ExecArgument>> args = ParseExec(UnescapeValue(raw));
  if (!args) return;
  FUZZ_CHECK(!args->empty());
  ExecContext context;
  context.file = "/f/a b.txt";
  context.url = "file:///f/a%20b.txt";
  context.name = name;
  context.icon = icon;
  context.location = "/apps/fuzz.desktop";
  const std::vector<std::string> launch = ExpandExec(*args, context);
  FUZZ_CHECK(!launch.empty());

  std::optional<std::string> line = CommandLineOfExec(*args, context);
  if (!line) return;
  std::size_t fileCodes = 0;
  for (std::size_t n = 1; n < args->size(); ++n) {
    for (const ExecPiece& piece : (*args)[n].pieces) {
      if (piece.fieldCode &&
          (piece.code == 'f' || piece.code == 'F' || piece.code == 'u' || piece.code == 'U')) {
        ++fileCodes;
      }
    }
  }
  // Each placeholder reads as "%1" once, and nothing else does.
  FUZZ_CHECK(Count(*line, "%1") == fileCodes);
  ExecContext placeholder = context;
  placeholder.file = "%1";
  placeholder.url = "%1";
  std::vector<std::string> expected = ExpandExec(*args, placeholder);
  if (fileCodes == 0) expected.pop_back();  // the target the launch appends
  FUZZ_CHECK(tolvane::shell::SplitCommandLine(*line) == expected);
  // A quoted placeholder found first is one that stands as a whole argument.
  const std::size_t quoted = line->find("\"%1\"");
  if (quoted != std::string::npos) {
    FUZZ_CHECK(quoted > 0 && (*line)[quoted - 1] == ' ');
    FUZZ_CHECK(quoted + 4 == line->size() || (*line)[quoted + 4] == ' ');
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  KeyFile file = ParseKeyFile(text);
  for (const auto& [group, keys] : file) {
    for (const auto& [key, value] : keys) {
      for (const std::string& item : SplitListValue(value)) FUZZ_CHECK(!item.empty());
      UnescapeValue(value);
    }
  }
  auto group = file.find("Desktop Entry");
  if (group == file.end()) return 0;
  auto get = [&](const char* key) {
    auto it = group->second.find(key);
    return it == group->second.end() ? std::string() : UnescapeValue(it->second);
  };
  auto exec = group->second.find("Exec");
  if (exec != group->second.end()) Exec(exec->second, get("Name"), get("Icon"));
  return 0;
}

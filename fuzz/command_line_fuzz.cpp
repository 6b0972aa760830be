// SPDX-License-Identifier: GPL-3.0-or-later
// The platform's command-line splitting, and the quoting written for it: any
// line splits without fault, and the arguments it gives, written again with
// the program in double quotes and each argument quoted, split back to the
// same arguments.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/check.h"
#include "platform/linux/xdg/desktop.h"
#include "platform/shell/shell.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> args = tolvane::shell::SplitCommandLine(line);
  if (args.empty()) {
    FUZZ_CHECK(line.find_first_not_of(" \t") == std::string_view::npos);
    return 0;
  }
  // The program name knows no escapes, so it holds no double quote.
  FUZZ_CHECK(args[0].find('"') == std::string::npos);
  std::string written = "\"" + args[0] + "\"";
  for (std::size_t n = 1; n < args.size(); ++n) {
    written += ' ';
    written += tolvane::xdg::QuoteArgument(args[n]);
  }
  FUZZ_CHECK(tolvane::shell::SplitCommandLine(written) == args);
  return 0;
}

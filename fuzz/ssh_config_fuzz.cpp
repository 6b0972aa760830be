// SPDX-License-Identifier: GPL-3.0-or-later
// The ssh configuration reader: whatever a configuration file holds, every
// alias it yields is a plain host name, and the command line made for it
// hands it to ssh as the one word after "--".

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/check.h"
#include "platform/linux/ssh/config.h"
#include "platform/linux/ssh/host_names.h"
#include "platform/linux/ssh/ssh.h"

namespace ssh = tolvane::linux_be::ssh;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const ssh::ConfigLine& line : ssh::ReadConfigText(text)) {
    FUZZ_CHECK(line.word.find('\n') == std::string::npos);
    if (line.kind != ssh::ConfigLine::Kind::Host) continue;
    FUZZ_CHECK(!line.word.empty());
    FUZZ_CHECK(ssh::IsValidHostName(line.word));
    FUZZ_CHECK(line.word.find_first_of("*?!%") == std::string::npos);
    const auto words =
        ssh::CommandLine("ssh", line.word, std::chrono::milliseconds(1000), {"exit 0"});
    const auto dashes = std::find(words.begin(), words.end(), "--");
    FUZZ_CHECK(dashes != words.end() && dashes + 1 != words.end());
    FUZZ_CHECK(*(dashes + 1) == line.word);
    FUZZ_CHECK(std::count(words.begin() + 1, words.end(), line.word) == 1);  // past the program
  }
  return 0;
}

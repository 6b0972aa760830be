// SPDX-License-Identifier: GPL-3.0-or-later
// Host-name validation: a name it accepts can never be read as an option, an
// ssh user or port, a path or anything a shell would expand, and reaches a
// program as one plain word.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "fuzz/check.h"
#include "platform/linux/ssh/host_names.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  tolvane::linux_be::ssh::IsLocalMachine(name);
  if (!tolvane::linux_be::ssh::HostName::Of(name)) return 0;
  FUZZ_CHECK(!name.empty() && name.size() <= 253 && name.front() != '-');
  static constexpr std::string_view kNever = " \t\n\r\v\f\"'\\`$;&|<>()*?[]{}!#~@:/%=,^+";
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    FUZZ_CHECK(byte > 0x20 && byte < 0x7F);
    FUZZ_CHECK(kNever.find(c) == std::string_view::npos);
  }
  return 0;
}

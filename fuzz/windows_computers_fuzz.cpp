// SPDX-License-Identifier: GPL-3.0-or-later
// The administrator's list of Windows computers: whatever the file holds,
// every computer it yields has a name and an address that may be handed to
// Samba's library, and no name twice, letter case aside.

#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "platform/base/text.h"
#include "platform/linux/svcctl/computers.h"
#include "platform/linux/svcctl/svcctl_services.h"

namespace svcctl = tolvane::linux_be::svcctl;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto list = svcctl::ReadComputerList(text);
  for (std::size_t i = 0; i < list.size(); ++i) {
    FUZZ_CHECK(svcctl::IsValidComputerName(list[i].name));
    FUZZ_CHECK(svcctl::IsValidComputerName(list[i].address));
    for (std::size_t j = 0; j < i; ++j)
      FUZZ_CHECK(!tolvane::text::EqualsIgnoringCase(list[i].name, list[j].name));
  }
  return 0;
}

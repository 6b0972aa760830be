// SPDX-License-Identifier: GPL-3.0-or-later
// The UTF-8 helpers: decoding takes any bytes, gives one character per valid
// sequence and U+FFFD for each byte that starts none; encoding what was
// decoded gives the valid input back unchanged.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/check.h"
#include "platform/base/utf8.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::wstring wide = tolvane::text::WideFromUtf8(text);
  FUZZ_CHECK(wide.size() <= text.size());
  std::string again;
  bool replaced = false;
  for (wchar_t c : wide) {
    const auto code = static_cast<char32_t>(c);
    FUZZ_CHECK(code <= 0x10FFFF && !(code >= 0xD800 && code <= 0xDFFF));
    replaced = replaced || code == 0xFFFD;
    FUZZ_CHECK(tolvane::text::AppendUtf8(again, code));
  }
  // Without replacements the text was valid and comes back as it was.
  if (!replaced) FUZZ_CHECK(again == text);
  // Encoding is decoding's inverse on valid text.
  FUZZ_CHECK(tolvane::text::WideFromUtf8(again) == wide);
  return 0;
}

// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8 as the platform's wide characters.
#include "platform/base/utf8.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace tolvane::text {
namespace {

// Malformed input is replaced, not refused: a lone 0xFF or a cut-off C3 gives one U+FFFD, the
// overlong C0 AF gives two.
TEST(Utf8, BecomesWideCharacters) {
  // The literal after \xff is split, since a hex escape would take the following b as another
  // digit.
  const std::pair<std::string, std::wstring> cases[] = {
      {"plain", L"plain"},
      {"caf\xc3\xa9", L"caf\u00e9"},
      {"\xe2\x82\xac", L"\u20ac"},
      {"\xf0\x9f\x96\xa5", std::wstring(1, static_cast<wchar_t>(0x1F5A5))},
      {"a\xff"
       "b",
       L"a\ufffdb"},
      {"\xc3", L"\ufffd"},
      {"\xc0\xaf", L"\ufffd\ufffd"},  // an overlong '/'
  };
  for (const auto& [utf8, wide] : cases) EXPECT_EQ(text::WideFromUtf8(utf8), wide);
}

}  // namespace
}  // namespace tolvane::text

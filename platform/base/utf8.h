// SPDX-License-Identifier: GPL-3.0-or-later
// UTF-8, the narrow character set of this platform, to and from its wide
// characters (each of which holds a whole code point).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::text {

// Appends the code point's UTF-8 form. A value that is no character (a
// surrogate, or above 0x10FFFF) appends nothing and gives false.
inline bool AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    if (code >= 0xD800 && code <= 0xDFFF) return false;
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code <= 0x10FFFF) {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    return false;
  }
  return true;
}

// Decodes UTF-8; a byte that starts no valid sequence becomes U+FFFD.
inline std::wstring WideFromUtf8(std::string_view text) {
  std::wstring out;
  std::size_t i = 0;
  while (i < text.size()) {
    auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t length = 1;
    std::size_t extra = c < 0x80           ? 0
                        : (c >> 5) == 0x6  ? 1
                        : (c >> 4) == 0xE  ? 2
                        : (c >> 3) == 0x1E ? 3
                                           : 99;
    if (extra == 0) {
      cp = c;
    } else if (extra != 99) {
      char32_t value = c & (0x3F >> extra);
      bool ok = true;
      for (std::size_t k = 1; k <= extra; ++k) {
        if (i + k >= text.size()) {
          ok = false;
          break;
        }
        auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) {
          ok = false;
          break;
        }
        value = (value << 6) | (next & 0x3F);
      }
      static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
      if (ok && value >= kLeast[extra] && value <= 0x10FFFF &&
          !(value >= 0xD800 && value <= 0xDFFF)) {
        cp = value;
        length = extra + 1;
      }
    }
    out.push_back(static_cast<wchar_t>(cp));
    i += length;
  }
  return out;
}

// The text cut to at most count characters, never inside one: a character
// begins at every byte that does not continue a sequence, so that broken
// text is cut as safely as whole text.
inline std::string CutToCharacters(std::string_view text, std::size_t count) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
    if (seen == count) return std::string(text.substr(0, i));
    ++seen;
  }
  return std::string(text);
}

}  // namespace tolvane::text

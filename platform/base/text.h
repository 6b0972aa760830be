// SPDX-License-Identifier: GPL-3.0-or-later
// Letter case as the whole platform layer treats names (window classes,
// resources, databases, services, hosts, verbs, MIME types, desktop names):
// only the ASCII letters A-Z and a-z fold; every other byte, UTF-8 included,
// stands for itself, whatever the process's locale.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tolvane::text {

constexpr char ToLowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether every byte of the text is an ASCII letter, an ASCII digit or one
// of the signs in extra: the test of names handed to other programs (hosts,
// units, modules, paths), which no locale may widen.
constexpr bool IsAsciiWordOf(std::string_view text, std::string_view extra) {
  for (char c : text) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
              extra.find(c) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

// The text with its ASCII capitals made small.
inline std::string ToLower(std::string text) {
  for (char& c : text) c = ToLowerAscii(c);
  return text;
}

// -1, 0 or 1 as a sorts before, with or after b when letter case is ignored;
// a text sorts before a longer one that it begins.
inline int CompareIgnoringCase(std::string_view a, std::string_view b) {
  std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(ToLowerAscii(a[i]));
    auto cb = static_cast<unsigned char>(ToLowerAscii(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareIgnoringCase(a, b) == 0;
}

// Copies as much of the text as fits into a buffer of size bytes, always
// ending it with a NUL; returns the characters copied (0 without a buffer).
inline std::size_t CopyOut(std::string_view text, char* buffer, std::size_t size) {
  if (buffer == nullptr || size == 0) return 0;
  std::size_t n = text.size() < size ? text.size() : size - 1;
  for (std::size_t i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = '\0';
  return n;
}

// The text with every control character written as an escape ("\x1B"), for
// messages that may carry a peer's or a file's text: a zero does not end
// them there, and nothing in them speaks to the terminal.
inline std::string Escaped(std::string_view text) {
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    } else {
      out += ch;
    }
  }
  return out;
}

}  // namespace tolvane::text

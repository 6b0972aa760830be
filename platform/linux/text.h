// Small text helpers the Linux back ends share.
#pragma once

#include <cstddef>
#include <string_view>

namespace tolvane::linux_be {

// Equal but for the letter case of ASCII letters (host, unit and database
// names are compared so).
inline bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace tolvane::linux_be

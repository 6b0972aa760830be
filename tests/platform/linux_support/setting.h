// SPDX-License-Identifier: GPL-3.0-or-later
// An environment variable set (or removed) for one scope, for the platform
// settings and the programs a test starts.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace tolvane::testing {

class Setting {
 public:
  Setting(const char* name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value)
      ::setenv(name, value->c_str(), 1);
    else
      ::unsetenv(name);
  }
  Setting(const Setting&) = delete;
  Setting& operator=(const Setting&) = delete;
  ~Setting() {
    if (m_old)
      ::setenv(m_name, m_old->c_str(), 1);
    else
      ::unsetenv(m_name);
  }

 private:
  const char* m_name;
  std::optional<std::string> m_old;
};

}  // namespace tolvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// Files of a test's own: a temporary folder removed with its object, writing
// and reading whole files, and the logs that the ssh stand-ins write.
#pragma once

#include <string>
#include <vector>

namespace tolvane::testing {

// A fresh folder under the temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Writes the text, making the folders above it.
void WriteFile(const std::string& path, const std::string& text);

// The whole text of a file; empty when it cannot be read.
std::string ReadText(const std::string& path);

// The lines of a log that the fake and recording ssh programs write, each
// split into its fields at the unit separator (0x1F).
std::vector<std::vector<std::string>> ReadFieldLines(const std::string& path);

}  // namespace tolvane::testing

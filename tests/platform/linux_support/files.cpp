// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/files.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace tolvane::testing {

// Gives tests folders and files on disk and reads logs back as fields. The destructor of TempDir
// relies on its constructor, which sets m_path only when mkdtemp has made the folder.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "tolvane-XXXXXX").string();
  if (::mkdtemp(pattern.data()) != nullptr) m_path = pattern;
}

TempDir::~TempDir() {
  // With an error code remove_all reports a failure there instead of throwing out of the
  // destructor.
  std::error_code ignored;
  if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
}

void WriteFile(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::vector<std::string>> ReadFieldLines(const std::string& path) {
  std::vector<std::vector<std::string>> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string>& fields = lines.emplace_back();
    std::size_t start = 0;
    // For "12", a separator and "ssh", the loop adds "12" and moves start to 3; the rest, "ssh",
    // is added below.
    for (std::size_t end; (end = line.find('\x1f', start)) != std::string::npos; start = end + 1)
      fields.push_back(line.substr(start, end - start));
    if (start < line.size()) fields.push_back(line.substr(start));
  }
  return lines;
}

}  // namespace tolvane::testing

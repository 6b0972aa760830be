// SPDX-License-Identifier: GPL-3.0-or-later
// For fuzz targets whose parsers read files: one input holds several files,
// separated by a line "@@", written into a folder of this process's own.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace tolvane::fuzz {

// The parts of the input: the text before the first "\n@@\n", between each
// two, and after the last; missing parts are empty.
inline std::vector<std::string> Parts(const std::uint8_t* data, std::size_t size,
                                      std::size_t count) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  static constexpr std::string_view kSeparator = "\n@@\n";
  while (parts.size() + 1 < count) {
    const std::size_t at = text.find(kSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(text.substr(0, at));
    text.remove_prefix(at + kSeparator.size());
  }
  parts.emplace_back(text);
  parts.resize(count);
  return parts;
}

// A folder made once per process and removed when it ends; the files in it
// are written again for each input.
inline const std::string& Folder() {
  struct Made {
    std::string path;
    Made() {
      char name[] = "/tmp/tolvane-fuzz-XXXXXX";
      if (mkdtemp(name) == nullptr) std::abort();
      path = name;
    }
    ~Made() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Made folder;
  return folder.path;
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (!text.empty() && std::fwrite(text.data(), 1, text.size(), file) != text.size()) std::abort();
  std::fclose(file);
}

}  // namespace tolvane::fuzz

// SPDX-License-Identifier: GPL-3.0-or-later
// tolvane-resgen <output folder>: writes the program's pictures.
// tolvane-resgen --icons <output folder>: writes the application icon for the
// desktop's icon theme, one <n>x<n>/apps/tolvane.png a size.
//
// The pictures are committed under res/images; the build embeds those, and a
// test checks that running this program again gives the same bytes. The
// theme icons are made by the build for installing.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "pictures.h"

namespace {

using resgen::Bytes;
using resgen::Face;
using resgen::Glyph;

std::vector<std::pair<std::string, Bytes>> themeIconFiles() {
  std::vector<std::pair<std::string, Bytes>> files;
  for (int size : resgen::kThemeIconSizes) {
    const resgen::IndexedImage icon = resgen::themeIcon(size);
    if (icon.width != size || icon.height != size) return {};
    const std::string n = std::to_string(size);
    files.emplace_back(n + "x" + n + "/apps/tolvane.png", resgen::encodePng(icon));
  }
  return files;
}

std::vector<std::pair<std::string, Bytes>> allFiles() {
  std::vector<std::pair<std::string, Bytes>> files;
  const std::pair<const char*, Glyph> glyphs[] = {{"START", Glyph::Start},
                                                  {"PAUSE", Glyph::Pause},
                                                  {"STOP", Glyph::Stop},
                                                  {"INFO", Glyph::Info}};
  const std::pair<char, Face> faces[] = {
      {'U', Face::Up}, {'D', Face::Pressed}, {'F', Face::Focused}, {'X', Face::Disabled}};
  for (const auto& [name, glyph] : glyphs)
    for (const auto& [suffix, face] : faces)
      files.emplace_back(std::string(name) + suffix + ".bmp",
                         resgen::encodeBmp24(resgen::drawButton(glyph, face)));

  const resgen::IndexedImage tree = resgen::joinStrip(resgen::treeImages());
  const resgen::IndexedImage list = resgen::joinStrip(resgen::listImages());
  const std::vector<resgen::IndexedImage> icon = resgen::iconImages();
  // A picture whose art did not parse is empty; refuse to write it.
  if (tree.width != 32 || list.width != 160) return {};
  if (icon.size() != 2 || icon[0].width != 32 || icon[0].height != 32 || icon[1].width != 16 ||
      icon[1].height != 16)
    return {};
  files.emplace_back("tree.bmp", resgen::encodeBmp4(tree));
  files.emplace_back("list.bmp", resgen::encodeBmp4(list));
  files.emplace_back("app.ico", resgen::encodeIco4(icon));
  return files;
}

bool writeFile(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  out.close();
  return bool(out);
}

}  // namespace

int main(int argc, char** argv) {
  const bool icons = argc == 3 && std::string_view(argv[1]) == "--icons";
  if ((argc != 2 && !icons) || (!icons && argv[1][0] == '-') || argv[argc - 1][0] == '\0') {
    std::fprintf(stderr, "usage: tolvane-resgen [--icons] <output folder>\n");
    return 2;
  }
  const std::filesystem::path folder = argv[argc - 1];
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || !std::filesystem::is_directory(folder)) {
    std::fprintf(stderr, "tolvane-resgen: cannot make folder %s\n", folder.c_str());
    return 1;
  }
  const auto files = icons ? themeIconFiles() : allFiles();
  if (files.empty()) {
    std::fprintf(stderr, "tolvane-resgen: a picture is malformed\n");
    return 1;
  }
  for (const auto& [name, bytes] : files) {
    std::filesystem::create_directories((folder / name).parent_path(), error);
    if (error || !writeFile(folder / name, bytes)) {
      std::fprintf(stderr, "tolvane-resgen: cannot write %s\n", (folder / name).c_str());
      return 1;
    }
  }
  return 0;
}

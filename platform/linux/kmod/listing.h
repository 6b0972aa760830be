// SPDX-License-Identifier: GPL-3.0-or-later
// The listing of another computer's modules: the one fixed, read-only
// command that is run there over ssh, and the reading of its output, as it
// comes, into the same texts as a local modules folder gives.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/linux/kmod/module_source.h"

namespace tolvane::linux_be::kmod {

// The command: a constant of the program; no text from outside ever becomes
// part of it.
extern const char* const kListingCommand;

// What is read of one listing at most. The listing of a distribution's
// kernel is one to three megabytes; these bounds are ten times that and
// more, and a listing past one of them is refused whole.
inline constexpr std::size_t kListingBytes = 32u << 20;
inline constexpr std::size_t kListingModules = 65536;
// modprobe.d files of a computer, and the size of each; Debian has a dozen
// or so of a few hundred bytes. Those past the bounds are left out.
inline constexpr std::size_t kConfigFiles = 1024;
inline constexpr std::size_t kConfigFileBytes = 64u << 10;
// A module's description, in characters, as the platform cuts a display name.
inline constexpr std::size_t kDescriptionCharacters = 256;

// A computer's module tree as a listing gave it: what stays true while the
// stamp (the release and the state of its index files) is unchanged, so that
// a later listing of that computer need not read it again.
struct ModuleTree {
  std::string release;
  std::string stamp;
  ModuleTexts texts;  // dir: that computer's /lib/modules/<release>
  // Module file below the release's folder -> description ("" for none).
  std::map<std::string, std::string> descriptions;
};

// What the listing command found on another computer.
struct RemoteListing {
  std::string release;
  std::string procModules;
  std::vector<std::pair<std::string, std::string>> config;  // path, text
  std::shared_ptr<const ModuleTree> tree;
  bool treeWasKept = false;  // the tree given to the reader, its stamp unchanged
};

// Reads the command's output as it comes.
class ListingReader {
 public:
  // kept: this computer's tree from an earlier listing, if any. When the
  // listing's stamp says it is unchanged, the reading stops before the tree.
  explicit ListingReader(std::shared_ptr<const ModuleTree> kept = nullptr);
  ~ListingReader();
  ListingReader(const ListingReader&) = delete;
  ListingReader& operator=(const ListingReader&) = delete;

  // false once no more output is wanted: all that is needed was read, or the
  // output is not a listing.
  bool Feed(std::string_view bytes);
  // The listing, once the output ended or the reading stopped; nullopt for
  // output that is not the command's, is cut short, or passes a bound. why
  // tells which.
  std::optional<RemoteListing> Finish(std::string* why = nullptr);

 private:
  struct State;
  std::unique_ptr<State> m_state;
};

// The whole output at once (tests and fuzzing).
std::optional<RemoteListing> ParseListing(std::string_view output);

// Forgets the trees kept of other computers (tests and benchmarks).
void ForgetModuleTrees();

// The path of a module file below the modules folder of release, so that a
// description is found whatever folder modinfo printed it under.
std::string BelowRelease(std::string_view path, const std::string& release);

}  // namespace tolvane::linux_be::kmod

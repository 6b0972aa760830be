// SPDX-License-Identifier: GPL-3.0-or-later
// The listing command of another computer's modules, and the reading of its
// output as it comes: one line a part, "name base64", and "end".

#include "platform/linux/kmod/listing.h"

#include <algorithm>
#include <unordered_set>

#include "platform/base/utf8.h"

namespace tolvane::linux_be::kmod {

// Reads, and changes nothing: the running kernel's release; a stamp of its
// modules folder's index files (depmod rewrites them whenever modules come
// or go); /proc/modules; the modprobe.d files in the folders and order
// libkmod reads them; then the index files themselves and the description of
// every module file (for at most five seconds; of modinfo's records only the
// file and the description travel). What the stamp vouches for comes last,
// so that a reader who knows it already stops there. Each part is one line,
// "name base64", so that no content can be taken for the framing; "end" says
// nothing was cut off. One line of sh, quoted once, so that any login shell
// hands it to sh.
const char* const kListingCommand =
    "sh -c '"
    "LC_ALL=C; export LC_ALL; PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH; "
    "s() { printf \"%s \" \"$1\"; base64 -w0; echo; }; "
    "r=$(uname -r); d=/lib/modules/$r; "
    "printf %s \"$r\" | s release; "
    "stat -L -c \"%n %s %Y %Z %i\" \"$d/modules.dep\" \"$d/modules.builtin\" "
    "\"$d/modules.builtin.modinfo\" 2>/dev/null | s stamp; "
    "cat /proc/modules 2>/dev/null | s proc; "
    "for c in /etc/modprobe.d /run/modprobe.d /usr/local/lib/modprobe.d "
    "/lib/modprobe.d /usr/lib/modprobe.d; do for f in \"$c\"/*.conf; do "
    "if [ -f \"$f\" ] || [ -c \"$f\" ]; then "
    "printf \"%s \" \"$f\" | s conf; cat \"$f\" 2>/dev/null | s text; "
    "fi; done; done; "
    "cat \"$d/modules.dep\" 2>/dev/null | s dep; "
    "cat \"$d/modules.builtin\" 2>/dev/null | s builtin; "
    "cat \"$d/modules.builtin.modinfo\" 2>/dev/null | s builtin.modinfo; "
    "{ cd \"$d\" 2>/dev/null && cut -d: -f1 modules.dep 2>/dev/null "
    "| timeout 5 xargs -r modinfo -0 2>/dev/null "
    "| grep -z -a -E \"^(filename:|description=)\"; } | s modinfo; "
    "echo end'";

namespace {

// Longest part name the command writes is "builtin.modinfo".
constexpr std::size_t kNameBytes = 32;
// Parts that are one short text each.
constexpr std::size_t kShortPartBytes = 4096;
// Of a modinfo record only its beginning matters: the file's path, or the
// start of a description.
constexpr std::size_t kRecordBytes = 8192;

int Base64Value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

std::size_t Lines(const std::string& text) {
  std::size_t n = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return n + (!text.empty() && text.back() != '\n' ? 1 : 0);
}

bool IsFolderName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

}  // namespace

struct ListingReader::State {
  enum class Phase { Name, Data, Done, Failed };
  Phase phase = Phase::Name;
  std::shared_ptr<const ModuleTree> kept;
  RemoteListing listing;
  std::shared_ptr<ModuleTree> tree = std::make_shared<ModuleTree>();
  bool released = false, stamped = false, ended = false, stoppedBeforeTree = false;
  std::string why;

  // The part being read: its name, and its bytes as they are decoded.
  std::string name;
  std::string data;
  bool tooLong = false;
  char quad[4] = {};
  int filled = 0;
  bool padded = false;

  std::optional<std::string> configPath;
  std::size_t configLeftOut = 0;
  // Module files of modules.dep, and the modinfo record being read.
  std::unordered_set<std::string> depFiles;
  std::string record, current;
  std::string decoded;  // a run's bytes on their way to the part

  bool Fail(std::string reason) {
    phase = Phase::Failed;
    why = std::move(reason);
    return false;
  }

  // The most a part may hold: the short ones are short, a configuration file
  // is left out past its bound, the rest are held by the bound on the whole.
  std::size_t PartLimit() const {
    if (name == "release" || name == "stamp" || name == "conf") return kShortPartBytes;
    if (name == "text") return kConfigFileBytes;
    return kListingBytes;
  }

  void Take(const char* bytes, std::size_t n) {
    if (name == "modinfo") return TakeModinfo(bytes, n);
    if (data.size() + n > PartLimit()) {
      tooLong = true;
      return;
    }
    data.append(bytes, n);
  }

  // "filename:    PATH", then that module's "key=value" records, each ended
  // by a zero.
  void TakeModinfo(const char* bytes, std::size_t n) {
    std::string_view rest(bytes, n);
    while (!rest.empty()) {
      const std::size_t zero = rest.find('\0');
      const std::size_t take = std::min(zero, rest.size());
      if (record.size() < kRecordBytes)
        record.append(rest.substr(0, std::min(take, kRecordBytes - record.size())));
      if (zero == std::string_view::npos) break;
      EndRecord();
      rest.remove_prefix(zero + 1);
    }
  }

  void EndRecord() {
    constexpr std::string_view kFile = "filename:";
    constexpr std::string_view kDescription = "description=";
    std::string_view r = record;
    if (r.starts_with(kFile)) {
      r.remove_prefix(kFile.size());
      while (!r.empty() && (r.front() == ' ' || r.front() == '\t')) r.remove_prefix(1);
      current = BelowRelease(r, listing.release);
      // Only the modules of the index are described: so many as it lists.
      if (depFiles.count(current) != 0) tree->descriptions.emplace(current, std::string());
    } else if (r.starts_with(kDescription)) {
      auto it = tree->descriptions.find(current);
      if (it != tree->descriptions.end() && it->second.empty())
        it->second = text::CutToCharacters(r.substr(kDescription.size()), kDescriptionCharacters);
    }
    record.clear();
  }

  bool Decode(char c) {
    if (padded) return Fail("text after the end of a part's base64");
    if (c == '=') {
      if (filled < 2) return Fail("misplaced base64 padding");
      quad[filled++] = c;
    } else {
      if (Base64Value(c) < 0) return Fail("a part that is not base64");
      if (filled > 0 && quad[filled - 1] == '=') return Fail("misplaced base64 padding");
      quad[filled++] = c;
    }
    if (filled < 4) return true;
    unsigned bits = 0;
    int count = 0;
    for (char q : quad) {
      if (q == '=') break;
      bits = (bits << 6) | static_cast<unsigned>(Base64Value(q));
      ++count;
    }
    char out[3];
    std::size_t n = 0;
    bits <<= 6 * (4 - count);
    for (int k = 0; k < count - 1; ++k) out[n++] = static_cast<char>((bits >> (16 - 8 * k)) & 0xFF);
    padded = count < 4;
    filled = 0;
    Take(out, n);
    return true;
  }

  // A run of a part's base64, decoded whole groups at a time where it can
  // be, so that megabytes cost little more than their copying.
  bool DecodeRun(std::string_view run) {
    std::size_t i = 0;
    while (i < run.size() && filled != 0)
      if (!Decode(run[i++])) return false;
    decoded.clear();
    for (; i + 4 <= run.size() && !padded; i += 4) {
      const int a = Base64Value(run[i]), b = Base64Value(run[i + 1]);
      const int c = Base64Value(run[i + 2]), d = Base64Value(run[i + 3]);
      if ((a | b | c | d) < 0) break;  // padding or a fault: one at a time
      const unsigned bits = static_cast<unsigned>(a << 18 | b << 12 | c << 6 | d);
      decoded += static_cast<char>(bits >> 16);
      decoded += static_cast<char>((bits >> 8) & 0xFF);
      decoded += static_cast<char>(bits & 0xFF);
    }
    Take(decoded.data(), decoded.size());
    for (; i < run.size(); ++i)
      if (!Decode(run[i])) return false;
    return true;
  }

  // A part begins: its name is read.
  bool Begin() {
    if (name == "dep" && kept && stamped && !listing.release.empty() && !tree->stamp.empty() &&
        tree->stamp == kept->stamp && listing.release == kept->release) {
      // The tree this computer had is unchanged: what follows is known.
      stoppedBeforeTree = true;
      phase = Phase::Done;
      return false;
    }
    data.clear();
    tooLong = false;
    filled = 0;
    padded = false;
    phase = Phase::Data;
    return true;
  }

  // A part ended with its line.
  bool End() {
    // base64 comes in groups of four: fewer is a part cut short.
    if (filled != 0) return Fail("a part cut short in its base64");
    phase = Phase::Name;
    if (name == "text") {
      if (!configPath) return Fail("a configuration text without its file");
      if (tooLong || listing.config.size() >= kConfigFiles)
        ++configLeftOut;
      else
        listing.config.emplace_back(std::move(*configPath), std::move(data));
      configPath.reset();
    } else if (tooLong) {
      return Fail("a part longer than it can be: " + name);
    } else if (name == "release") {
      listing.release = std::move(data);
      released = true;
    } else if (name == "stamp") {
      tree->stamp = std::move(data);
      stamped = true;
    } else if (name == "proc") {
      listing.procModules = std::move(data);
    } else if (name == "conf") {
      // The path, then a blank (so that no path encodes as nothing).
      if (data.empty() || data.back() != ' ') return Fail("a configuration file without a path");
      data.pop_back();
      configPath = std::move(data);
    } else if (name == "dep") {
      tree->texts.modulesDep = std::move(data);
      const std::string& dep = tree->texts.modulesDep;
      for (std::size_t at = 0; at < dep.size();) {
        std::size_t end = dep.find('\n', at);
        if (end == std::string::npos) end = dep.size();
        std::size_t colon = dep.find(':', at);
        if (colon < end) depFiles.emplace(dep, at, colon - at);
        at = end + 1;
      }
    } else if (name == "builtin") {
      tree->texts.modulesBuiltin = std::move(data);
    } else if (name == "builtin.modinfo") {
      tree->texts.builtinModinfo = std::move(data);
    } else if (name == "modinfo") {
      if (!record.empty()) EndRecord();
    }
    return true;
  }
};

ListingReader::ListingReader(std::shared_ptr<const ModuleTree> kept)
    : m_state(std::make_unique<State>()) {
  m_state->kept = std::move(kept);
}

ListingReader::~ListingReader() = default;

bool ListingReader::Feed(std::string_view bytes) {
  State& s = *m_state;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char c = bytes[i];
    switch (s.phase) {
      case State::Phase::Done:
      case State::Phase::Failed:
        return false;
      case State::Phase::Name:
        if (c == ' ') {
          if (!s.Begin()) return false;
        } else if (c == '\n') {
          if (s.name != "end") return s.Fail("a line that is no part");
          s.ended = true;
          s.phase = State::Phase::Done;
          return false;
        } else if (s.name.size() < kNameBytes && ((c >= 'a' && c <= 'z') || c == '.')) {
          s.name += c;
        } else {
          return s.Fail("a line that is no part");
        }
        break;
      case State::Phase::Data: {
        const std::size_t end = std::min(bytes.find('\n', i), bytes.size());
        if (!s.DecodeRun(bytes.substr(i, end - i))) return false;
        i = end;
        if (i < bytes.size()) {
          if (!s.End()) return false;
          s.name.clear();
        }
        break;
      }
    }
  }
  return s.phase != State::Phase::Done && s.phase != State::Phase::Failed;
}

std::optional<RemoteListing> ListingReader::Finish(std::string* why) {
  State& s = *m_state;
  auto fail = [&](std::string reason) -> std::optional<RemoteListing> {
    if (why != nullptr) *why = std::move(reason);
    return std::nullopt;
  };
  if (s.phase == State::Phase::Failed) return fail(s.why);
  if (!s.ended && !s.stoppedBeforeTree) return fail("the output ends before its end");
  // A release is a single folder name; anything else is no kernel's.
  if (!s.released || !IsFolderName(s.listing.release)) return fail("no kernel release");
  RemoteListing listing = std::move(s.listing);
  if (s.stoppedBeforeTree) {
    listing.tree = s.kept;
    listing.treeWasKept = true;
  } else {
    ModuleTree& tree = *s.tree;
    tree.release = listing.release;
    tree.texts.dir = "/lib/modules/" + listing.release;
    if (Lines(tree.texts.modulesDep) + Lines(tree.texts.modulesBuiltin) > kListingModules)
      return fail("more modules than are listed");
    listing.tree = std::move(s.tree);
  }
  if (why != nullptr)
    *why = s.configLeftOut != 0
               ? std::to_string(s.configLeftOut) + " configuration files left out (past the bounds)"
               : "";
  return listing;
}

std::optional<RemoteListing> ParseListing(std::string_view output) {
  ListingReader reader;
  reader.Feed(output);
  return reader.Finish();
}

std::string BelowRelease(std::string_view path, const std::string& release) {
  std::string mark = "/" + release + "/";
  auto at = path.rfind(mark);
  return std::string(at == std::string_view::npos ? path : path.substr(at + mark.size()));
}

}  // namespace tolvane::linux_be::kmod

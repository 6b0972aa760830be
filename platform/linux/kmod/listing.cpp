// The listing command of another computer's modules, and the reading of its
// output: one line a part, "name base64", and "end".

#include "platform/linux/kmod/listing.h"

namespace tolvane::linux_be::kmod {

// Reads, and changes nothing: the running kernel's release, /proc/modules,
// the modules folder's index files, the modprobe.d files in the folders and
// order libkmod reads them, and the description of every module file (for
// at most five seconds; of modinfo's records only the file and the
// description travel). Each part is one line, "name base64", so that no
// content can be taken for the framing; "end" says nothing was cut off.
// One line of sh, quoted once, so that any login shell hands it to sh.
const char* const kListingCommand =
    "sh -c '"
    "LC_ALL=C; export LC_ALL; PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH; "
    "s() { printf \"%s \" \"$1\"; base64 -w0; echo; }; "
    "r=$(uname -r); d=/lib/modules/$r; "
    "printf %s \"$r\" | s release; "
    "cat /proc/modules 2>/dev/null | s proc; "
    "cat \"$d/modules.dep\" 2>/dev/null | s dep; "
    "cat \"$d/modules.builtin\" 2>/dev/null | s builtin; "
    "cat \"$d/modules.builtin.modinfo\" 2>/dev/null | s builtin.modinfo; "
    "for c in /etc/modprobe.d /run/modprobe.d /usr/local/lib/modprobe.d "
    "/lib/modprobe.d /usr/lib/modprobe.d; do for f in \"$c\"/*.conf; do "
    "if [ -f \"$f\" ] || [ -c \"$f\" ]; then "
    "printf \"%s \" \"$f\" | s conf; cat \"$f\" 2>/dev/null | s text; "
    "fi; done; done; "
    "{ cd \"$d\" 2>/dev/null && cut -d: -f1 modules.dep 2>/dev/null "
    "| timeout 5 xargs -r modinfo -0 2>/dev/null "
    "| grep -z -a -E \"^(filename:|description=)\"; } | s modinfo; "
    "echo end'";

namespace {

std::optional<std::string> DecodeBase64(std::string_view text) {
  auto value = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::string out;
  unsigned bits = 0;
  int count = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] != '='; ++i) {
    int v = value(text[i]);
    if (v < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<unsigned>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> count) & 0xFF);
    }
  }
  for (; i < text.size(); ++i)
    if (text[i] != '=') return std::nullopt;
  return out;
}

}  // namespace

std::string BelowRelease(std::string_view path, const std::string& release) {
  std::string mark = "/" + release + "/";
  auto at = path.rfind(mark);
  return std::string(at == std::string_view::npos ? path : path.substr(at + mark.size()));
}

std::optional<RemoteListing> ParseListing(std::string_view output) {
  RemoteListing listing;
  bool ended = false, released = false;
  std::optional<std::string> configPath;
  std::string modinfo;
  while (!output.empty() && !ended) {
    std::size_t end = output.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string_view line = output.substr(0, end);
    output.remove_prefix(end + 1);
    if (line == "end") {
      ended = true;
      break;
    }
    auto blank = line.find(' ');
    if (blank == std::string_view::npos) return std::nullopt;
    std::string_view name = line.substr(0, blank);
    std::optional<std::string> value = DecodeBase64(line.substr(blank + 1));
    if (!value) return std::nullopt;
    if (name == "release") {
      listing.release = *value;
      released = true;
    } else if (name == "proc") {
      listing.procModules = std::move(*value);
    } else if (name == "dep") {
      listing.texts.modulesDep = std::move(*value);
    } else if (name == "builtin") {
      listing.texts.modulesBuiltin = std::move(*value);
    } else if (name == "builtin.modinfo") {
      listing.texts.builtinModinfo = std::move(*value);
    } else if (name == "conf") {
      // The path, then a blank (so that no path encodes as nothing).
      if (value->empty() || value->back() != ' ') return std::nullopt;
      value->pop_back();
      configPath = std::move(*value);
    } else if (name == "text") {
      if (!configPath) return std::nullopt;
      listing.config.emplace_back(std::move(*configPath), std::move(*value));
      configPath.reset();
    } else if (name == "modinfo") {
      modinfo = std::move(*value);
    }
  }
  // A release is a single folder name; anything else is no kernel's.
  if (!ended || !released || listing.release.empty() ||
      listing.release.find('/') != std::string::npos || listing.release == "." ||
      listing.release == "..")
    return std::nullopt;
  listing.texts.dir = "/lib/modules/" + listing.release;

  // "filename:    PATH", then that module's "key=value" records, each ended
  // by a zero.
  std::string current;
  for (std::size_t at = 0; at < modinfo.size();) {
    std::size_t end = modinfo.find('\0', at);
    if (end == std::string::npos) end = modinfo.size();
    std::string_view record(modinfo.data() + at, end - at);
    at = end + 1;
    constexpr std::string_view kFile = "filename:";
    constexpr std::string_view kDescription = "description=";
    if (record.substr(0, kFile.size()) == kFile) {
      record.remove_prefix(kFile.size());
      while (!record.empty() && (record.front() == ' ' || record.front() == '\t'))
        record.remove_prefix(1);
      current = BelowRelease(record, listing.release);
      listing.descriptions.emplace(current, std::string());
    } else if (!current.empty() && record.substr(0, kDescription.size()) == kDescription) {
      auto& d = listing.descriptions[current];
      if (d.empty()) d = std::string(record.substr(kDescription.size()));
    }
  }
  return listing;
}

}  // namespace tolvane::linux_be::kmod

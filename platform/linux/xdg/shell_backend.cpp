// SPDX-License-Identifier: GPL-3.0-or-later
// The shell back end: a target (URL, file) classified and handed to the
// desktop's default program for its types, a program started directly.

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>

#include "platform/base/text.h"
#include "platform/base/trace.h"
#include "platform/linux/xdg/apps.h"
#include "platform/linux/xdg/desktop.h"
#include "platform/linux/xdg/launch.h"
#include "platform/linux/xdg/mime.h"
#include "platform/linux/xdg/xdg.h"

namespace tolvane::xdg {
namespace {

constexpr int kNoAssociation = 31;  // SE_ERR_NOASSOC
constexpr int kFileNotFound = 2;    // SE_ERR_FNF
constexpr int kPathNotFound = 3;    // SE_ERR_PNF
constexpr int kAccessDenied = 5;    // SE_ERR_ACCESSDENIED

// The URL scheme of the target, lower case, or empty for a plain path. One
// letter before the colon is not taken for a scheme.
std::string SchemeOf(const std::string& target) {
  if (target.empty() || !std::isalpha(static_cast<unsigned char>(target[0]))) {
    return {};
  }
  std::size_t i = 1;
  while (i < target.size() && (std::isalnum(static_cast<unsigned char>(target[i])) ||
                               target[i] == '+' || target[i] == '-' || target[i] == '.')) {
    ++i;
  }
  if (i < 2 || i >= target.size() || target[i] != ':') return {};
  return text::ToLower(target.substr(0, i));
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The local path of a file: URL, or nullopt when it names no local file.
std::optional<std::string> PathOfFileUrl(const std::string& url) {
  std::string rest = url.substr(5);  // after "file:"
  if (rest.rfind("//", 0) == 0) {
    const std::size_t slash = rest.find('/', 2);
    const std::string host =
        rest.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
    if (!host.empty() && !text::EqualsIgnoringCase(host, "localhost")) return std::nullopt;
    rest = slash == std::string::npos ? std::string{} : rest.substr(slash);
  }
  rest = rest.substr(0, rest.find_first_of("?#"));
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      const char c = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      if (c == '\0') return std::nullopt;
      path += c;
      i += 2;
    } else {
      path += rest[i];
    }
  }
  if (path.empty() || path[0] != '/') return std::nullopt;
  return path;
}

// 0 when the file exists; otherwise whether it or its folder is missing.
int CheckFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) == 0) return 0;
  switch (errno) {
    case ENOENT: {
      const std::size_t slash = path.rfind('/');
      const std::string folder = slash == 0 ? "/" : path.substr(0, slash);
      struct stat dir {};
      return stat(folder.c_str(), &dir) == 0 && S_ISDIR(dir.st_mode) ? kFileNotFound
                                                                     : kPathNotFound;
    }
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return kPathNotFound;
    case EACCES:
      return kAccessDenied;
    default:
      return kFileNotFound;
  }
}

std::string Absolute(const std::string& path) {
  if (!path.empty() && path[0] == '/') return path;
  std::error_code error;
  std::filesystem::path cwd = std::filesystem::current_path(error);
  if (error || cwd.empty()) cwd = "/";
  return (cwd / path).string();
}

struct Target {
  std::vector<std::string> types;  // the handler types to try, in order
  ExecContext context;
};

// What the target is and which handlers may take it; 0, or the code of why
// it cannot be opened.
int Classify(const std::string& target, const BaseDirs& dirs, Target& out) {
  const std::string scheme = SchemeOf(target);
  std::string path;
  if (scheme == "file") {
    std::optional<std::string> local = PathOfFileUrl(target);
    if (!local) return kPathNotFound;
    path = *local;
    out.context.url = target;
  } else if (!scheme.empty()) {
    out.types.push_back("x-scheme-handler/" + scheme);
    if (scheme == "https") out.types.push_back("x-scheme-handler/http");
    if (scheme == "http" || scheme == "https") out.types.push_back("text/html");
    out.context.file = target;
    out.context.url = target;
    return 0;
  } else {
    if (target.empty()) return kFileNotFound;
    // Absolute, so that the handler never takes it for an option.
    path = Absolute(target);
    out.context.url = path;
  }
  if (const int code = CheckFile(path)) return code;
  out.context.file = path;
  const MimeDatabase mime(dirs.AllDataDirs());
  out.types = mime.WithParents(mime.TypeOfFile(path));
  return 0;
}

class Shell final : public backend::ShellBackend {
 public:
  int Execute(const std::string& verb, const std::string& target, int /*showCommand*/) override {
    trace::Span span(trace::Backend::Xdg);
    const int code = Open(verb, target);
    span.End("open " + target, "", code > 32 ? 0 : code);
    return code;
  }

  unsigned Spawn(const std::vector<std::string>& argv, int /*showCommand*/) override {
    trace::Span span(trace::Backend::Xdg);
    const unsigned code = Start(argv);
    span.End("start " + (argv.empty() ? std::string() : argv[0]), "", code > 31 ? 0 : code);
    return code;
  }

 private:
  static int Open(const std::string& verb, const std::string& target) {
    if (!backend::IsOpenVerb(verb)) return kNoAssociation;
    const BaseDirs dirs = BaseDirs::FromEnvironment();
    Target what;
    if (const int code = Classify(target, dirs, what)) return code;
    AppDatabase apps(dirs);
    std::optional<DesktopEntry> entry = apps.DefaultFor(what.types);
    if (!entry) return kNoAssociation;
    std::optional<std::vector<ExecArgument>> exec = ParseExec(entry->exec);
    if (!exec) return kNoAssociation;
    const std::vector<std::string> argv = ExpandExec(*exec, ContextOf(*entry, what.context));
    std::string program;
    if (const int error = FindProgram(argv[0], program)) {
      return ShellCodeOfErrno(error);
    }
    return ShellCodeOfErrno(StartDetached(program, argv));
  }

  static unsigned Start(const std::vector<std::string>& argv) {
    if (argv.empty()) return ProgramCodeOfErrno(ENOENT);
    std::string program;
    if (const int error = FindProgram(argv[0], program)) {
      // A path whose folder is missing is a missing path, not a missing file.
      if (error == ENOENT && argv[0].find('/') != std::string::npos) {
        if (const int code = CheckFile(Absolute(argv[0]))) {
          return static_cast<unsigned>(code);
        }
      }
      return ProgramCodeOfErrno(error);
    }
    return ProgramCodeOfErrno(StartDetached(program, argv));
  }
};

}  // namespace

std::shared_ptr<backend::ShellBackend> MakeShellBackend() { return std::make_shared<Shell>(); }

}  // namespace tolvane::xdg

// SPDX-License-Identifier: GPL-3.0-or-later
// Key files, desktop entries and their Exec lines.

#include "platform/linux/xdg/desktop.h"

#include <cerrno>
#include <sstream>

#include "platform/base/file_text.h"
#include "platform/base/text.h"
#include "platform/base/trace.h"

namespace tolvane::xdg {
namespace {

std::string_view Trim(std::string_view s) {
  const char* blanks = " \t\r";
  const std::size_t first = s.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const std::size_t last = s.find_last_not_of(blanks);
  return s.substr(first, last - first + 1);
}

bool IsFileCode(char code) { return code == 'f' || code == 'F' || code == 'u' || code == 'U'; }

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Expands one argument. Returns nullopt when it disappears. placeholder, when
// given, stands in for file and URL codes instead of the target, and
// placeholderAt (when given) receives where in the result it stands.
std::optional<std::string> ExpandArgument(const ExecArgument& arg, const ExecContext& context,
                                          const std::string* placeholder, bool& sawFileCode,
                                          std::vector<std::size_t>* placeholderAt = nullptr) {
  std::string out;
  bool present = arg.quoted;
  for (const ExecPiece& piece : arg.pieces) {
    if (!piece.fieldCode) {
      out += piece.text;
      present = true;
      continue;
    }
    std::string value;
    if (IsFileCode(piece.code)) {
      const bool url = piece.code == 'u' || piece.code == 'U';
      value = placeholder ? *placeholder : url ? context.url : context.file;
      if (placeholder && placeholderAt) placeholderAt->push_back(out.size());
      sawFileCode = true;
      present = true;  // the target is an argument even when empty
      out += value;
      continue;
    }
    switch (piece.code) {
      case 'c':
        value = context.name;
        break;
      case 'k':
        value = context.location;
        break;
      default:  // %i inside a larger argument and the codes we do not fill
        break;
    }
    if (!value.empty()) present = true;
    out += value;
  }
  if (!present) return std::nullopt;
  return out;
}

// Whoever reads the open command takes the first "%1" for the placeholder,
// so a "%1" of the text itself (in a program's path, say) must not read as
// one. An empty pair of double quotes between the two characters leaves the
// argument unchanged for the platform's splitting. written is value as
// quoted for the command line; quoting adds only backslashes and quotes, so
// the n-th '%' of one is the n-th '%' of the other, and the character after
// it is the same. placeholders are where in value a placeholder stands.
std::string KeepLiteralPercentOne(const std::string& written, const std::string& value,
                                  const std::vector<std::size_t>& placeholders) {
  std::vector<bool> literal;  // per '%' of value: a literal "%1"
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '%') continue;
    bool isPlaceholder = false;
    for (std::size_t at : placeholders) isPlaceholder = isPlaceholder || at == i;
    literal.push_back(!isPlaceholder && i + 1 < value.size() && value[i + 1] == '1');
  }
  std::string out;
  std::size_t percent = 0;
  for (std::size_t i = 0; i < written.size(); ++i) {
    out += written[i];
    if (written[i] != '%') continue;
    if (percent < literal.size() && literal[percent]) out += "\"\"";
    ++percent;
  }
  return out;
}

bool IsLoneCode(const ExecArgument& arg, char code) {
  return !arg.quoted && arg.pieces.size() == 1 && arg.pieces[0].fieldCode &&
         arg.pieces[0].code == code;
}

}  // namespace

KeyFile ParseKeyFile(std::string_view text) {
  KeyFile file;
  std::map<std::string, std::string>* group = nullptr;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = Trim(text.substr(0, end));
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') {
        group = nullptr;
        continue;
      }
      group = &file[std::string(line.substr(1, line.size() - 2))];
      continue;
    }
    const std::size_t eq = line.find('=');
    if (group == nullptr || eq == std::string_view::npos) continue;
    std::string key(Trim(line.substr(0, eq)));
    if (key.empty()) continue;
    group->emplace(std::move(key), std::string(Trim(line.substr(eq + 1))));
  }
  return file;
}

std::optional<std::string> ReadDesktopFile(const std::string& path, std::size_t limit) {
  std::string text, why;
  const int error = files::ReadFileText(path, limit, text, why);
  if (error == 0) return text;
  if (error != ENOENT && error != ENOTDIR && trace::Enabled(trace::Backend::Xdg))
    trace::Call(trace::Backend::Xdg, "read", "", {}, error, "(" + path + ": " + why + ")");
  return std::nullopt;
}

std::optional<KeyFile> ReadKeyFile(const std::string& path) {
  std::optional<std::string> text = ReadDesktopFile(path, kKeyFileBytes);
  if (!text) return std::nullopt;
  return ParseKeyFile(*text);
}

std::string UnescapeValue(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    const char next = raw[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      default:  // not an escape of this level: keep both characters
        out += '\\';
        out += next;
    }
  }
  return out;
}

std::vector<std::string> SplitListValue(std::string_view raw) {
  // "\;" is a semicolon inside an item. It is set aside as a character no
  // text of a key file holds until the item's other escapes are resolved.
  constexpr char kSemicolon = '\x01';
  std::vector<std::string> items;
  std::string current;
  auto finish = [&] {
    std::string value = UnescapeValue(Trim(current));
    for (char& c : value) {
      if (c == kSemicolon) c = ';';
    }
    if (!value.empty()) items.push_back(std::move(value));
    current.clear();
  };
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == ';') {
      current += kSemicolon;
      ++i;
    } else if (raw[i] == '\\' && i + 1 < raw.size()) {
      current += raw.substr(i, 2);  // any other escape, "\\" included
      ++i;
    } else if (raw[i] == ';') {
      finish();
    } else {
      current += raw[i];
    }
  }
  finish();
  return items;
}

std::optional<std::vector<ExecArgument>> ParseExec(std::string_view exec) {
  std::vector<ExecArgument> args;
  ExecArgument current;
  bool inArgument = false;
  bool inQuotes = false;
  auto appendText = [&](char c) {
    if (current.pieces.empty() || current.pieces.back().fieldCode) {
      current.pieces.push_back(ExecPiece{});
    }
    current.pieces.back().text += c;
    inArgument = true;
  };
  for (std::size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (inQuotes) {
      if (c == '"') {
        inQuotes = false;
      } else if (c == '\\' && i + 1 < exec.size() &&
                 (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' ||
                  exec[i + 1] == '\\')) {
        appendText(exec[++i]);
      } else if (c == '%') {
        if (i + 1 < exec.size() && exec[i + 1] == '%') {
          appendText('%');
          ++i;
        } else {
          return std::nullopt;  // a field code inside quotes
        }
      } else {
        appendText(c);
      }
      continue;
    }
    if (IsBlank(c)) {
      if (inArgument) args.push_back(std::move(current));
      current = ExecArgument{};
      inArgument = false;
    } else if (c == '"') {
      inQuotes = true;
      current.quoted = true;
      inArgument = true;
    } else if (c == '\\' && i + 1 < exec.size()) {
      appendText(exec[++i]);
    } else if (c == '%' && i + 1 < exec.size()) {
      const char code = exec[++i];
      if (code == '%') {
        appendText('%');
      } else {
        current.pieces.push_back(ExecPiece{true, code, {}});
        inArgument = true;
      }
    } else if (c == '%') {
      // A lone '%' at the end of the line is not a code; drop it.
    } else {
      appendText(c);
    }
  }
  if (inQuotes) return std::nullopt;
  if (inArgument) args.push_back(std::move(current));
  if (args.empty()) return std::nullopt;
  for (const ExecPiece& piece : args.front().pieces) {
    if (piece.fieldCode) return std::nullopt;
  }
  std::string program;
  for (const ExecPiece& piece : args.front().pieces) program += piece.text;
  if (program.empty()) return std::nullopt;
  return args;
}

std::vector<std::string> ExpandExec(const std::vector<ExecArgument>& args,
                                    const ExecContext& context) {
  std::vector<std::string> argv;
  bool sawFileCode = false;
  for (const ExecArgument& arg : args) {
    if (IsLoneCode(arg, 'i')) {
      if (!context.icon.empty()) {
        argv.push_back("--icon");
        argv.push_back(context.icon);
      }
      continue;
    }
    if (std::optional<std::string> value = ExpandArgument(arg, context, nullptr, sawFileCode)) {
      argv.push_back(std::move(*value));
    }
  }
  if (!sawFileCode) argv.push_back(context.url);
  return argv;
}

std::string QuoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
    return arg;
  }
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      out.append(backslashes * 2 + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Backslashes before the closing quote are doubled so that they stay
  // backslashes.
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

std::optional<std::string> CommandLineOfExec(const std::vector<ExecArgument>& args,
                                             const ExecContext& context) {
  static const std::string kPlaceholder = "%1";
  std::string line;
  bool sawFileCode = false;
  for (std::size_t n = 0; n < args.size(); ++n) {
    const ExecArgument& arg = args[n];
    std::vector<std::string> words;
    if (IsLoneCode(arg, 'i')) {
      if (!context.icon.empty()) {
        words = {"--icon", KeepLiteralPercentOne(QuoteArgument(context.icon), context.icon, {})};
      }
    } else if (n == 0) {
      std::optional<std::string> program = ExpandArgument(arg, context, nullptr, sawFileCode);
      if (!program || program->find('"') != std::string::npos) {
        return std::nullopt;
      }
      // The program name knows only quotes, no backslash rules.
      words.push_back(KeepLiteralPercentOne(
          program->find_first_of(" \t") == std::string::npos ? *program : "\"" + *program + "\"",
          *program, {}));
    } else if (arg.pieces.size() == 1 && arg.pieces[0].fieldCode &&
               IsFileCode(arg.pieces[0].code)) {
      words.push_back("\"%1\"");
      sawFileCode = true;
    } else {
      std::vector<std::size_t> placeholders;
      if (std::optional<std::string> value =
              ExpandArgument(arg, context, &kPlaceholder, sawFileCode, &placeholders)) {
        words.push_back(KeepLiteralPercentOne(QuoteArgument(*value), *value, placeholders));
      }
    }
    for (const std::string& word : words) {
      if (!line.empty()) line += ' ';
      line += word;
    }
  }
  // The reader cuts at the first "%1" in double quotes when there is one. A
  // quote of an argument's own text just before a placeholder at its end
  // reads as that too and would cut the argument apart: such a line cannot
  // be written. Only a whole word "%1" is the placeholder itself.
  const std::size_t quoted = line.find("\"%1\"");
  if (quoted != std::string::npos && (quoted == 0 || line[quoted - 1] != ' ' ||
                                      (quoted + 4 < line.size() && line[quoted + 4] != ' '))) {
    return std::nullopt;
  }
  return line;
}

std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path, const std::string& id) {
  std::optional<KeyFile> file = ReadKeyFile(path);
  if (!file) return std::nullopt;
  auto group = file->find("Desktop Entry");
  if (group == file->end()) return std::nullopt;
  const auto& keys = group->second;
  auto get = [&](const char* key) -> std::string {
    auto it = keys.find(key);
    return it == keys.end() ? std::string{} : it->second;
  };
  DesktopEntry entry;
  entry.id = id;
  entry.path = path;
  entry.type = UnescapeValue(get("Type"));
  entry.name = UnescapeValue(get("Name"));
  entry.icon = UnescapeValue(get("Icon"));
  entry.exec = UnescapeValue(get("Exec"));
  entry.tryExec = UnescapeValue(get("TryExec"));
  entry.hidden = get("Hidden") == "true";
  for (std::string& type : SplitListValue(get("MimeType"))) {
    entry.mimeTypes.push_back(text::ToLower(std::move(type)));
  }
  return entry;
}

ExecContext ContextOf(const DesktopEntry& entry, ExecContext context) {
  context.name = entry.name;
  context.icon = entry.icon;
  context.location = entry.path;
  return context;
}

}  // namespace tolvane::xdg

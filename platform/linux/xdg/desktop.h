// SPDX-License-Identifier: GPL-3.0-or-later
// Key files (desktop entries, mimeapps.list) and the Exec line of a desktop
// entry: its quoting, its escapes and the expansion of its field codes.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::xdg {

// group -> key -> raw value. The first occurrence of a key wins; keys with a
// locale ("Name[de]") are kept under their full name.
using KeyFile = std::map<std::string, std::map<std::string, std::string>>;

// The desktop's files as they are read: regular files only, up to a bound
// (a key file is a few kilobytes, Debian's largest MIME file about fifty):
// nullopt for a missing file, and for a FIFO, a device or a file past the
// bound, which the trace channel names.
inline constexpr std::size_t kKeyFileBytes = 1u << 20;
inline constexpr std::size_t kMimeFileBytes = 4u << 20;
std::optional<std::string> ReadDesktopFile(const std::string& path, std::size_t limit);

std::optional<KeyFile> ReadKeyFile(const std::string& path);
KeyFile ParseKeyFile(std::string_view text);

// A value of type string with its escapes (\s \n \t \r \\) resolved.
std::string UnescapeValue(std::string_view raw);
// A list value: items separated by ';' ("\;" is a literal semicolon), each
// unescaped; empty items are left out.
std::vector<std::string> SplitListValue(std::string_view raw);

// One argument of an Exec line: literal text and field codes in order.
struct ExecPiece {
  bool fieldCode = false;
  char code = 0;     // the letter after '%' when fieldCode
  std::string text;  // the literal text otherwise
};
struct ExecArgument {
  std::vector<ExecPiece> pieces;
  bool quoted = false;  // written in double quotes, so it exists even if empty
};

// Splits the (already unescaped) Exec value by the desktop entry's quoting
// rules. nullopt when the line is empty, a quote is left open, the program
// itself holds a field code, or a field code stands inside quotes: such a
// code would be expanded into text that the program parses again, so the
// target could change what the program does.
std::optional<std::vector<ExecArgument>> ParseExec(std::string_view exec);

// What the field codes stand for when the entry is launched.
struct ExecContext {
  std::string file;      // %f %F: the target as a local path, or its URL
  std::string url;       // %u %U: the target as given (URL or path)
  std::string name;      // %c
  std::string icon;      // %i: "--icon" and this, when not empty
  std::string location;  // %k: the desktop entry's own file
};

// The argument vector of the launch. The target is always exactly one
// element; when the line has no file or URL code it is appended at the end.
// Codes other than f F u U i c k and %% are dropped, and an argument that was
// only dropped codes disappears.
std::vector<std::string> ExpandExec(const std::vector<ExecArgument>& args,
                                    const ExecContext& context);

// The same launch written as one command line for the platform's program
// start: the program quoted when it holds blanks, each file or URL code
// replaced by the placeholder %1 (a placeholder that is a whole argument is
// written "%1", in double quotes), other arguments quoted so that the
// platform's splitting gives them back unchanged. A "%1" of the entry's own
// text is written %""1, so that only the placeholders read as "%1" (the
// splitting gives it back unchanged). No placeholder is added
// when the line has none. nullopt when the program's name cannot be written
// (it holds a double quote), or when a double quote of an argument's text
// stands just before a placeholder that ends it (the reader would take the
// two for the quoted placeholder).
std::optional<std::string> CommandLineOfExec(const std::vector<ExecArgument>& args,
                                             const ExecContext& context);

// One argument written for the platform's command-line splitting.
std::string QuoteArgument(const std::string& arg);

struct DesktopEntry {
  std::string id;    // "org.example.Browser.desktop"
  std::string path;  // the file it was read from
  std::string type;
  std::string name;
  std::string icon;
  std::string exec;     // unescaped
  std::string tryExec;  // unescaped
  bool hidden = false;
  std::vector<std::string> mimeTypes;  // lower case
};

std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path, const std::string& id);

// The context with what the entry adds to it: its name, icon and folder.
ExecContext ContextOf(const DesktopEntry& entry, ExecContext context);

}  // namespace tolvane::xdg

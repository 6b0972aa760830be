// SPDX-License-Identifier: GPL-3.0-or-later
// The Exec line of desktop entries: quoting, escapes, field codes, and the
// command line written for the platform's program start.
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

#include "platform/linux/xdg/desktop.h"
#include "platform/shell/shell.h"

namespace {

using namespace tolvane::xdg;
using Args = std::vector<std::string>;

ExecContext Context(bool withIcon = true) {
  ExecContext context;
  context.file = "/f/a b.txt";
  context.url = "file:///f/a%20b.txt";
  context.name = "Web View";
  context.icon = withIcon ? "web-icon" : "";
  context.location = "/apps/web.desktop";
  return context;
}

struct ExpandCase {
  const char* raw;               // the value as written in the desktop entry
  std::optional<Args> expected;  // nullopt: the line is refused
  bool withIcon = true;
};

TEST(ExecLine, ExpandsFieldCodesWithTheTargetAsOneArgument) {
  const std::string file = "/f/a b.txt";
  const std::string url = "file:///f/a%20b.txt";
  const ExpandCase cases[] = {
      {"prog %f", Args{"prog", file}},
      {"prog %F", Args{"prog", file}},
      {"prog %u", Args{"prog", url}},
      {"prog %U --later", Args{"prog", url, "--later"}},
      {"prog --file=%f", Args{"prog", "--file=" + file}},
      {R"("/opt/my app/run" %U)", Args{"/opt/my app/run", url}},
      {"prog %i %c %k %f",
       Args{"prog", "--icon", "web-icon", "Web View", "/apps/web.desktop", file}},
      {"prog %i %f", Args{"prog", file}, false},
      // Deprecated and unknown codes go, and so does an argument made of them.
      {"prog %d %D %n %N %v %m %z %f", Args{"prog", file}},
      // Without a file or URL code the target is appended.
      {"prog", Args{"prog", url}},
      {"prog %%u", Args{"prog", "%u", url}},
      {"prog 100%% %f", Args{"prog", "100%", file}},
      // Quoting: blanks inside quotes, empty quoted arguments, escapes.
      {R"(prog "a b" "" %f)", Args{"prog", "a b", "", file}},
      {R"(prog "say \\"hi\\" \\$x \\`y\\` \\\\")", Args{"prog", R"(say "hi" $x `y` \)", url}},
      {R"(prog\s%f)", Args{"prog", file}},
      {"prog  \t %f  ", Args{"prog", file}},
      // Refused: a code inside quotes would land in text that the program
      // parses again; so would a missing program or an open quote.
      {R"(prog "%f")", std::nullopt},
      {R"(sh -c "cat %f")", std::nullopt},
      {R"(prog "open)", std::nullopt},
      {"%f", std::nullopt},
      {"", std::nullopt},
      {R"("" %f)", std::nullopt},
  };
  for (const ExpandCase& c : cases) {
    std::optional<std::vector<ExecArgument>> parsed = ParseExec(UnescapeValue(c.raw));
    ASSERT_EQ(parsed.has_value(), c.expected.has_value()) << c.raw;
    if (!parsed) continue;
    EXPECT_EQ(ExpandExec(*parsed, Context(c.withIcon)), *c.expected) << c.raw;
  }
}

TEST(ExecLine, WritesTheOpenCommandWithAPlaceholder) {
  const struct {
    const char* raw;
    const char* expected;
  } cases[] = {
      {R"("/opt/my app/run" --new %u)", R"("/opt/my app/run" --new "%1")"},
      {"web %U --flag", R"(web "%1" --flag)"},
      {"web --url=%u", "web --url=%1"},
      {"web %i %c %f", R"(web --icon web-icon "Web View" "%1")"},
      {R"(web "a \\"b\\"" %f)", R"(web "a \"b\"" "%1")"},
      {"web %d %f", R"(web "%1")"},
      {"web", "web"},
  };
  for (const auto& c : cases) {
    std::optional<std::vector<ExecArgument>> parsed = ParseExec(UnescapeValue(c.raw));
    ASSERT_TRUE(parsed) << c.raw;
    EXPECT_EQ(CommandLineOfExec(*parsed, Context()), std::optional<std::string>(c.expected))
        << c.raw;
  }
  // A program name with a double quote cannot be written for the platform.
  std::optional<std::vector<ExecArgument>> quoteInName = ParseExec(R"(we\"b %u)");
  ASSERT_TRUE(quoteInName);
  EXPECT_EQ(CommandLineOfExec(*quoteInName, Context()), std::nullopt);
}

// Whoever reads the open command takes its first "%1" for the placeholder. A
// "%1" of the entry's own text is written so that it does not read as one,
// and the platform's splitting still gives it back unchanged.
TEST(ExecLine, ALiteralPercentOneIsNotThePlaceholder) {
  const struct {
    const char* raw;
    const char* expected;
    Args split;
  } cases[] = {
      {"/opt/web%%1/bin/web --url=%u",
       R"(/opt/web%""1/bin/web --url=%1)",
       {"/opt/web%1/bin/web", "--url=%1"}},
      {R"("/opt/my web%%1/run" %u)", R"("/opt/my web%""1/run" "%1")", {"/opt/my web%1/run", "%1"}},
      {"web --title=%%1%u", R"(web --title=%""1%1)", {"web", "--title=%1%1"}},
      {R"(web "a %%1" %f)", R"(web "a %""1" "%1")", {"web", "a %1", "%1"}},
  };
  for (const auto& c : cases) {
    std::optional<std::vector<ExecArgument>> parsed = ParseExec(UnescapeValue(c.raw));
    ASSERT_TRUE(parsed) << c.raw;
    std::optional<std::string> line = CommandLineOfExec(*parsed, Context());
    ASSERT_EQ(line, std::optional<std::string>(c.expected)) << c.raw;
    EXPECT_EQ(tolvane::shell::SplitCommandLine(*line), c.split) << c.raw;
  }
  // A quote of the text just before a placeholder that ends its argument
  // would read as the quoted placeholder: no such line is written.
  std::optional<std::vector<ExecArgument>> quoteBefore = ParseExec(R"(web "a b"\"%u)");
  ASSERT_TRUE(quoteBefore);
  EXPECT_EQ(CommandLineOfExec(*quoteBefore, Context()), std::nullopt);
}

TEST(ExecLine, QuotesArgumentsForThePlatformsSplitting) {
  const struct {
    const char* arg;
    const char* expected;
  } cases[] = {
      {"plain", "plain"},
      {R"(a\b)", R"(a\b)"},
      {"a b", R"("a b")"},
      {"", R"("")"},
      {R"(a"b)", R"("a\"b")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(dir x\)", R"("dir x\\")"},
      {R"(x\\ y)", R"("x\\ y")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(QuoteArgument(c.arg), c.expected) << c.arg;
  }
}

TEST(KeyFile, ReadsGroupsKeysAndLists) {
  const KeyFile file = ParseKeyFile(
      "# comment\n"
      "[Desktop Entry]\r\n"
      "Name = Web View\n"
      "Name[de]=Netzansicht\n"
      "Name=second is ignored\n"
      "MimeType=text/html;x-scheme-handler/http;;a\\;b;\n"
      "broken line\n"
      "[Other]\n"
      "Name=other\n");
  ASSERT_EQ(file.count("Desktop Entry"), 1u);
  const auto& entry = file.at("Desktop Entry");
  EXPECT_EQ(entry.at("Name"), "Web View");
  EXPECT_EQ(entry.at("Name[de]"), "Netzansicht");
  EXPECT_EQ(file.at("Other").at("Name"), "other");
  EXPECT_EQ(SplitListValue(entry.at("MimeType")),
            (Args{"text/html", "x-scheme-handler/http", "a;b"}));
  EXPECT_EQ(UnescapeValue(R"(a\sb\tc\\d\q)"), "a b\tc\\d\\q");
}

}  // namespace

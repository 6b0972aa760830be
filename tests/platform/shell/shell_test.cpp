// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/shell/shell.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend.h"
#include "platform/win32/observer.h"

namespace {

using tolvane::shell::SplitCommandLine;
using Args = std::vector<std::string>;

// Checks how a command line is split into arguments and how WinExec and ShellExecute reach the
// shell back end. The splitter is tested alone with a table; the calls then run against a fake
// that records what it gets and returns a preset code. An installed observer sees a call first:
// its answer ends the call, an empty answer lets it go on to the back end. The fixture installs
// the fake before a test and takes the observer away before it resets the back ends.
struct SplitCase {
  const char* line;
  Args expected;
};

TEST(SplitCommandLine, FollowsThePlatformsQuotingRules) {
  // In arguments, a run of backslashes before a quote is halved. An even run leaves the quote to
  // group, an odd one makes it a plain character: three and a quote give one backslash and a
  // quote, four and a quote give two backslashes and open a group. In the program name a backslash
  // does not protect the quote after it, so that quote closes the group.
  const SplitCase cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  prog\ta \t b  ", {"prog", "a", "b"}},
      {"", {}},
      {" \t ", {}},
      // The program name: quotes group, backslashes are plain characters.
      {R"("/opt/web browser/run" x)", {"/opt/web browser/run", "x"}},
      {R"(c:\dir\prog.exe x)", {R"(c:\dir\prog.exe)", "x"}},
      {R"("a b"c d)", {"a bc", "d"}},
      {R"("a\"b c)", {R"(a\b)", "c"}},
      {R"("" x)", {"", "x"}},
      // Arguments: quotes group and may start or end inside a word.
      {R"(p "a b" c)", {"p", "a b", "c"}},
      {R"(p "a"b"c d")", {"p", "abc d"}},
      {R"(p "")", {"p", ""}},
      {R"(p "open end)", {"p", "open end"}},
      // Backslashes are literal unless a quote follows them.
      {R"(p a\\b c\)", {"p", R"(a\\b)", R"(c\)"}},
      {R"(p \")", {"p", "\""}},
      {R"(p a\"b)", {"p", "a\"b"}},
      {R"(p a\\\"b)", {"p", R"(a\"b)"}},
      {R"(p a\\"b c")", {"p", R"(a\b c)"}},
      {R"(p a\\\\" x)", {"p", R"(a\\ x)"}},
      // The link fallback's line: the target is appended unquoted after the
      // command's own blank, so its blanks split it.
      {R"("/usr/bin/web" -new  http://host/a b.html)",
       {"/usr/bin/web", "-new", "http://host/a", "b.html"}},
  };
  for (const SplitCase& c : cases) {
    EXPECT_EQ(SplitCommandLine(c.line), c.expected) << "line: [" << c.line << "]";
  }
}

class FakeShell final : public tolvane::backend::ShellBackend {
 public:
  int Execute(const std::string& verb, const std::string& target, int showCommand) override {
    executed.push_back({verb, target, showCommand});
    return executeResult;
  }
  unsigned Spawn(const Args& argv, int showCommand) override {
    spawned.push_back(argv);
    spawnShow = showCommand;
    return spawnResult;
  }
  struct Call {
    std::string verb, target;
    int show;
  };
  std::vector<Call> executed;
  std::vector<Args> spawned;
  // Starts below zero, so a Spawn that never came cannot pass for one with show command 0.
  int spawnShow = -1;
  // The two defaults differ, so a result also tells which of the two methods gave it.
  int executeResult = 42;
  unsigned spawnResult = 33;
};

class RecordingObserver final : public tolvane::platform::Observer {
 public:
  std::optional<int> OnShellExecute(const std::string& verb, const std::string& file,
                                    int showCommand) override {
    // Both kinds of call go into one list, which keeps their order relative to each other.
    seen.push_back(verb + "|" + file + "|" + std::to_string(showCommand));
    return shellAnswer;
  }
  std::optional<unsigned> OnWinExec(const std::string& commandLine, int showCommand) override {
    seen.push_back(commandLine + "|" + std::to_string(showCommand));
    return execAnswer;
  }
  std::vector<std::string> seen;
  // Being optional, an answer of 0 is still an answer; only an empty one lets the call continue.
  std::optional<int> shellAnswer;
  std::optional<unsigned> execAnswer;
};

class ShellFace : public testing::Test {
 protected:
  void SetUp() override {
    tolvane::backend::Backends backends;
    backends.shell = m_shell;
    tolvane::backend::InstallForTesting(backends);
  }
  void TearDown() override {
    // The observer is a local of the test body and already destroyed here, so the pointer to it
    // has to be dropped.
    tolvane::platform::SetObserver(nullptr);
    tolvane::backend::ResetForTesting();
  }
  // The handle carries a number, not an address. It goes through intptr_t because a 64-bit pointer
  // cannot be cast straight to int.
  static int Code(HINSTANCE h) { return static_cast<int>(reinterpret_cast<std::intptr_t>(h)); }
  std::shared_ptr<FakeShell> m_shell = std::make_shared<FakeShell>();
};

TEST_F(ShellFace, WinExecHandsTheSplitLineToTheBackEnd) {
  EXPECT_EQ(WinExec(R"("/opt/web browser/run" -new http://host/a b)", SW_SHOW), 33u);
  ASSERT_EQ(m_shell->spawned.size(), 1u);
  EXPECT_EQ(m_shell->spawned[0], (Args{"/opt/web browser/run", "-new", "http://host/a", "b"}));
  EXPECT_EQ(m_shell->spawnShow, SW_SHOW);
}

TEST_F(ShellFace, WinExecPassesTheStartResultThrough) {
  // Codes for success and for failure must come back unchanged, 0 included.
  for (unsigned result : {33u, 42u, 0u, 2u, 3u, 5u, 11u}) {
    m_shell->spawnResult = result;
    EXPECT_EQ(WinExec("prog", SW_SHOWNORMAL), result);
  }
}

TEST_F(ShellFace, WinExecWithoutAProgramStartsNothing) {
  // A blank line splits into no arguments at all, so there is no program to start; a null line is
  // treated alike.
  EXPECT_EQ(WinExec("", SW_SHOW), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(WinExec("   ", SW_SHOW), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(WinExec(nullptr, SW_SHOW), ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(m_shell->spawned.empty());
}

TEST_F(ShellFace, ShellExecuteCarriesTheBackEndsCodeInTheHandle) {
  for (int code : {42, 33, 2, 3, 5, 8, 26, 27, 31, 32, 0}) {
    m_shell->executeResult = code;
    EXPECT_EQ(Code(ShellExecute(nullptr, "open", "http://host/", nullptr, nullptr, SW_SHOW)), code);
  }
  ASSERT_FALSE(m_shell->executed.empty());
  EXPECT_EQ(m_shell->executed[0].verb, "open");
  EXPECT_EQ(m_shell->executed[0].target, "http://host/");
  EXPECT_EQ(m_shell->executed[0].show, SW_SHOW);
}

TEST_F(ShellFace, ShellExecuteKnowsOnlyTheOpenVerb) {
  struct Case {
    const char* verb;
    int expected;
  };
  // A null or empty verb and "Open" in other capitals all reach the back end as "open". Other
  // verbs are answered without calling it.
  const Case cases[] = {
      {nullptr, 42}, {"", 42}, {"Open", 42}, {"print", SE_ERR_NOASSOC}, {"edit", SE_ERR_NOASSOC}};
  for (const Case& c : cases) {
    m_shell->executed.clear();
    EXPECT_EQ(Code(ShellExecute(nullptr, c.verb, "mailto:a@b", nullptr, nullptr, SW_SHOW)),
              c.expected)
        << (c.verb ? c.verb : "(null)");
    // Expected codes above 32 mark the rows that must reach the back end, exactly once.
    EXPECT_EQ(m_shell->executed.size(), c.expected > 32 ? 1u : 0u);
    if (!m_shell->executed.empty()) {
      EXPECT_EQ(m_shell->executed[0].verb, "open");
    }
  }
  EXPECT_EQ(Code(ShellExecute(nullptr, "open", nullptr, nullptr, nullptr, SW_SHOW)), SE_ERR_FNF);
}

TEST_F(ShellFace, AnObserverAnswerStopsTheCallBeforeTheBackEnd) {
  RecordingObserver observer;
  tolvane::platform::SetObserver(&observer);
  // The fake would give 42 and 33, so 31 and 0 can only come from the observer.
  observer.shellAnswer = 31;
  observer.execAnswer = 0;
  EXPECT_EQ(Code(ShellExecute(nullptr, "open", "http://x/", nullptr, nullptr, SW_SHOW)), 31);
  EXPECT_EQ(WinExec("web http://x/", SW_SHOW), 0u);
  EXPECT_EQ(observer.seen, (Args{"open|http://x/|5", "web http://x/|5"}));
  EXPECT_TRUE(m_shell->executed.empty());
  EXPECT_TRUE(m_shell->spawned.empty());

  // Without an answer the call goes on to the back end.
  observer.shellAnswer.reset();
  observer.execAnswer.reset();
  EXPECT_EQ(Code(ShellExecute(nullptr, "open", "http://x/", nullptr, nullptr, SW_SHOW)), 42);
  EXPECT_EQ(WinExec("web http://x/", SW_SHOW), 33u);
  // Two calls before and two after: the observer is told of a call even when it gives no answer.
  EXPECT_EQ(observer.seen.size(), 4u);
}

}  // namespace

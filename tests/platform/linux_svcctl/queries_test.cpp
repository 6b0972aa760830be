// SPDX-License-Identifier: GPL-3.0-or-later
// The tree's questions to the network in helper processes, with a stand-in
// helper of the test's own: what an asker takes from an answer, how a login
// reaches a helper, and that every question ends within its bound however
// long its helper would take.
#include "platform/linux/svcctl/queries.h"

#include <chrono>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/platform/linux_support/files.h"

namespace tolvane::linux_be::svcctl {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// An answer is one line: a status, a platform id and a type in decimal, one space between each,
// closed by a newline. A single departure voids the whole line, so a helper killed halfway through
// a number cannot pass off the first digits as a type.
TEST(HelperAnswers, OnlyAWholeAnswerOfNumbersIsTaken) {
  struct Case {
    const char* text;
    std::optional<DWORD> type;  // nullopt: no answer
  } const cases[] = {
      {"0 500 4099\n", 4099},
      {"0 500 3\n", 3},
      {"0 500 4099", std::nullopt},  // cut short
      {"1003 0 0\n", std::nullopt},  // refused
      {"0 500 4099 junk\n", std::nullopt},
      {"0 500\n", std::nullopt},
      {"0  500 4099\n", std::nullopt},
      {"0 500 -1\n", std::nullopt},
      {"0 500 99999999999\n", std::nullopt},
      {"0 500 4099\n0 500 4099\n", std::nullopt},
      {"session setup failed\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const auto info = ReadServerAnswer(c.text);
    // Fatal on a mismatch, so the dereference of c.type below happens just when both sides hold a
    // value.
    ASSERT_EQ(info.has_value(), c.type.has_value());
    if (info) {
      EXPECT_EQ(info->type, *c.type);
      EXPECT_EQ(info->platformId, 500u);
    }
  }
  // The writer must produce what the reader accepts: 0x809a03 has to cross as decimal 8428035,
  // since the reader takes plain digits.
  ServerInfo info;
  info.platformId = 500;
  info.type = 0x809a03;
  EXPECT_EQ(ReadServerAnswer(WriteServerAnswer(0, info))->type, 0x809a03u);
}

TEST(HelperAnswers, ABrowseListKeepsOnlyNamesThatMayBeHandedOn) {
  // The status comes first, then one name a line. "-oops" could pass for an option, "PEER 2" holds
  // a space, ".." is a path step, and "last" has no newline, so it may be cut short. Bad names
  // drop out singly; the rest of the list stands.
  EXPECT_EQ(ReadBrowseAnswer("0\nPEER1\n-oops\nPEER 2\n..\nNAS_3\nlast"),
            (std::vector<std::string>{"PEER1", "NAS_3"}));
  // Status 0 with no names is an empty list, which callers can tell from the nullopt of a refused
  // or malformed answer.
  EXPECT_EQ(ReadBrowseAnswer("0\n"), std::vector<std::string>{});
  EXPECT_EQ(ReadBrowseAnswer("6118\n"), std::nullopt);
  EXPECT_EQ(ReadBrowseAnswer("PEER1\n"), std::nullopt);
  EXPECT_EQ(ReadBrowseAnswer(WriteBrowseAnswer(0, {"A", "b;c", "D"})),
            (std::vector<std::string>{"A", "D"}));
}

TEST(HelperAnswers, ALoginCrossesWholeAndNothingElseIsALogin) {
  Login login;
  login.kind = Login::Kind::Password;
  login.user = "Administrator";
  login.domain = "OFFICE";
  // The newline and the trailing space would be lost if the password were read as a line or
  // trimmed.
  login.password = Secret("a line\nand a space ");
  const Login read = ReadLogin(WriteLogin(login).text());
  EXPECT_EQ(read.kind, Login::Kind::Password);
  EXPECT_EQ(read.user, "Administrator");
  EXPECT_EQ(read.domain, "OFFICE");
  EXPECT_EQ(read.password.text(), "a line\nand a space ");
  EXPECT_EQ(ReadLogin(WriteLogin(Login{}).text()).kind, Login::Kind::Anonymous);
  using namespace std::string_literals;
  // These need std::string literals: as plain C strings they would end at their first NUL. The
  // second lacks its password field, the third has an empty user, and each falls back to an
  // anonymous login.
  for (const std::string& text :
       {""s, "password\n"s, "password\nuser\0domain\0"s, "password\n\0\0secret\0"s, "user"s})
    EXPECT_EQ(ReadLogin(text).kind, Login::Kind::Anonymous) << text;
}

// A helper of the test's own: it writes down its arguments and its input,
// and answers as the address asked about says.
class StandInHelper : public ::testing::Test {
 protected:
  void SetUp() override {
    m_program = m_dir.path() + "/helper";
    // The address is the last argument, so it picks the behaviour and names the input file. The
    // arguments are appended, as several helpers share that file. cat returns once the asker
    // closes the input. exec puts sleep in the shell's place, so ending the helper's pid ends the
    // sleep too. "slow" holds its output open, while "silent" closes it and lives on, so end of
    // output alone does not mean the helper has exited.
    testing::WriteFile(m_program, R"(#!/bin/sh
dir=$(dirname "$0")
for a; do last=$a; done
printf '%s\n' "$*" >> "$dir/arguments"
cat > "$dir/input.$last"
case $last in
  slow*) exec sleep 30 ;;
  silent) exec sleep 30 >/dev/null ;;
  garbled) echo "0 five 3" ;;
  flood) exec yes "0 500 4099" ;;
  notnt) echo "0 500 3" ;;
  refused) echo "5 0 0" ;;
  *) echo "0 500 4099" ;;
esac
)");
    ::chmod(m_program.c_str(), 0755);
  }

  QueryOptions Options() const {
    QueryOptions options;
    options.program = m_program;
    options.timeout = milliseconds(500);
    return options;
  }

  testing::TempDir m_dir;
  std::string m_program;
};

TEST_F(StandInHelper, EachQuestionEndsWithinItsBoundAndManyAreAskedAtOnce) {
  QueryOptions options = Options();
  options.parallel = 4;
  Queries queries(options);
  struct Case {
    const char* address;
    std::optional<DWORD> type;
  } const cases[] = {
      {"nt", 4099},
      {"notnt", 3},
      {"refused", std::nullopt},
      {"garbled", std::nullopt},
      {"flood", std::nullopt},
      {"silent", std::nullopt},
      {"slow1", std::nullopt},
      {"slow2", std::nullopt},
      {"slow3", std::nullopt},
      {"slow4", std::nullopt},
      {"slow5", std::nullopt},
      {"slow6", std::nullopt},
      {"-oops", std::nullopt},  // never handed to a helper
  };
  std::vector<std::size_t> asked;
  for (const Case& c : cases) asked.push_back(queries.AskServerInformation(c.address, {}, false));
  const auto start = Clock::now();
  // The deadline lies far beyond the four seconds checked below, so a pass is owed to each
  // question's own timeout.
  queries.Wait(start + std::chrono::seconds(20));
  // Seven that never answer, four at a time, each ended after 500 ms: two
  // rounds of the bound, not seven, nor the helpers' 30 s.
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(4));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].address);
    const auto info = queries.ServerInformationAnswer(asked[i]);
    ASSERT_EQ(info.has_value(), cases[i].type.has_value());
    if (info) {
      EXPECT_EQ(info->type, *cases[i].type);
    }
  }
  // The helper records its arguments before it acts on them, so a start with this address would
  // show here.
  EXPECT_EQ(testing::ReadText(m_dir.path() + "/arguments").find("oops"), std::string::npos);
}

TEST_F(StandInHelper, TheLoginGoesOnTheInputNeverInTheArguments) {
  Queries queries(Options());
  Login login;
  login.kind = Login::Kind::Password;
  login.user = "root";
  login.password = Secret("not-in-argv-7f3");
  queries.AskServerInformation("fileserver", login, true);
  queries.AskServerInformation("192.0.2.7", Login{}, false);
  // Both helpers must have finished before their files are read.
  queries.Wait(Clock::now() + std::chrono::seconds(10));
  const std::string arguments = testing::ReadText(m_dir.path() + "/arguments");
  // "--" ends the options ahead of the address, and the newline in the search pins the address as
  // the last word. The ticket flag appears for the question asked with true and is absent from the
  // other.
  EXPECT_NE(arguments.find("server-information --ticket -- fileserver\n"), std::string::npos);
  EXPECT_NE(arguments.find("server-information -- 192.0.2.7\n"), std::string::npos);
  EXPECT_EQ(arguments.find("not-in-argv"), std::string::npos);
  EXPECT_EQ(ReadLogin(testing::ReadText(m_dir.path() + "/input.fileserver")).password.text(),
            "not-in-argv-7f3");
  // An anonymous login is sent as well, as its kind alone with no fields after it.
  EXPECT_EQ(testing::ReadText(m_dir.path() + "/input.192.0.2.7"), "anonymous\n");
}

TEST_F(StandInHelper, AHelperThatCannotBeStartedAnswersNothingAtOnce) {
  QueryOptions options = Options();
  options.program = m_dir.path() + "/missing";
  Queries queries(options);
  const std::size_t info = queries.AskServerInformation("nt", {}, false);
  const std::size_t browse = queries.AskBrowseList();
  const auto start = Clock::now();
  queries.Wait(start + std::chrono::seconds(10));
  // Shorter than the 500 ms timeout, so a failed start that was merely left to time out would not
  // pass.
  EXPECT_LT(Clock::now() - start, milliseconds(400));
  EXPECT_EQ(queries.ServerInformationAnswer(info), std::nullopt);
  EXPECT_EQ(queries.BrowseListAnswer(browse), std::nullopt);
}

}  // namespace
}  // namespace tolvane::linux_be::svcctl

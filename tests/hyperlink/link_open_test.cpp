// SPDX-License-Identifier: GPL-3.0-or-later
// Opening a link's target: the shell first, then the open command registered
// for HTML documents; the registry reads behind it; and the report of a
// target that cannot be opened.

#include <QTemporaryDir>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "hyperlink/hyperlink.h"
#include "platform/linux/xdg/xdg.h"
#include "tests/hyperlink/link_network.h"
#include "tests/support/ui_test.h"

namespace {

// The message boxes are titled with the application's name, which comes from
// the executable: this one is called after the test program.
CWinApp g_application;
// ShowOpenError's test compares this with the box caption after the names were taken from the
// executable, so renaming the test program means changing it here too.
constexpr char kApplicationName[] = "hyperlink_test";

using tolvane::testing::LinkNetwork;
using tolvane::testing::RecordingObserver;
using Args = std::vector<std::string>;

// It ends in a slash and holds no blank, so path characters can be appended to it and a command
// line splits it off as a single argument.
constexpr char kTarget[] = "https://tolvane.example/";

// Makes a JSON string literal of text. Only quotes and backslashes are escaped, so a value with a
// line break or another control character must not be passed. The registry name
// HKEY_CLASSES_ROOT\.htm comes out in quotes with its backslash doubled.
std::string Json(const std::string& text) {
  std::string quoted = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

// For htmlfile this gives HKEY_CLASSES_ROOT\htmlfile\shell\open\command. The backslashes are still
// single, so the result has to pass through Json before it goes into the network text.
std::string OpenCommandKey(const std::string& type) {
  return "HKEY_CLASSES_ROOT\\" + type + "\\shell\\open\\command";
}

// ------------------------------------------------------------------ ShellOpen

struct OpenCase {
  // Becomes part of the test's name, so it must be unique in the table and consist of letters and
  // digits.
  const char* name;
  std::string target;
  // Above 32 means the target was opened, and nothing further may be tried; 32 or less sends
  // ShellOpen to the registry.
  int shellResult;                         // the shell's "open" of the target
  std::optional<std::string> htmType;      // HKCR\.htm; nullopt: no such key
  std::optional<std::string> command;      // the type's open command; nullopt: none
  // Set where the command is registered under another name than .htm gives. TypeNameTooLong puts
  // it under the first 259 characters of a 260-character type, so a name that was cut would find a
  // command and start it.
  std::optional<std::string> commandType;  // where the command is registered; default htmType
  // Where this is empty and a program is started, the cases expect 33.
  std::map<std::string, unsigned> spawn;   // start results by program
  int expected;
  // The text before it is split into arguments, so blanks count. The command is cut at its
  // placeholder, then a blank and the target follow; the blank that stood before the placeholder
  // stays, which makes two.
  std::optional<std::string> commandLine;  // given to WinExec; nullopt: nothing started
  Args argv;                               // what the started program receives

  // Builds the network text for the case. An absent optional leaves its key out altogether, while
  // an engaged but empty one writes a key with an empty value; the two are different cases for the
  // registry.
  std::string Network() const {
    std::string registry;
    if (htmType) registry += Json("HKEY_CLASSES_ROOT\\.htm") + ": " + Json(*htmType);
    if (command) {
      if (!registry.empty()) registry += ", ";
      registry +=
          Json(OpenCommandKey(commandType.value_or(htmType.value_or("")))) + ": " + Json(*command);
    }
    std::string spawns;
    for (const auto& [program, result] : spawn) {
      if (!spawns.empty()) spawns += ", ";
      spawns += Json(program) + ": " + std::to_string(result);
    }
    // The pieces are joined as they are, so registry and spawns must already be valid lists of
    // JSON members; empty ones leave an empty object.
    return "{\"registry\": {" + registry +
           "}, \"shell\": {\"executeResult\": " + std::to_string(shellResult) + ", \"spawn\": {" +
           spawns + "}}}";
  }
};

// googletest finds this by the namespace of its argument, so it must stay beside OpenCase. Without
// it a failing case would be printed as raw bytes.
void PrintTo(const OpenCase& c, std::ostream* out) { *out << c.name; }

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// One less than 260, which leaves room for the terminator. This string and the next two are built
// at start-up and copied into kOpenCases, so they must be defined above that table.
const std::string kLongestType = Repeat('t', 259);
// The program and its blank take 13 characters and the 246 letters make it 259. The letters have
// no blank among them and arrive as one argument.
const std::string kLongestCommand = "/usr/bin/web " + Repeat('a', 246);  // 259 characters
// kTarget has 24 characters, so 235 are appended.
const std::string kLongestTarget = kTarget + Repeat('p', 259 - std::strlen(kTarget));

// Where nothing is started, the expected result is the shell's own code, for example 28 in and 28
// out; where a program is started, its start result replaces that code. In the optional columns {}
// means absent and "" means present but empty.
const OpenCase kOpenCases[] = {
    {"TheShellOpensIt", kTarget, 42, "htmlfile", R"("/usr/bin/web" "%1")", {}, {}, 42, {}, {}},
    {"NoHtmType", kTarget, 31, {}, {}, {}, {}, 31, {}, {}},
    {"NoOpenCommandForTheType", kTarget, 28, "htmlfile", {}, {}, {}, 28, {}, {}},
    // An empty value names nothing: the target itself is never started.
    {"EmptyOpenCommand", kTarget, 28, "htmlfile", "", {}, {}, 28, {}, {}},
    {"QuotedPlaceholderWithOptionsAfterIt",
     kTarget,
     31,
     "htmlfile",
     R"("/usr/bin/web" -new-window "%1" -remote "x y")",
     {},
     {},
     33,
     R"("/usr/bin/web" -new-window  https://tolvane.example/)",
     {"/usr/bin/web", "-new-window", kTarget}},
    {"BarePlaceholder",
     kTarget,
     31,
     "htmlfile",
     "/usr/bin/web %1 -remote",
     {},
     {},
     33,
     "/usr/bin/web  https://tolvane.example/",
     {"/usr/bin/web", kTarget}},
    {"QuotedPlaceholderBeatsAnEarlierBareOne",
     kTarget,
     31,
     "htmlfile",
     R"(/usr/bin/web -a%1 "%1")",
     {},
     {},
     33,
     "/usr/bin/web -a%1  https://tolvane.example/",
     {"/usr/bin/web", "-a%1", kTarget}},
    {"NoPlaceholder",
     kTarget,
     31,
     "htmlfile",
     "/usr/bin/web -new-window",
     {},
     {},
     33,
     "/usr/bin/web -new-window https://tolvane.example/",
     {"/usr/bin/web", "-new-window", kTarget}},
    {"MissingProgram",
     kTarget,
     31,
     "htmlfile",
     R"("/opt/gone/web" "%1")",
     {},
     {{"/opt/gone/web", 2}},
     2,
     R"("/opt/gone/web"  https://tolvane.example/)",
     {"/opt/gone/web", kTarget}},
    {"TargetWithBlanksBecomesSeveralArguments",
     "https://tolvane.example/read me.html",
     31,
     "htmlfile",
     R"("/usr/bin/web" "%1")",
     {},
     {},
     33,
     R"("/usr/bin/web"  https://tolvane.example/read me.html)",
     {"/usr/bin/web", "https://tolvane.example/read", "me.html"}},
    {"MailToGoesTheSameWay",
     "mailto:feedback@tolvane.example",
     31,
     "htmlfile",
     R"("/usr/bin/web" "%1")",
     {},
     {},
     33,
     R"("/usr/bin/web"  mailto:feedback@tolvane.example)",
     {"/usr/bin/web", "mailto:feedback@tolvane.example"}},
    // Registry values hold at most 259 characters; a longer one is never
    // handed back cut to that length.
    {"LongestTypeName",
     kTarget,
     31,
     kLongestType,
     "/usr/bin/web",
     {},
     {},
     33,
     "/usr/bin/web https://tolvane.example/",
     {"/usr/bin/web", kTarget}},
    {"TypeNameTooLong",
     kTarget,
     31,
     kLongestType + "x",
     "/usr/bin/web",
     kLongestType,
     {},
     31,
     {},
     {}},
    {"OpenCommandTooLong", kTarget, 31, "htmlfile", kLongestCommand + "b", {}, {}, 31, {}, {}},
    // The command line is built in 520 bytes: 259 + 1 + 259 and the
    // terminator fill it exactly; one character more is not started.
    {"CommandLineFillsTheBuffer",
     kLongestTarget,
     31,
     "htmlfile",
     kLongestCommand,
     {},
     {},
     33,
     kLongestCommand + " " + kLongestTarget,
     {"/usr/bin/web", Repeat('a', 246), kLongestTarget}},
    {"CommandLineTooLongForTheBuffer",
     kLongestTarget + "q",
     31,
     "htmlfile",
     kLongestCommand,
     {},
     {},
     31,
     {},
     {}},
};

class ShellOpenTest : public ::testing::TestWithParam<OpenCase> {};

// Runs one case through the real ShellOpen and checks both ends: what the shell was asked, and
// what was started after it failed.
TEST_P(ShellOpenTest, OpensThroughTheShellOrTheHtmlOpenCommand) {
  const OpenCase& c = GetParam();
  // Must stand before the call, since ShellOpen uses whatever back ends are installed. Declared
  // first, it is also destroyed last, after the observer.
  LinkNetwork network(c.Network());
  RecordingObserver observer;

  EXPECT_EQ(c.expected, CHyperLink::ShellOpen(c.target.c_str(), SW_SHOW));

  // An assertion that stops the test, because the lines below read element 0. It also shows that a
  // failed opening is not tried a second time.
  ASSERT_EQ(1u, observer.shellCalls.size());
  EXPECT_EQ("open", observer.shellCalls[0].verb);
  EXPECT_EQ(c.target, observer.shellCalls[0].file);
  EXPECT_EQ(SW_SHOW, observer.shellCalls[0].show);
  if (c.shellResult > 32) {
    EXPECT_EQ(0, network.RegistryLookups()) << "the registry is read only when the shell fails";
  }
  if (c.commandLine) {
    // The observer has the line as one string, the network has it split. Comparing both catches a
    // wrong line that happens to split correctly, such as one with a blank too few.
    EXPECT_EQ(std::vector<std::string>{*c.commandLine}, observer.commandLines);
    EXPECT_EQ(std::vector<Args>{c.argv}, network.Started());
  } else {
    EXPECT_TRUE(observer.commandLines.empty());
    EXPECT_TRUE(network.Started().empty());
  }
  EXPECT_EQ(0u, tolvane::advapi::testing::OpenKeyCount()) << "every key is closed again";
  // ShellOpen reports failure by its result alone; showing a box is left to ShowOpenError.
  EXPECT_TRUE(observer.boxes.empty());
  EXPECT_TRUE(observer.beeps.empty());
}

// Without the name function the cases would be called by their index, and a failure would not tell
// which one it was.
INSTANTIATE_TEST_SUITE_P(Cases, ShellOpenTest, ::testing::ValuesIn(kOpenCases),
                         [](const ::testing::TestParamInfo<OpenCase>& info) {
                           return info.param.name;
                         });

// The shell's opening as the simulated network has it; programs started by
// the platform's own WinExec.
class RealProgramStart : public tolvane::backend::ShellBackend {
 public:
  // opener is the simulated shell that was installed until now; it is kept for Execute, while
  // Spawn gets a back end of its own.
  explicit RealProgramStart(std::shared_ptr<tolvane::backend::ShellBackend> opener)
      : m_opener(std::move(opener)), m_starter(tolvane::xdg::MakeShellBackend()) {}
  // Stays simulated, so the desktop is not asked to open the target and the configured 31 comes
  // back.
  int Execute(const std::string& verb, const std::string& target, int showCommand) override {
    return m_opener->Execute(verb, target, showCommand);
  }
  // Starts programs for real, so a test that uses this class must register a program that does not
  // exist.
  unsigned Spawn(const std::vector<std::string>& argv, int showCommand) override {
    return m_starter->Spawn(argv, showCommand);
  }

 private:
  std::shared_ptr<tolvane::backend::ShellBackend> m_opener;
  std::shared_ptr<tolvane::backend::ShellBackend> m_starter;
};

// Ties the simulated result 2 of the MissingProgram case to the platform: the real start of a
// missing program has to give the same code.
TEST(ShellOpen, ARegisteredProgramThatIsMissingGivesFileNotFound) {
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  // A new temporary folder is empty, so no program can be found under this path.
  const std::string program = folder.path().toStdString() + "/no-such-browser";
  LinkNetwork network("{\"registry\": {" + Json("HKEY_CLASSES_ROOT\\.htm") + ": \"htmlfile\", " +
                          Json(OpenCommandKey("htmlfile")) + ": " +
                          Json("\"" + program + "\" \"%1\"") +
                          "}, \"shell\": {\"executeResult\": 31}}",
                      [](tolvane::backend::Backends& backends) {
                        // The argument is read before the assignment takes place, so the wrapper
                        // holds the simulated shell and not itself.
                        backends.shell = std::make_shared<RealProgramStart>(backends.shell);
                      });
  RecordingObserver observer;
  // The code comes from the failed start and replaces the 31 with which the shell had refused the
  // target.
  EXPECT_EQ(SE_ERR_FNF, CHyperLink::ShellOpen(kTarget, SW_SHOW));
  EXPECT_EQ(std::vector<std::string>{"\"" + program + "\"  " + kTarget}, observer.commandLines);
}

// ------------------------------------------------------------------ ReadRegDefault

struct ReadCase {
  const char* name;
  // JSON text, not the plain value: null is a key without a value, and Json("") is two quote
  // characters, so it is not taken for a missing key.
  std::string stored;  // the key's value in the network's JSON; empty: no such key
  LONG expected;
  std::string output;  // what the buffer holds afterwards
};

void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// Nine letters and a terminator, so sizeof gives 10, the index of the first byte behind it.
constexpr char kUntouched[] = "untouched";
const std::string kLongestValue = Repeat('v', 259);

// A missing key, a key without a value and an empty value all give the same error. One character
// over 259 gives ERROR_MORE_DATA, and the caller's text stays whole in all of the failing cases.
const ReadCase kReadCases[] = {
    {"MissingKey", "", ERROR_FILE_NOT_FOUND, kUntouched},
    {"KeyWithoutValue", "null", ERROR_FILE_NOT_FOUND, kUntouched},
    {"EmptyValue", Json(""), ERROR_FILE_NOT_FOUND, kUntouched},
    {"Value", Json("htmlfile"), ERROR_SUCCESS, "htmlfile"},
    {"LongestValue", Json(kLongestValue), ERROR_SUCCESS, kLongestValue},
    {"ValueTooLong", Json(kLongestValue + "w"), ERROR_MORE_DATA, kUntouched},
};

class ReadRegDefaultTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadRegDefaultTest, CopiesATerminatedValueOfAtMost259Characters) {
  const ReadCase& c = GetParam();
  std::string registry =
      c.stored.empty() ? "" : Json("HKEY_CLASSES_ROOT\\Tolvane.Page") + ": " + c.stored;
  LinkNetwork network("{\"registry\": {" + registry + "}}");

  char output[260];
  // The fill comes before the text is copied in, so the bytes behind the text are '#' and a stray
  // write there shows.
  std::memset(output, '#', sizeof output);
  std::strcpy(output, kUntouched);
  EXPECT_EQ(c.expected, CHyperLink::ReadRegDefault(HKEY_CLASSES_ROOT, "Tolvane.Page", output));
  // The comparison reads up to the terminator, so for the longest value it also needs one in the
  // last byte, index 259.
  EXPECT_EQ(c.output, output);
  if (c.expected != ERROR_SUCCESS) {
    EXPECT_EQ('#', output[sizeof kUntouched]) << "nothing is written past what was there";
  }
  EXPECT_EQ(0u, tolvane::advapi::testing::OpenKeyCount());
}

INSTANTIATE_TEST_SUITE_P(Cases, ReadRegDefaultTest, ::testing::ValuesIn(kReadCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                           return info.param.name;
                         });

// The path and the result share one buffer here. A read that cleared or wrote its output before
// the key was opened would look for the wrong path and fail.
TEST(ReadRegDefault, TheOutputMayBeTheBufferOfThePath) {
  LinkNetwork network(R"({"registry": {"HKEY_CLASSES_ROOT\\.htm": "htmlfile"}})");
  char buffer[260] = ".htm";
  EXPECT_EQ(ERROR_SUCCESS, CHyperLink::ReadRegDefault(HKEY_CLASSES_ROOT, buffer, buffer));
  EXPECT_STREQ("htmlfile", buffer);
}

// ------------------------------------------------------------------ ShowOpenError

// The reasons of the codes the shell names; every other code is unknown.
const std::map<int, std::string> kReasons = {
    {0, "The operating system is out\nof memory or resources."},
    {2, "The specified file was not found."},
    {3, "The specified path was not found."},
    {5, "The operating system denied\naccess to the specified file."},
    {8, "There was not enough memory to complete the operation."},
    {11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
    {26, "A sharing violation occurred. "},
    {27, "The filename association is\nincomplete or invalid."},
    {28, "The DDE transaction could not\nbe completed because the request timed out."},
    {29, "The DDE transaction failed."},
    {30,
     "The DDE transaction could not\nbe completed because other DDE transactions\nwere being "
     "processed."},
    {31, "There is no application associated\nwith the given filename extension."},
    {32, "The specified dynamic-link library was not found."},
    {-1, "Unknown Error (-1) occurred."},
    {INT_MIN, "Unknown Error (-2147483648) occurred."},
};

TEST(ShowOpenError, NamesTheReasonInAWarningTitledWithTheApplication) {
  // Sets the title the boxes take, so it must run before the first ShowOpenError.
  AfxGetApp()->SetNamesFromExecutable();
  std::map<int, std::string> reasons = kReasons;
  // emplace leaves existing keys alone: 2 keeps its text from kReasons, while 1, 4 and the other
  // gaps get the unknown text with their number. With 0, -1 and INT_MIN this makes 35 codes.
  for (int code = 1; code <= 32; ++code) {
    reasons.emplace(code, "Unknown Error (" + std::to_string(code) + ") occurred.");
  }
  for (const auto& [code, reason] : reasons) {
    // A new observer for each code, so that the count of one box is not spoiled by the box of the
    // code before.
    RecordingObserver observer;
    CHyperLink::ShowOpenError(code);
    ASSERT_EQ(1u, observer.boxes.size()) << code;
    const RecordingObserver::Box& box = observer.boxes[0];
    EXPECT_EQ("Can't open link:\n\n" + reason, box.text) << code;
    EXPECT_EQ(kApplicationName, box.caption) << code;
    EXPECT_EQ(MB_ICONEXCLAMATION | MB_OK, box.type) << code;
    EXPECT_EQ(nullptr, box.owner) << code;
    EXPECT_TRUE(observer.beeps.empty()) << "the link beeps, not the report";
  }
}

}  // namespace

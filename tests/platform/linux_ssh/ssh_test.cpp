// SPDX-License-Identifier: GPL-3.0-or-later
// How other computers are reached: the ssh configuration's aliases, the
// command line every ssh is started with, and, through a stand-in for ssh
// that records what it is given, that one computer costs one connection and
// that no name from outside reaches ssh except as a plain host name after
// "--".
#include "platform/linux/ssh/ssh.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <list>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/base/server_codes.h"
#include "platform/base/service_codes.h"
#include "platform/base/trace.h"
#include "platform/linux/browser/network_browser.h"
#include "platform/linux/computer/computer.h"
#include "platform/linux/ssh/client.h"
#include "platform/linux/ssh/config.h"
#include "platform/linux/ssh/directory.h"
#include "platform/linux/ssh/host_names.h"
#include "tests/platform/linux_support/fake_systemd.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/private_bus.h"
#include "tests/platform/linux_support/programs.h"
#include "tests/platform/linux_support/setting.h"

namespace tolvane::linux_be::ssh {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::WriteFile;

using testing::Setting;

// A runtime folder of the test's own: short, so that socket paths fit.
class RuntimeFolder {
 public:
  RuntimeFolder() {
    // mkdtemp writes the name it made over the six X's, so the pattern has to be a writable array
    // and not a literal. If it fails, m_path stays empty and the chmod that the tests assert on
    // path() fails at once.
    char pattern[] = "/tmp/tvr-XXXXXX";
    if (::mkdtemp(pattern) != nullptr) m_path = pattern;
  }
  ~RuntimeFolder() {
    // The overload that takes an error code does not throw, which a destructor must not do. With
    // an empty m_path there is nothing to remove.
    std::error_code ignored;
    fs::remove_all(m_path, ignored);
  }
  const std::string& path() const { return m_path; }

 private:
  std::string m_path;
};

// Gives the names in the order in which the parser yields them, repeats included, since the text
// alone is parsed here. Joining files and dropping repeats belongs to ConfiguredHosts.
std::vector<std::string> Hosts(const std::string& text) {
  std::vector<std::string> hosts;
  for (const auto& line : ReadConfigText(text))
    if (line.kind == ConfigLine::Kind::Host) hosts.push_back(line.word);
  return hosts;
}

// ---------------------------------------------------------------- configuration

TEST(SshConfig, HostLinesWithAnythingButPlainNamesAndPatternsAreDropped) {
  const std::string longName(300, 'a');
  // One bad word drops its whole line, not just itself: "Host a ProxyCommand=touch /tmp/x" lists
  // nothing, although "a" alone would pass. Patterns and comments are the exception, as they are
  // skipped and the plain names beside them stay, so "HOST\tone *.example !two ?x" gives "one".
  // The keyword counts in either case, and after spaces, a tab or "=".
  const std::pair<std::string, std::vector<std::string>> cases[] = {
      {"Host web1 db-2.example.org\n", {"web1", "db-2.example.org"}},
      {"  host=Mixed_Case\n", {"Mixed_Case"}},
      {"HOST\tone *.example !two ?x\n", {"one"}},  // patterns are not computers
      {"Host *\n", {}},
      {"Host -oProxyCommand=touch\n", {}},
      {"Host -x\n", {}},
      {"Host \"a b\"\n", {}},
      {"Host a\\ b\n", {}},
      {"Host " + longName + "\n", {}},
      {"Host h\xc3\xa9te\n", {}},
      {"Host %h\n", {}},
      {"Host ok%h\n", {}},
      {"Host a ProxyCommand=touch /tmp/x\n", {}},
      {"Host a ProxyCommand \"sh -c 'touch x'\"\n", {}},
      {"Host user@host\n", {}},
      {"Host a\"\n", {}},  // an unbalanced quote: ssh refuses the line
      {"Host good # a comment\n", {"good"}},
      {"# Host commented\nHostName notahost\nHostKeyAlias x\n", {}},
      {"Match host x\n  Host inner\n", {"inner"}},
  };
  for (const auto& [text, hosts] : cases) EXPECT_EQ(Hosts(text), hosts) << text;
}

TEST(SshConfig, FollowsIncludeInOrderAndListsEachAliasOnce) {
  TempDir dir;
  const std::string d = dir.path();
  // The expected order follows from reading each include where it stands: "first", then a.conf
  // before b.conf although b.conf was written first, then "after". "Second" is dropped because
  // "SECOND" from a.conf came earlier and differs only in case. The spelling met first is the one
  // listed.
  WriteFile(d + "/user", "Host first\nInclude " + d + "/conf.d/*.conf\nHost after Second\n");
  WriteFile(d + "/conf.d/b.conf", "Host from-b\n");
  WriteFile(d + "/conf.d/a.conf", "Host from-a\nHost SECOND\n");
  WriteFile(d + "/conf.d/c.txt", "Host not-a-conf\n");
  // The system file is read after the user's, so its "first" is a repeat and only "system-wide" is
  // added.
  WriteFile(d + "/system", "Host system-wide first\nInclude " + d + "/fifo\n");
  // Opening a FIFO to read waits for a writer, and none ever comes here. The include must be
  // passed over without such an open, or the test hangs.
  ASSERT_EQ(::mkfifo((d + "/fifo").c_str(), 0600), 0);  // would block a reader
  ConfigFiles files{d + "/user", d + "/system"};
  EXPECT_EQ(ConfiguredHosts(files), (std::vector<std::string>{"first", "from-a", "SECOND", "from-b",
                                                              "after", "system-wide"}));
  // Files that do not exist count as empty ones, not as a failure.
  EXPECT_TRUE(ConfiguredHosts({d + "/none", d + "/none"}).empty());
}

// An include loop, or includes deeper than ssh follows, end the reading as
// they end ssh's (which then refuses the configuration): what was read stays
// listed, the rest is not, and the trace says why. A file that many others
// include is read once, however many ways it is reached.
TEST(SshConfig, AnIncludeLoopEndsTheReadingAndEachFileIsReadOnce) {
  TempDir dir;
  const std::string d = dir.path();
  WriteFile(d + "/system", "Host system-wide\n");
  // Includes that are not absolute are found in ~/.ssh, as ssh finds them.
  const std::string self = d + "/self";
  // The loop shows at the first of the three includes, so neither the other two nor the "Host
  // never" below them is reached.
  WriteFile(self, "Host first\nInclude " + self + " " + self + " " + self + "\nHost never\n");
  WriteFile(d + "/a", "Host in-a\nInclude " + d + "/b\n");
  WriteFile(d + "/b", "Host in-b\nInclude " + d + "/a\nHost never\n");
  // Seventeen files, each including the next: one more than ssh follows.
  for (int i = 0; i < 18; ++i)
    WriteFile(d + "/deep" + std::to_string(i), "Host deep" + std::to_string(i) + "\nInclude " + d +
                                                   "/deep" + std::to_string(i + 1) + "\n");
  // Sixteen levels of two files, each including both of the next level:
  // 65,536 ways down, 32 files.
  for (int level = 0; level < 16; ++level)
    for (const char* side : {"l", "r"})
      WriteFile(d + "/" + side + std::to_string(level),
                "Host " + std::string(side) + std::to_string(level) + "\nInclude " + d + "/l" +
                    std::to_string(level + 1) + " " + d + "/r" + std::to_string(level + 1) + "\n");
  std::vector<std::string> deep, wide;
  // deep0 is the user's file itself, so deep16 lies sixteen includes down and is still listed.
  // deep17 would be the seventeenth include, and the reading ends there.
  for (int i = 0; i <= 16; ++i) deep.push_back("deep" + std::to_string(i));
  // The reading starts at l0 and no file includes r0, so r0 is left out: 1 + 15 * 2 = 31 names.
  // The last level includes l16 and r16, which do not exist; they add no name and, as the empty
  // trace below shows, no message.
  for (int level = 0; level < 16; ++level)
    for (const char* side : {"l", "r"})
      if (level > 0 || *side == 'l') wide.push_back(side + std::to_string(level));
  struct Case {
    const char* user;
    std::vector<std::string> hosts;
    const char* traced;  // nullptr: nothing
  } const cases[] = {
      {"self", {"first"}, "a file that includes itself"},
      {"a", {"in-a", "in-b"}, "a file that includes itself"},
      {"deep0", deep, "included deeper than ssh follows"},
      {"l0", wide, nullptr},
  };
  // Tracing is on for all the cases because the text on stderr is what tells a reading that was
  // cut short from one that came to its end.
  trace::Configure("ssh");
  for (const Case& c : cases) {
    ::testing::internal::CaptureStderr();
    std::vector<std::string> hosts = ConfiguredHosts({d + "/" + c.user, d + "/system"});
    // Only one capture of stderr can be open at a time, so each turn of the loop has to take its
    // own before the next one starts.
    const std::string traced = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> expected = c.hosts;
    // Both lists are sorted before they are compared, so these cases fix which names are listed
    // but not their order.
    std::sort(hosts.begin(), hosts.end());
    if (c.traced == nullptr) {
      // Only a reading that comes to its end goes on to the system file. In the other cases
      // "system-wide" is missing from the expected names, so a loop in the user's file stops the
      // system file from being read too.
      expected.push_back("system-wide");
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(hosts, expected) << c.user;
      EXPECT_EQ(traced, "") << c.user;
    } else {
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(hosts, expected) << c.user;
      EXPECT_NE(traced.find(c.traced), std::string::npos) << c.user << ": " << traced;
    }
  }
  trace::Configure("");
}

// ---------------------------------------------------------------- host names

TEST(HostNames, OnlyPlainHostNamesAreValid) {
  for (const char* good : {"a", "host", "Host-2.example.org", "under_score", "10.0.0.1"})
    EXPECT_TRUE(IsValidHostName(good)) << good;
  // A user, a port, a path or a bracketed address would each mean more to ssh than a host, and a
  // leading "-" would make the name look like an option. The empty name is refused as well.
  for (const char* bad : {"", "-x", "a b", "a,b", "a@b", "a:b", "a/b", "[::1]", "a\\b"})
    EXPECT_FALSE(IsValidHostName(bad)) << bad;
  // A DNS name written out has at most 253 characters, and this one has one more.
  EXPECT_FALSE(IsValidHostName(std::string(254, 'a')));
}

// ---------------------------------------------------------------- command line

TEST(SshCommandLine, GivesTheDestinationAfterDashesOnASharedConnection) {
  RuntimeFolder runtime;
  // Fixes the mode that the shared connection needs, whatever the folder was made with. It also
  // stops the test here if the folder could not be made.
  ASSERT_EQ(::chmod(runtime.path().c_str(), 0700), 0);
  Setting xdg("XDG_RUNTIME_DIR", runtime.path());
  // ssh takes its connect timeout in whole seconds, so 2500 ms is rounded down to the
  // ConnectTimeout=2 expected below.
  auto words =
      CommandLine("ssh", "peer.local", std::chrono::milliseconds(2500), {"systemd-stdio-bridge"});
  auto dashes = std::find(words.begin(), words.end(), "--");
  ASSERT_NE(dashes, words.end());
  // Comparing everything from "--" to the end proves that the destination comes directly after it
  // and that only the remote command follows.
  EXPECT_EQ(std::vector<std::string>(dashes, words.end()),
            (std::vector<std::string>{"--", "peer.local", "systemd-stdio-bridge"}));
  std::vector<std::string> options;
  // The loop stops before "--", so the word after an "-o" can be read without passing the end of
  // the list.
  for (auto it = words.begin(); it != dashes; ++it)
    if (*it == "-o") options.push_back(*(it + 1));
  const std::string folder = runtime.path() + "/tolvane-ssh";
  // The whole list is compared, order included, so an option added, dropped or moved in
  // CommandLine has to be changed here as well. ssh replaces %C with a hash of the connection's
  // details, which gives each destination its own socket name of a fixed length.
  EXPECT_EQ(options,
            (std::vector<std::string>{"BatchMode=yes", "StrictHostKeyChecking=yes",
                                      "ConnectTimeout=2", "ControlMaster=auto",
                                      "ControlPath=" + folder + "/%C", "ControlPersist=180"}));
  // Building the command line is what creates the folder, as the test never makes it. lstat does
  // not follow links, so a symbolic link in its place would fail the directory check.
  struct stat st {};
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(SshCommandLine, WithoutASafeRuntimeFolderEachSshConnectsAlone) {
  RuntimeFolder runtime;
  const std::string open = runtime.path() + "/open";
  const std::string odd = runtime.path() + "/per%cent";
  const std::string link = runtime.path() + "/link";
  // The mode that create_directory gives depends on the umask, so the modes are set outright
  // afterwards. The "per%cent" folder gets 0700, which leaves its name as the only reason to
  // refuse it: ssh would read the "%" in a ControlPath as the start of a token.
  for (const auto& d : {open, odd}) fs::create_directory(d);
  ::chmod(open.c_str(), 0755);
  ::chmod(odd.c_str(), 0700);
  fs::create_directory(runtime.path() + "/private");
  ::chmod((runtime.path() + "/private").c_str(), 0700);
  // The target is a private folder that would do by itself, so the link is the only thing left to
  // refuse.
  fs::create_directory_symlink(runtime.path() + "/private", link);
  // A folder of ours named like ours but open to others.
  const std::string taken = runtime.path() + "/taken";
  // Here the outer folder is private and only the tolvane-ssh inside it is open to others. An
  // existing folder must therefore be checked, not just taken over.
  fs::create_directories(taken + "/tolvane-ssh");
  ::chmod(taken.c_str(), 0700);
  ::chmod((taken + "/tolvane-ssh").c_str(), 0777);
  for (const std::string& folder :
       {open, odd, link, taken, runtime.path() + "/none", std::string("relative")}) {
    Setting xdg("XDG_RUNTIME_DIR", folder);
    EXPECT_EQ(ControlFolder(), "") << folder;
    auto words = CommandLine("ssh", "peer", std::chrono::seconds(1), {});
    // "ControlMaster=no" is written out instead of leaving the option away, and ssh lets its
    // command line win over the configuration files. No socket is shared even if the user's
    // configuration asks for it.
    EXPECT_NE(std::find(words.begin(), words.end(), "ControlMaster=no"), words.end()) << folder;
  }
}

TEST(SshRun, TakesTheOutputAndEndsWhatDoesNotFinish) {
  // A connection master that ssh leaves behind keeps the output open: what
  // ssh wrote, and its status, are taken once it has exited.
  auto left = ssh::Run({"sh", "-c", "sleep 5 & echo hi; exit 3"}, std::chrono::seconds(2));
  EXPECT_EQ(left.status, 3);
  EXPECT_EQ(left.output, "hi\n");
  // "partial" has arrived by the time the limit passes, yet it is not handed back: a run that did
  // not finish gives no output, so a caller cannot take half a listing for a whole one. A program
  // that cannot be started ends with the same -1.
  auto hung = ssh::Run({"sh", "-c", "echo partial; exec sleep 30"}, std::chrono::milliseconds(300));
  EXPECT_EQ(hung.status, -1);
  EXPECT_EQ(hung.output, "");
  EXPECT_EQ(ssh::Run({"/nonexistent/ssh"}, std::chrono::seconds(1)).status, -1);
  // Output past what a run keeps is no output, whatever the command says.
  auto large = ssh::Run({"sh", "-c", "head -c 5000000 /dev/zero"}, std::chrono::seconds(20));
  EXPECT_EQ(large.status, -1);
  EXPECT_EQ(large.output, "");
}

// A streamed command hands its output on as it comes, and is ended at the
// first bound it passes: its size, a silence, its time, or a sink that has
// what it needs. The ending says which.
TEST(SshStream, EndsACommandAtTheFirstBoundItPasses) {
  struct Case {
    const char* what;
    const char* command;
    ssh::Limits limits;
    // Counts the bytes received after which the sink asks for the end.
    std::size_t stopAfter;  // 0: never stop reading
    ssh::Ending ending;
    int status;
  };
  // A silence of 0 sets no bound on silence, as the rows that use it run on to other endings.
  auto limits = [](int timeout, int silence, std::size_t bytes) {
    ssh::Limits l;
    l.timeout = std::chrono::milliseconds(timeout);
    l.silence = std::chrono::milliseconds(silence);
    l.maxBytes = bytes;
    return l;
  };
  // Each row is built so that one bound is reached well before the others. In "slow" a dot comes
  // about every 100 ms, so the 300 ms silence never passes, and some 600 ms of two-byte lines stay
  // far below 1000 bytes; only the time can end it. In "silent" the six bytes of "start\n" are
  // followed by nothing. The status is the command's own only for Exited, and -1 for the other
  // endings.
  const Case cases[] = {
      {"whole", "printf 'a b c'; exit 4", limits(5000, 0, 100), 0, ssh::Ending::Exited, 4},
      {"too large", "exec cat /dev/zero", limits(20000, 0, 1u << 20), 0, ssh::Ending::TooLarge, -1},
      {"silent", "echo start; exec sleep 30", limits(20000, 300, 100), 0, ssh::Ending::Silent, -1},
      {"slow", "while :; do echo .; sleep 0.1; done", limits(600, 300, 1000), 0,
       ssh::Ending::TimedOut, -1},
      {"enough", "yes", limits(20000, 0, 1u << 30), 4096, ssh::Ending::Stopped, -1},
  };
  for (const Case& c : cases) {
    std::string got;
    // Returning false ends the command. The piece that brings the total to 4096 is appended first,
    // so what was received can be more than stopAfter.
    ssh::Streamed s = ssh::Stream({"sh", "-c", c.command}, c.limits, [&](std::string_view bytes) {
      got.append(bytes);
      return c.stopAfter == 0 || got.size() < c.stopAfter;
    });
    EXPECT_EQ(s.ending, c.ending) << c.what;
    EXPECT_EQ(s.status, c.status) << c.what;
    // The count is of the bytes handed to the sink, also when the command was cut off, and it
    // never goes past maxBytes. What exceeds the bound is not passed on.
    EXPECT_EQ(s.bytes, got.size()) << c.what;
    EXPECT_LE(got.size(), c.limits.maxBytes) << c.what;
  }
}

TEST(SshRun, KeepsWhatSshSaysForTheReasonOfAFailure) {
  // ssh's own word comes last; what it said is kept apart from the output,
  // and only its end when it says much.
  auto refused = ssh::Run({"sh", "-c",
                           "echo listing; echo 'Warning: something' >&2; "
                           "printf 'Host key verification failed.\\r\\n\\n' >&2; exit 255"},
                          std::chrono::seconds(2));
  EXPECT_EQ(refused.status, 255);
  EXPECT_EQ(refused.output, "listing\n");
  // LastLine takes the last line that is not blank, without its carriage return. "Host key
  // verification failed." says little alone, so the line before it is put in front, joined by a
  // space. Other endings stand alone, as "end" does below after a long line of x's.
  EXPECT_EQ(LastLine(refused.errors), "Warning: something Host key verification failed.");
  // Far more goes to stderr than is kept. The command still has to finish with 0 and its output
  // arrive whole, so stderr must go on being read after the limit. What is kept is the end, where
  // the reason stands.
  auto chatty = ssh::Run(
      {"sh", "-c", "head -c 200000 /dev/zero | tr '\\0' x >&2; echo out; printf '\\nend\\n' >&2"},
      std::chrono::seconds(5));
  EXPECT_EQ(chatty.status, 0);
  EXPECT_EQ(chatty.output, "out\n");
  EXPECT_LE(chatty.errors.size(), 4096u);
  EXPECT_EQ(LastLine(chatty.errors), "end");
  // The last row has no line before it to join, so the message stays as it is. Blank input gives
  // no reason at all.
  const std::pair<const char*, const char*> said[] = {
      {"", ""},
      {"\n \n", ""},
      {"alice@far: Permission denied (publickey,password).\n",
       "alice@far: Permission denied (publickey,password)."},
      {"@@@\nHost key for far has changed and you have requested strict checking.\n"
       "Host key verification failed.\n",
       "Host key for far has changed and you have requested strict checking. "
       "Host key verification failed."},
      {"Host key verification failed.\n", "Host key verification failed."},
  };
  for (const auto& [errors, line] : said) EXPECT_EQ(LastLine(errors), line) << errors;
}

TEST(SshConfig, TheHostOfAnAliasIsWhatSshItselfMakesOfIt) {
  if (!testing::ProgramExists("ssh")) GTEST_SKIP() << "ssh (openssh-client) is not installed";
  TempDir dir;
  const std::string config = dir.path() + "/config";
  WriteFile(config,
            "Host web\n  HostName Server1.Local.\n"
            "Host db\n  HostName %h.example.lan\n"
            "Host *.lab\n  HostName 192.0.2.7\n");
  const std::pair<const char*, const char*> cases[] = {
      {"web", "server1.local."},  // small letters; the final dot is the caller's to drop
      {"db", "db.example.lan"},   // tokens expanded
      {"box.lab", "192.0.2.7"},   // patterns applied
      {"plain", "plain"},         // no HostName: the alias itself
  };
  // HostName::Of gives a value that has to be checked before use when the name is not known to be
  // valid. These aliases are plain names, so it is dereferenced directly.
  for (const auto& [alias, host] : cases)
    EXPECT_EQ(HostNameOf(*HostName::Of(alias), "ssh", {config, ""}, std::chrono::seconds(5)), host)
        << alias;
  // This replaces the configuration used above. When ssh refuses it, or cannot be started as in
  // the call after, the caller gets no host name and not the alias as a fallback.
  WriteFile(config, "Include " + config + "\n");
  EXPECT_EQ(HostNameOf(*HostName::Of("web"), "ssh", {config, ""}, std::chrono::seconds(5)), "")
      << "ssh refuses a configuration that includes itself";
  EXPECT_EQ(HostNameOf(*HostName::Of("web"), "/nonexistent/ssh", {}, std::chrono::seconds(1)), "");
}

// ---------------------------------------------------------------- one connection

class RecordedSsh : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_dir = new TempDir;
    s_bus = new testing::PrivateBus(s_dir->path());
    if (!s_bus->address().empty()) s_fake = new testing::FakeSystemd(s_bus->address());
  }
  static void TearDownTestSuite() {
    // Taken down in the reverse of the order they were made, since the fake is connected to the
    // bus and the bus was given the folder.
    delete s_fake;
    delete s_bus;
    delete s_dir;
    s_fake = nullptr;
  }
  void SetUp() override {
    if (s_fake == nullptr || !s_fake->ok())
      GTEST_SKIP() << "dbus-daemon could not be started for a private bus";
    if (!testing::ProgramExists("/usr/bin/systemd-stdio-bridge"))
      GTEST_SKIP() << "systemd-stdio-bridge is not installed";
    ASSERT_EQ(::chmod(m_runtime.path().c_str(), 0700), 0);
    m_log = m_work.path() + "/ssh.log";
    // The settings have to be in place before a test opens a computer, because the recording ssh
    // is a separate program and gets its log file and bus address through the environment.
    m_settings.emplace_back("XDG_RUNTIME_DIR", m_runtime.path());
    m_settings.emplace_back("FAKE_SSH_LOG", m_log);
    m_settings.emplace_back("FAKE_SSH_BUS", s_bus->address());
    // No Avahi daemon answers.
    m_settings.emplace_back("DBUS_SYSTEM_BUS_ADDRESS", "unix:path=" + m_work.path() + "/none");
    m_ssh.program = RECORDING_SSH_PATH;
    m_services.connectTimeout = std::chrono::milliseconds(3000);
    m_ssh.connectTimeout = m_services.connectTimeout;
    // The driver options point into the test's own folder, so the modules of the machine that runs
    // the test play no part.
    m_drivers.modulesDir = m_work.path() + "/modules";
    m_drivers.procModules = m_work.path() + "/none";
    testing::FakeUnit unit;
    unit.description = "Web server";
    unit.execPath = "/usr/sbin/webd";
    // The fake outlives a single test, so its one unit is set again before each of them.
    s_fake->SetUnits({{"webd.service", unit}});
  }

  struct Run {
    bool connected;
    std::vector<std::string> args;
  };
  // Reads the log afresh at each call, so the result holds the runs up to that moment. The second
  // field says whether ssh made a new connection, and the arguments follow it. Lines with fewer
  // than two fields are skipped, which also keeps begin() + 2 within the line.
  std::vector<Run> Runs() const {
    std::vector<Run> runs;
    for (const auto& words : testing::ReadFieldLines(m_log)) {
      if (words.size() < 2) continue;
      runs.push_back({words[1] == "connect", {words.begin() + 2, words.end()}});
    }
    return runs;
  }
  std::size_t Connections() const {
    auto runs = Runs();
    return static_cast<std::size_t>(
        std::count_if(runs.begin(), runs.end(), [](const Run& r) { return r.connected; }));
  }

  // Builds a new backend and Client at each call. Two calls share the options, the environment and
  // m_directory, so a single connection for both cannot come from a backend kept between them. The
  // result is null on failure, and the code goes to error if the caller gave one.
  std::unique_ptr<backend::ServiceManager> Open(const std::string& machine,
                                                DWORD* error = nullptr) {
    auto backend = computer::MakeServiceBackend(m_services, m_drivers, Client(m_ssh, m_directory));
    std::unique_ptr<backend::ServiceManager> manager;
    DWORD e = backend->OpenManager(machine, "ServicesActive", codes::kManagerAllAccess, manager);
    if (error) *error = e;
    return manager;
  }

  static TempDir* s_dir;
  static testing::PrivateBus* s_bus;
  static testing::FakeSystemd* s_fake;
  TempDir m_work;
  RuntimeFolder m_runtime;
  std::string m_log;
  // A list builds each Setting in place and never moves it. It is declared after the folders, so
  // it is destroyed before the folders its values name.
  std::list<Setting> m_settings;
  // Computers are listed by name and reached as the browser found them.
  void Remember(const std::string& name, const std::string& destination) {
    m_directory->Remember(*HostName::Of(name), *HostName::Of(destination));
  }

  systemd::Options m_services;
  kmod::Options m_drivers;
  Options m_ssh;
  // Shared by the clients that Open makes and, in the last test, by the browser, so what one of
  // them learns about reaching a computer is there for the others.
  std::shared_ptr<Directory> m_directory = std::make_shared<Directory>();
};

TempDir* RecordedSsh::s_dir = nullptr;
testing::PrivateBus* RecordedSsh::s_bus = nullptr;
testing::FakeSystemd* RecordedSsh::s_fake = nullptr;

TEST_F(RecordedSsh, OneConnectionServesRefreshInfoStartAndTheNextRefresh) {
  // Listed as announced over mDNS: reached by that name.
  Remember("peer", "peer.local");
  std::vector<backend::ServiceEntry> entries;
  auto refresh = Open("peer");
  ASSERT_TRUE(refresh);
  ASSERT_EQ(refresh->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  ASSERT_EQ(entries.size(), 1u);
  std::unique_ptr<backend::Service> row;
  ASSERT_EQ(refresh->OpenService("webd", codes::kServiceAllAccess, row), ERROR_SUCCESS);
  backend::ServiceConfig config;
  ASSERT_EQ(row->QueryConfig(config), ERROR_SUCCESS);  // Service Info
  EXPECT_EQ(config.binaryPathName, "/usr/sbin/webd");
  EXPECT_EQ(row->Start(), ERROR_SUCCESS);
  // The drivers of the same computer, listed over the same connection.
  auto drivers = Open("peer");
  ASSERT_TRUE(drivers);
  EXPECT_EQ(drivers->Enumerate(codes::kTypeDriver, codes::kStateAll, entries), ERROR_SUCCESS);
  EXPECT_EQ(Connections(), 1u);

  // A refresh may start ssh again, so the number of runs may grow. The number of connections may
  // not, as a later run has to go over the one already open.
  const std::size_t before = Runs().size();
  auto again = Open("peer");
  ASSERT_TRUE(again);
  ASSERT_EQ(again->Enumerate(codes::kTypeWin32, codes::kStateAll, entries), ERROR_SUCCESS);
  EXPECT_EQ(entries.size(), 1u);
  EXPECT_GE(Runs().size(), before);
  EXPECT_EQ(Connections(), 1u) << "a second refresh connected again";
  for (const auto& run : Runs()) {
    auto dashes = std::find(run.args.begin(), run.args.end(), "--");
    ASSERT_NE(dashes, run.args.end());
    // Every run has to use the remembered destination. The listed name "peer" must not reach ssh
    // by itself.
    EXPECT_EQ(*(dashes + 1), "peer.local");
  }
}

TEST_F(RecordedSsh, LoadingAModuleIsRefusedWhenTheLoginThereMayNot) {
  // The other computer lists one module that is not loaded, and its login
  // is no administrator's.
  WriteFile(m_work.path() + "/listing",
            "release Ni4xLjAtOQ==\ndep a2VybmVsL3RvbHZhbmVfbW9kLmtvOgo=\nend\n");  // tolvane_mod
  WriteFile(m_work.path() + "/bin/id", "#!/bin/sh\necho 1000\n");
  ::chmod((m_work.path() + "/bin/id").c_str(), 0755);
  Setting listing("FAKE_SSH_LISTING", m_work.path() + "/listing");
  // The folder goes in front of the old PATH, so its "id" is found first while sh and the other
  // programs are still found where they were.
  Setting path("PATH", m_work.path() + "/bin:" + std::string(std::getenv("PATH")));
  Remember("peer", "peer.local");
  auto m = Open("peer");
  ASSERT_TRUE(m);
  std::vector<backend::ServiceEntry> entries;
  ASSERT_EQ(m->Enumerate(codes::kTypeDriver, codes::kStateAll, entries), ERROR_SUCCESS);
  ASSERT_EQ(entries.size(), 1u);
  std::unique_ptr<backend::Service> module;
  // Opening with full access succeeds even though this login may not load modules. The refusal
  // comes only from Start.
  ASSERT_EQ(m->OpenService("tolvane_mod", codes::kServiceAllAccess, module), ERROR_SUCCESS);
  EXPECT_EQ(module->Start(), ERROR_ACCESS_DENIED);
  // The command was the fixed one, with the module's name after "--".
  auto runs = Runs();
  ASSERT_FALSE(runs.empty());
  // The last run is the one that Start caused, and its last argument is the whole remote command
  // as a single word.
  const std::string& command = runs.back().args.back();
  // The space after the name is part of the search, so a longer name that merely begins with
  // tolvane_mod would not match.
  EXPECT_NE(command.find("modprobe -b --ignore-install -- tolvane_mod "), std::string::npos)
      << command;
  EXPECT_EQ(Connections(), 1u);
}

TEST_F(RecordedSsh, HostileNamesFromTheConfigurationNeverReachSsh) {
  const std::string longName(300, 'a');
  const std::vector<std::string> hostile = {"-oProxyCommand=touch", "a b", longName,
                                            "h\xc3\xa9te",          "%h",  "ProxyCommand=sh",
                                            "touch /tmp/x"};
  std::string config = "Host plain-alias\n";
  // "a b" needs its quotes here: without them the line would name two plain hosts, "a" and "b",
  // and both would be listed.
  for (const auto& h : hostile) config += "Host " + (h == "a b" ? "\"a b\"" : h) + "\n";
  // Both lines begin with a good name, and the bad word after it drops the whole line. Neither
  // "ok" nor "also-ok" is therefore among the two names expected below.
  config += "Host ok ProxyCommand=sh -c x\nHost also-ok \"touch /tmp/x\"\n";
  WriteFile(m_work.path() + "/config", config);
  browser::Options browse;
  browse.mdns.browseTime = std::chrono::milliseconds(100);
  browse.sshConfig = {m_work.path() + "/config", m_work.path() + "/none"};
  std::vector<backend::ServerEntry> servers;
  ASSERT_EQ(
      browser::MakeBrowserBackend(m_directory, browse)->EnumerateServers(codes::kServerNt, servers),
      NERR_Success);
  std::vector<std::string> names;
  // Copies the name character by character, which is exact for the ASCII names expected here.
  for (const auto& s : servers) names.emplace_back(s.name.begin(), s.name.end());
  ASSERT_EQ(names.size(), 2u);  // this computer, and the one plain alias
  EXPECT_EQ(names[1], "plain-alias");

  // The results are not looked at, since the log of ssh runs is what is checked.
  for (const auto& name : names) Open(name);
  // The hostile names are now given directly, as if a caller had not taken them from the list.
  // Opening has to refuse them itself, before any ssh is started, or the count of runs below would
  // be more than one.
  for (const auto& name : hostile) {
    DWORD e = 0;
    EXPECT_FALSE(Open(name, &e)) << name;
  }
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);  // the alias; this computer needs no ssh
  auto dashes = std::find(runs[0].args.begin(), runs[0].args.end(), "--");
  ASSERT_NE(dashes, runs[0].args.end());
  EXPECT_EQ(std::vector<std::string>(dashes, runs[0].args.end()),
            (std::vector<std::string>{"--", "plain-alias", "systemd-stdio-bridge"}));
  // Searches inside each argument, options included, so a hostile name built into a longer word
  // would be found too. The "%h" among them gives no false match, as the control path uses %C.
  for (const auto& arg : runs[0].args)
    for (const auto& h : hostile) EXPECT_EQ(arg.find(h), std::string::npos) << arg;
}

}  // namespace
}  // namespace tolvane::linux_be::ssh

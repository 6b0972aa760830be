// SPDX-License-Identifier: GPL-3.0-or-later
// Failures in the user's journal, as an administrator reads them: a
// journald of the test's own runs in a mount namespace where the journal's
// sockets and folders are the test's, with its journal kept on disk as
// Debian keeps it. A user who is not root meets a refusing ssh there; the
// test reads back the entries that journald filed in that user's own
// journal, as that user.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <map>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <systemd/sd-journal.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "platform/base/trace.h"
#include "platform/linux/journal/journal_sink.h"
#include "platform/linux/ssh/client.h"
#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/programs.h"

namespace tolvane::linux_be::journal {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::RunProgram;
using testing::TempDir;
using testing::WriteFile;

constexpr const char* kJournald = "/lib/systemd/systemd-journald";
// A user who is neither root nor in a group that reads every journal.
constexpr uid_t kUser = 4711;

using Entry = std::map<std::string, std::string>;

// The entries of journal files with the identifier, each with its fields.
std::vector<Entry> EntriesOf(const std::vector<std::string>& files) {
  std::vector<const char*> paths;
  for (const auto& f : files) paths.push_back(f.c_str());
  paths.push_back(nullptr);
  sd_journal* j = nullptr;
  std::vector<Entry> entries;
  if (sd_journal_open_files(&j, paths.data(), 0) < 0) return entries;
  sd_journal_add_match(j, "SYSLOG_IDENTIFIER=tolvane", 0);
  SD_JOURNAL_FOREACH(j) {
    Entry e;
    const void* data = nullptr;
    size_t length = 0;
    SD_JOURNAL_FOREACH_DATA(j, data, length) {
      std::string field(static_cast<const char*>(data), length);
      auto eq = field.find('=');
      e[field.substr(0, eq)] = field.substr(eq + 1);
    }
    entries.push_back(std::move(e));
  }
  sd_journal_close(j);
  return entries;
}

// This process as the user alone, with no group of root's left.
bool BecomeTheUser() {
  const gid_t group = kUser;
  return ::setgroups(1, &group) == 0 && ::setgid(kUser) == 0 && ::setuid(kUser) == 0;
}

class Journal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of its own and journald need root";
    if (!fs::exists(kJournald))
      GTEST_SKIP() << "systemd-journald (package systemd) is not installed";
    ::chmod(m_dir.path().c_str(), 0755);
    for (const char* d : {"/socket", "/persistent", "/bin"})
      fs::create_directories(m_dir.path() + d);
    // An ssh that is refused as ssh is when the host key is not known.
    WriteFile(m_dir.path() + "/bin/ssh",
              "#!/bin/sh\necho 'Host key verification failed.' >&2\nexit 255\n");
    ::chmod((m_dir.path() + "/bin/ssh").c_str(), 0755);
  }

  // In a child with the journal's places made the test's: journald, kept
  // on disk once told to flush, and then body as the user, whose standard
  // error goes to the file said. The child's exit status: 0 when all went.
  template <typename Body>
  int WithJournald(const Body& body, const std::string& said) {
    pid_t child = ::fork();
    if (child == 0) {
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        ::_exit(10);
      // A /run and a /var/log of its own, so that nothing of the machine's
      // own journal is touched or made.
      if (::mount("tmpfs", "/run", "tmpfs", 0, "mode=0755") != 0 ||
          ::mount("tmpfs", "/var/log", "tmpfs", 0, "mode=0755") != 0)
        ::_exit(11);
      for (const char* d : {"/run/systemd/journal", "/run/log/journal", "/var/log/journal"})
        fs::create_directories(d);
      // The runtime journal stays on the tmpfs: journald removes it once
      // flushed, which it refuses on a disk.
      const std::pair<std::string, const char*> binds[] = {
          {m_dir.path() + "/socket", "/run/systemd/journal"},
          {m_dir.path() + "/persistent", "/var/log/journal"}};
      for (const auto& [from, to] : binds)
        if (::mount(from.c_str(), to, nullptr, MS_BIND, nullptr) != 0) ::_exit(12);
      // Neither the kernel's log read nor journald's own words written to it.
      WriteFile("/run/systemd/journald.conf.d/test.conf", "[Journal]\nReadKMSG=no\n");
      pid_t journald = ::fork();
      if (journald == 0) {
        int log = ::open((m_dir.path() + "/journald.log").c_str(), O_WRONLY | O_CREAT, 0644);
        ::dup2(log, 1);
        ::dup2(log, 2);
        ::setenv("SYSTEMD_LOG_TARGET", "console", 1);
        ::execl(kJournald, "systemd-journald", static_cast<char*>(nullptr));
        ::_exit(127);
      }
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
      while (!fs::exists("/run/systemd/journal/io.systemd.journal") &&
             std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      int status = RunProgram({"journalctl", "--flush"}) == 0 ? 0 : 13;
      pid_t user = status == 0 ? ::fork() : -1;
      if (user == 0) {
        int out = ::open(said.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(out, 2);
        if (!BecomeTheUser()) ::_exit(14);
        body();
        ::_exit(0);
      }
      int userStatus = 0;
      if (user > 0) ::waitpid(user, &userStatus, 0);
      if (status == 0 && !(WIFEXITED(userStatus) && WEXITSTATUS(userStatus) == 0)) status = 15;
      // Everything sent is in the files before journald goes.
      if (status == 0 && RunProgram({"journalctl", "--sync"}) != 0) status = 16;
      ::kill(journald, SIGTERM);
      ::waitpid(journald, nullptr, 0);
      ::_exit(status);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  // The journal files journald keeps on disk for the user.
  std::vector<std::string> UserJournals() const {
    std::vector<std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(m_dir.path() + "/persistent"))
      if (e.path().filename().string().rfind("user-" + std::to_string(kUser), 0) == 0)
        files.push_back(e.path());
    return files;
  }

  TempDir m_dir;
};

TEST_F(Journal, AFailureIsOneEntryInTheUsersOwnJournalOnceARound) {
  const std::string said = m_dir.path() + "/stderr";
  const std::string ssh = m_dir.path() + "/bin/ssh";
  const int status = WithJournald(
      [&] {
        Install();
        const ssh::Client client(ssh::Options{ssh, std::chrono::seconds(2)}, nullptr);
        const auto far = *ssh::HostName::Of("far");
        // Three refusals: a refresh that asks twice, then the next one.
        trace::NewRound();
        client.Run(far, "true", std::chrono::seconds(2));
        client.Run(far, "true", std::chrono::seconds(2));
        trace::NewRound();
        client.Run(far, "true", std::chrono::seconds(2));
      },
      said);
  ASSERT_EQ(status, 0) << "the private journald could not be run: "
                       << ReadText(m_dir.path() + "/journald.log");

  const std::string line = "tolvane: far: run true: Host key verification failed.\n";
  EXPECT_EQ(ReadText(said), line + line);

  const std::vector<std::string> files = UserJournals();
  ASSERT_FALSE(files.empty()) << "no journal of the user's own";
  const std::vector<Entry> entries = EntriesOf(files);
  ASSERT_EQ(entries.size(), 2u);
  for (const Entry& e : entries) {
    EXPECT_EQ(e.at("MESSAGE"), "far: run true: Host key verification failed.");
    EXPECT_EQ(e.at("PRIORITY"), "4");
    EXPECT_EQ(e.at("TOLVANE_COMPUTER"), "far");
    EXPECT_EQ(e.at("TOLVANE_CALL"), "run true");
    EXPECT_EQ(e.at("TOLVANE_REASON"), "Host key verification failed.");
    EXPECT_EQ(e.at("TOLVANE_BACKEND"), "ssh");
    EXPECT_EQ(e.at("TOLVANE_ERROR"), "255");
    EXPECT_EQ(e.at("_UID"), std::to_string(kUser));
  }

  // The user reads them without being in a group that reads every journal.
  pid_t reader = ::fork();
  if (reader == 0) {
    if (!BecomeTheUser()) ::_exit(2);
    ::_exit(EntriesOf(files).size() == 2 ? 0 : 1);
  }
  int read = -1;
  ::waitpid(reader, &read, 0);
  EXPECT_TRUE(WIFEXITED(read) && WEXITSTATUS(read) == 0) << "the user cannot read their journal";
}

}  // namespace
}  // namespace tolvane::linux_be::journal

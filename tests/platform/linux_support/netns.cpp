// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/netns.h"

#include <cerrno>
#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "tests/platform/linux_support/files.h"
#include "tests/platform/linux_support/programs.h"

namespace tolvane::testing {

// Runs programs inside a network namespace that a forked child keeps alive by pausing. RunIn joins
// it through the holder's entry in /proc, and Kill can end the holder as well as a program that
// was started without waiting. The holder reports over a pipe after trying unshare, so the pid is
// returned only once the namespace exists, and -1 otherwise.
pid_t NamespaceHolder() {
  int ready[2];
  if (::pipe(ready) != 0) return -1;
  pid_t pid = ::fork();
  if (pid == 0) {
    char ok = ::unshare(CLONE_NEWNET) == 0 ? 1 : 0;
    (void)!::write(ready[1], &ok, 1);
    if (ok)
      for (;;) ::pause();
    ::_exit(1);
  }
  ::close(ready[1]);
  char ok = 0;
  if (pid < 0 || ::read(ready[0], &ok, 1) != 1 || !ok) {
    if (pid > 0) ::waitpid(pid, nullptr, 0);
    pid = -1;
  }
  ::close(ready[0]);
  return pid;
}

int RunIn(pid_t holder, const std::vector<std::string>& words, const Start& how, pid_t* started) {
  std::string ns = "/proc/" + std::to_string(holder) + "/ns/net";
  // Opened before the fork so that a missing holder is reported to the caller; O_CLOEXEC keeps it
  // from the program.
  int nsFd = ::open(ns.c_str(), O_RDONLY | O_CLOEXEC);
  if (nsFd < 0) return -1;
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (auto& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  // avahi-daemon and sshd live in /usr/sbin, which a user's PATH may lack.
  const std::string program = FindProgram(words.front());
  pid_t pid = ::fork();
  if (pid == 0) {
    if (how.ownGroup) ::setpgid(0, 0);
    int out = ::open(how.log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (out >= 0) {
      ::dup2(out, 1);
      ::dup2(out, 2);
    }
    // Each step that can fail has its own exit code, 120 to 122 here and 127 for execv, which a
    // waiting caller gets as the result.
    if (::setns(nsFd, CLONE_NEWNET) != 0) ::_exit(120);
    if (!how.mounts.empty()) {
      // The mounts go into a private mount namespace, and making "/" private first keeps them from
      // spreading to the rest of the system.
      if (::unshare(CLONE_NEWNS) != 0 ||
          ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        ::_exit(121);
      for (const auto& m : how.mounts) {
        int r =
            m.type.empty()
                ? ::mount(m.source.c_str(), m.target.c_str(), nullptr, MS_BIND, nullptr)
                : ::mount(m.source.c_str(), m.target.c_str(), m.type.c_str(), 0, m.options.c_str());
        if (r != 0) ::_exit(122);
      }
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(nsFd);
  if (pid < 0) return -1;
  if (started != nullptr) *started = pid;
  if (!how.wait) return 0;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit code and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int RunIn(pid_t holder, const std::vector<std::string>& words, const std::string& log) {
  Start how;
  how.log = log;
  return RunIn(holder, words, how);
}

void Kill(pid_t pid, bool group) {
  // To kill(), 0 and negative numbers mean whole groups of processes, so a failed start's -1 must
  // stop here.
  if (pid <= 0) return;
  ::kill(group ? -pid : pid, SIGTERM);
  while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
}

bool WaitForLine(const std::string& log, const std::string& text, std::chrono::seconds within) {
  auto deadline = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < deadline) {
    // A log that does not exist yet reads as empty, so the wait simply goes on.
    if (ReadText(log).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

}  // namespace tolvane::testing

// SPDX-License-Identifier: GPL-3.0-or-later
// Finding a program on PATH and starting it detached.

#include "platform/linux/xdg/launch.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvane::xdg {
namespace {

// How long the program may take to reach exec before it counts as started
// anyway; a fork that got that far has nothing left that can fail slowly.
constexpr int kExecReportTimeoutMs = 5000;

void WriteError(int fd, int error) {
  // Only async-signal-safe calls after fork: a bare write.
  const char* bytes = reinterpret_cast<const char*>(&error);
  std::size_t left = sizeof error;
  while (left > 0) {
    const ssize_t n = write(fd, bytes, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    bytes += n;
    left -= static_cast<std::size_t>(n);
  }
}

[[noreturn]] void RunGrandchild(const char* path, char* const argv[], char* const envp[],
                                int reportFd, int maxFd) {
  // Signal handlers and the mask are this process's business, not the
  // program's.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig != SIGKILL && sig != SIGSTOP) sigaction(sig, &defaults, nullptr);
  }
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);

  const int devNull = open("/dev/null", O_RDONLY);
  if (devNull >= 0 && devNull != STDIN_FILENO) {
    dup2(devNull, STDIN_FILENO);
    close(devNull);
  }
  // Descriptors this process opened without close-on-exec must not leak into
  // the program; the report pipe closes itself on a successful exec. Older
  // kernels lack the one call that does it, so walk them there.
  if (close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) != 0) {
    for (int fd = 3; fd <= maxFd; ++fd) {
      const int flags = fcntl(fd, F_GETFD);
      if (flags >= 0 && (flags & FD_CLOEXEC) == 0) {
        fcntl(fd, F_SETFD, flags | FD_CLOEXEC);
      }
    }
  }
  execve(path, argv, envp);
  WriteError(reportFd, errno);
  _exit(127);
}

}  // namespace

int StartDetached(const std::string& path, const std::vector<std::string>& argv) {
  if (argv.empty()) return EINVAL;
  // Everything the children need is prepared here: after fork they may only
  // make async-signal-safe calls.
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  char* const* envp = environ;
  long openMax = sysconf(_SC_OPEN_MAX);
  if (openMax < 0 || openMax > 65536) openMax = 65536;
  const int maxFd = static_cast<int>(openMax) - 1;

  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;

  // No signal handler may run in the children before they reset them.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t child = fork();
  if (child == 0) {
    close(report[0]);
    setsid();
    const pid_t grandchild = fork();
    if (grandchild == 0) {
      RunGrandchild(path.c_str(), args.data(), envp, report[1], maxFd);
    }
    if (grandchild < 0) WriteError(report[1], errno);
    // The grandchild is adopted by init (or the nearest subreaper), which
    // reaps it: this process never has a child left over.
    _exit(0);
  }
  const int forkError = child < 0 ? errno : 0;
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  close(report[1]);
  if (child < 0) {
    close(report[0]);
    return forkError;
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }

  // End of file: exec succeeded and closed the pipe. An int: its errno.
  int error = 0;
  std::size_t got = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kExecReportTimeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) break;
    pollfd pfd{report[0], POLLIN, 0};
    const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) break;
    const ssize_t n = read(report[0], reinterpret_cast<char*>(&error) + got, sizeof error - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
    if (got == sizeof error) break;
  }
  close(report[0]);
  return got == sizeof error ? error : 0;
}

int ShellCodeOfErrno(int error) {
  switch (error) {
    case 0:
      return 42;
    case ENOENT:
      return 2;  // SE_ERR_FNF
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;  // SE_ERR_PNF
    case EACCES:
    case EPERM:
      return 5;  // SE_ERR_ACCESSDENIED
    case ENOEXEC:
    case ELIBBAD:
      return 11;  // ERROR_BAD_FORMAT
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
      return 8;  // SE_ERR_OOM
    case ETXTBSY:
      return 26;  // SE_ERR_SHARE
    default:
      return 27;  // SE_ERR_ASSOCINCOMPLETE
  }
}

unsigned ProgramCodeOfErrno(int error) {
  switch (error) {
    case 0:
      return 42;
    case ENOENT:
      return 2;  // ERROR_FILE_NOT_FOUND
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
      return 3;  // ERROR_PATH_NOT_FOUND
    case EACCES:
    case EPERM:
    case ETXTBSY:
      return 5;  // ERROR_ACCESS_DENIED
    case ENOMEM:
    case E2BIG:
    case EAGAIN:
    case EMFILE:
    case ENFILE:
      return 0;  // out of memory or resources
    default:
      return 11;  // ERROR_BAD_FORMAT
  }
}

}  // namespace tolvane::xdg

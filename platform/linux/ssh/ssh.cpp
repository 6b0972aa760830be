// SPDX-License-Identifier: GPL-3.0-or-later
// ssh's command line, and starting, running and ending it.

#include "platform/linux/ssh/ssh.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/base/text.h"

extern char** environ;

namespace tolvane::linux_be::ssh {
namespace {

using Clock = std::chrono::steady_clock;

// How long a shared connection outlives its last user: long enough for the
// next refresh, short enough not to linger after the console is gone.
constexpr const char* kPersist = "ControlPersist=180";

// ssh reads "-o" values as configuration lines and expands %-tokens in the
// socket path, so the folder is taken only when it is plain.
bool IsPlainPath(std::string_view path) {
  return !path.empty() && path.front() == '/' && text::IsAsciiWordOf(path, "/._-");
}

// A folder that only this user can enter.
bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
         (st.st_mode & 077) == 0;
}

}  // namespace

int EndChild(pid_t child, std::chrono::milliseconds grace) {
  if (child <= 0) return -1;
  auto statusOf = [](int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
  };
  ::kill(child, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + grace;
  int status = 0;
  do {
    pid_t r = ::waitpid(child, &status, WNOHANG);
    if (r == child) return statusOf(status);
    if (r < 0 && errno != EINTR) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  } while (std::chrono::steady_clock::now() < deadline);
  ::kill(child, SIGKILL);
  pid_t r;
  while ((r = ::waitpid(child, &status, 0)) < 0 && errno == EINTR) {
  }
  return r == child ? statusOf(status) : -1;
}

std::string ControlFolder() {
  std::string base;
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime)
    base = runtime;
  else
    base = "/run/user/" + std::to_string(::geteuid());
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  if (!IsPlainPath(base) || !IsPrivateFolder(base)) return {};
  std::string folder = base + "/tolvane-ssh";
  // A socket path holds at most 107 bytes: the folder, '/', the 40 digits of
  // %C and the 17 of the name ssh binds first.
  if (folder.size() + 1 + 40 + 17 > 107) return {};
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  if (!IsPrivateFolder(folder)) return {};
  return folder;
}

std::vector<std::string> CommandLine(const std::string& program, const std::string& destination,
                                     std::chrono::milliseconds connectTimeout,
                                     const std::vector<std::string>& remoteCommand) {
  auto seconds = std::chrono::duration_cast<std::chrono::seconds>(connectTimeout).count();
  if (seconds < 1) seconds = 1;
  // BatchMode: the console has no terminal to ask for a password or a host
  // key on, so ssh must fail instead of waiting for one; and a host key that
  // is not known already is never taken on trust.
  std::vector<std::string> words = {program, "-xT",
                                    "-o",    "BatchMode=yes",
                                    "-o",    "StrictHostKeyChecking=yes",
                                    "-o",    "ConnectTimeout=" + std::to_string(seconds)};
  std::string folder = ControlFolder();
  if (folder.empty()) {
    words.insert(words.end(), {"-o", "ControlMaster=no"});
  } else {
    // %C: a digest of the user, host and port, one socket per computer.
    words.insert(words.end(), {"-o", "ControlMaster=auto", "-o", "ControlPath=" + folder + "/%C",
                               "-o", kPersist});
  }
  words.push_back("--");
  words.push_back(destination);
  words.insert(words.end(), remoteCommand.begin(), remoteCommand.end());
  return words;
}

int Spawn(const std::vector<std::string>& words, int input, int output, int errors, pid_t& child) {
  child = -1;
  if (words.empty()) return EINVAL;
  std::vector<std::string> copy = words;
  std::vector<char*> argv;
  for (auto& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0)
    posix_spawn_file_actions_adddup2(&actions, input, 0);
  else
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  if (output >= 0)
    posix_spawn_file_actions_adddup2(&actions, output, 1);
  else
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  if (errors >= 0)
    posix_spawn_file_actions_adddup2(&actions, errors, 2);
  else
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  // ssh starts with no signal blocked and SIGPIPE at its default, whatever
  // this process has set for its own threads.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  int r = ::posix_spawnp(&child, argv[0], &actions, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) child = -1;
  return r;
}

void ReadWaiting(int fd, std::string& text, std::size_t keep) {
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR)) {
    if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
    if (text.size() > keep) text.erase(0, text.size() - keep);
  }
}

std::string LastLine(std::string_view errors) {
  std::string last;
  while (!errors.empty()) {
    std::size_t start = errors.find_last_of('\n', errors.size() - 1);
    std::string_view line = start == std::string_view::npos ? errors : errors.substr(start + 1);
    errors = start == std::string_view::npos ? std::string_view() : errors.substr(0, start);
    while (!line.empty() && static_cast<unsigned char>(line.back()) <= ' ') line.remove_suffix(1);
    if (line.empty()) continue;
    // The line before tells which: an unknown key, or one that changed.
    if (last.empty() && line == "Host key verification failed.") {
      last = line;
      continue;
    }
    return last.empty() ? std::string(line) : std::string(line) + " " + last;
  }
  return last;
}

Streamed Stream(const std::vector<std::string>& words, const Limits& limits,
                const std::function<bool(std::string_view)>& sink) {
  Streamed streamed;
  if (words.empty()) return streamed;
  int pipeFds[2], errorFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) return streamed;
  if (::pipe2(errorFds, O_CLOEXEC) != 0) {
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    return streamed;
  }
  pid_t child = -1;
  int r = Spawn(words, -1, pipeFds[1], errorFds[1], child);
  ::close(pipeFds[1]);
  ::close(errorFds[1]);
  if (r != 0) {
    ::close(pipeFds[0]);
    ::close(errorFds[0]);
    return streamed;
  }

  const int fd = pipeFds[0];
  // What ssh says is kept for the reason of a failure: its end is enough.
  int errorFd = errorFds[0];
  ::fcntl(errorFd, F_SETFL, O_NONBLOCK);
  constexpr std::size_t kErrorsKept = 4096;
  const auto start = Clock::now();
  const auto deadline = start + limits.timeout;
  // The first bytes may wait for ssh to connect; after them only a gap of
  // the silence limit is allowed.
  auto quietUntil = limits.silence.count() > 0 ? start + limits.firstBytes + limits.silence
                                               : Clock::time_point::max();
  bool exited = false;
  int status = 0;
  char buffer[65536];
  streamed.ending = Ending::TimedOut;
  // Until the end of the output, or until ssh has exited and what it wrote
  // is read: a connection master it left behind must not keep us waiting.
  for (;;) {
    if (!exited && ::waitpid(child, &status, WNOHANG) == child) {
      exited = true;
      ::fcntl(fd, F_SETFL, O_NONBLOCK);
    }
    const auto now = Clock::now();
    if (now >= deadline) break;
    if (now >= quietUntil) {
      streamed.ending = Ending::Silent;
      break;
    }
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::min(deadline, quietUntil) - now)
            .count();
    pollfd p[2] = {{fd, POLLIN, 0}, {errorFd, POLLIN, 0}};
    int ready = ::poll(p, 2, exited ? 0 : static_cast<int>(std::min<long long>(left + 1, 50)));
    if (ready < 0 && errno != EINTR) {
      streamed.ending = Ending::Failed;
      break;
    }
    if (ready > 0 && p[1].revents != 0) {
      ReadWaiting(errorFd, streamed.errors, kErrorsKept);
      // At its end (or broken) it is read no more.
      if ((p[1].revents & POLLIN) == 0) errorFd = -1;
    }
    // ssh gone and its output read: what else still writes errors there (a
    // connection master it left) keeps nobody waiting.
    if (ready <= 0 || p[0].revents == 0) {
      if (exited) {
        streamed.ending = Ending::Exited;
        break;
      }
      continue;
    }
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n > 0) {
      if (streamed.bytes + static_cast<std::size_t>(n) > limits.maxBytes) {
        streamed.ending = Ending::TooLarge;
        break;
      }
      streamed.bytes += static_cast<std::size_t>(n);
      if (limits.silence.count() > 0) quietUntil = Clock::now() + limits.silence;
      if (!sink(std::string_view(buffer, static_cast<std::size_t>(n)))) {
        streamed.ending = Ending::Stopped;
        break;
      }
    } else if (n == 0) {
      // The end of the output; ssh is about to exit.
      while (!exited && Clock::now() < deadline) {
        if (::waitpid(child, &status, WNOHANG) == child)
          exited = true;
        else
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      if (exited) streamed.ending = Ending::Exited;
      break;
    } else if (errno == EAGAIN && exited) {
      streamed.ending = Ending::Exited;
      break;
    } else if (errno != EINTR && errno != EAGAIN) {
      streamed.ending = Ending::Failed;
      break;
    }
  }
  ::close(fd);
  if (errorFd >= 0) ReadWaiting(errorFd, streamed.errors, kErrorsKept);
  ::close(errorFds[0]);
  if (streamed.ending == Ending::Exited) {
    streamed.status = WIFEXITED(status) ? WEXITSTATUS(status) : 255;
  } else if (!exited && streamed.ending == Ending::Stopped) {
    // The reader has what it needs, and ssh closing its session costs a
    // round trip: it is ended without waiting for it to go.
    try {
      std::thread([child] { EndChild(child); }).detach();
    } catch (const std::system_error&) {
      EndChild(child);
    }
  } else if (!exited) {
    // Given up on: ssh is ended (once reaped, its pid is no longer ours).
    EndChild(child);
  }
  return streamed;
}

Outcome Run(const std::vector<std::string>& words, std::chrono::milliseconds timeout) {
  Outcome outcome;
  Limits limits;
  limits.timeout = timeout;
  limits.maxBytes = kRunOutputLimit;
  Streamed s = Stream(words, limits, [&](std::string_view bytes) {
    outcome.output.append(bytes);
    return true;
  });
  if (s.ending != Ending::Exited) outcome.output.clear();
  outcome.status = s.status;
  outcome.ending = s.ending;
  outcome.errors = std::move(s.errors);
  return outcome;
}

}  // namespace tolvane::linux_be::ssh

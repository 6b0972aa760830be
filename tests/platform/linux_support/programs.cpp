// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/platform/linux_support/programs.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Finds programs and runs them to completion. RunProgram resolves the first word through
// FindProgram, spawns the result with both output streams in one file, and turns the wait status
// into an exit code.
extern char** environ;

namespace tolvane::testing {

std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : "";
  const char* path = std::getenv("PATH");
  std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
  // Added last, so that a match on PATH wins.
  dirs += ":/usr/sbin:/sbin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    // Empty entries are skipped: in "/a::/b" the second has end equal to start, so only /a and /b
    // are tried.
    if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

bool ProgramExists(const std::string& name) { return !FindProgram(name).empty(); }

int RunProgram(const std::vector<std::string>& words, const std::string& output) {
  if (words.empty()) return -1;
  std::vector<char*> argv;
  // argv needs writable strings, and it points into this copy, which must outlive the spawn.
  std::vector<std::string> copy = words;
  const std::string program = FindProgram(words.front());
  if (program.empty()) return -1;
  for (auto& w : copy) argv.push_back(w.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // Comes after the open, so that both streams share one file offset and don't overwrite each
  // other.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  pid_t pid = -1;
  int r = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (r != 0) return -1;
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A program ended by a signal has no exit status and gives -1.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tolvane::testing

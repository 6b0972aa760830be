// SPDX-License-Identifier: GPL-3.0-or-later
// Network namespaces of a test's own: a process that holds each one, and
// programs started inside it, optionally with mounts of their own (a /run
// of their own, a folder laid over a system folder). Nothing a program does
// in there reaches any network outside.
#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace tolvane::testing {

// A process that sits in a network namespace of its own until killed; -1
// when no namespace may be made here.
pid_t NamespaceHolder();

// A mount made in the program's own mount namespace before it starts: a
// bind mount (type empty), or a file system of the type with its options.
struct Mount {
  std::string source;
  std::string target;
  std::string type;
  std::string options;
};

struct Start {
  std::string log = "/dev/null";
  bool wait = true;
  std::vector<Mount> mounts;
  // In a process group of its own, so that what it starts ends with it.
  bool ownGroup = false;
};

// Runs a program inside the network namespace of holder: its exit status
// when waited for, else 0 once started (its pid in *started); -1 on failure.
int RunIn(pid_t holder, const std::vector<std::string>& words, const Start& how = {},
          pid_t* started = nullptr);

// Runs a program inside the network namespace of holder and waits for it,
// its output to log.
int RunIn(pid_t holder, const std::vector<std::string>& words, const std::string& log);

// Ends a process the test started (with its group when it has its own).
void Kill(pid_t pid, bool group = false);

// Whether text appears in the log within the time.
bool WaitForLine(const std::string& log, const std::string& text, std::chrono::seconds within);

}  // namespace tolvane::testing

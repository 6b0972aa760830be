// SPDX-License-Identifier: GPL-3.0-or-later
// ssh as the way to other computers: one command line for every use, with
// ssh's own connection sharing, and starting, running and ending it. The
// back ends go through a Client (client.h), which names the computer.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace tolvane::linux_be::ssh {

// The folder of the shared connections' sockets: "tolvane-ssh" in the user's
// runtime folder, made with mode 0700 and checked to be ours. Empty when
// there is no runtime folder that is safe to use; ssh then connects anew
// each time.
std::string ControlFolder();

// The words that run remoteCommand on destination (which must be valid: it
// is given after "--"). No prompt can appear (batch mode), an unknown host
// key is refused, and the connection is shared and kept for a few minutes.
std::vector<std::string> CommandLine(const std::string& program, const std::string& destination,
                                     std::chrono::milliseconds connectTimeout,
                                     const std::vector<std::string>& remoteCommand);

// Starts the words (a CommandLine) from an argument vector, no shell: input,
// output and errors on the given descriptors (-1: /dev/null). 0, or the
// errno of the failed start.
int Spawn(const std::vector<std::string>& words, int input, int output, int errors, pid_t& child);

// What waits to be read on a descriptor that does not block, added to text,
// of which the last keep bytes are kept.
void ReadWaiting(int fd, std::string& text, std::size_t keep);

// The last line of what ssh wrote on standard error that says something:
// why it failed ("Permission denied (publickey,password)."), with the line
// before it for a host key ("Host key for server1 has changed and you have
// requested strict checking. Host key verification failed."); or empty.
std::string LastLine(std::string_view errors);

// Ends a started ssh: terminated, waited for up to grace, then killed. Its
// exit status (one it had before it was told to go, say), 128 and the
// signal that ended it, or -1.
int EndChild(pid_t child, std::chrono::milliseconds grace = std::chrono::seconds(1));

// How a started command came to an end.
enum class Ending { NotStarted, Exited, TimedOut, Silent, TooLarge, Stopped, Failed };

struct Outcome {
  // The remote command's exit status, 255 when ssh itself failed, -1 when
  // ssh could not be started or did not finish in time (it is then ended).
  int status = -1;
  Ending ending = Ending::NotStarted;
  std::string output;  // what the command wrote on its standard output
  std::string errors;  // the end of what ssh and the command wrote on standard error
};

// What Run keeps of a command's output at most: the small commands it runs
// (the kernel's list of loaded modules, a module command's messages) write
// a few kilobytes; past this the run fails.
inline constexpr std::size_t kRunOutputLimit = 4u << 20;

// Runs the words (a CommandLine) with no input and waits at most timeout.
Outcome Run(const std::vector<std::string>& words, std::chrono::milliseconds timeout);

// What a streamed command may take: in all, without a byte, and in bytes.
struct Limits {
  std::chrono::milliseconds timeout{0};
  // 0: no limit; else the longest wait for more output, plus firstBytes for
  // the first of it (ssh connecting when no connection is shared).
  std::chrono::milliseconds silence{0};
  std::chrono::milliseconds firstBytes{0};
  std::size_t maxBytes = 0;
};

struct Streamed {
  Ending ending = Ending::NotStarted;
  // The exit status when it Exited, 255 when ssh itself failed; else -1.
  int status = -1;
  std::size_t bytes = 0;  // read and handed to the sink
  std::string errors;     // the end of what ssh and the command wrote on standard error
};

// Runs the words with no input and hands its output to sink as it comes;
// the command is ended when sink returns false or a limit is passed.
Streamed Stream(const std::vector<std::string>& words, const Limits& limits,
                const std::function<bool(std::string_view)>& sink);

}  // namespace tolvane::linux_be::ssh

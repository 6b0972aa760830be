// SPDX-License-Identifier: GPL-3.0-or-later
// ssh started for a computer as the directory says it is reached.

#include "platform/linux/ssh/client.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/base/trace.h"

namespace tolvane::linux_be::ssh {
namespace {

// A command as the trace names it: its beginning.
std::string Label(std::string_view verb, std::string_view command) {
  // A command of 48 bytes is shown whole; one of 49 loses its last byte and gains "...".
  constexpr std::size_t kShown = 48;
  std::string label(verb);
  label += ' ';
  label += command.substr(0, kShown);
  if (command.size() > kShown) label += "...";
  return label;
}

// A finished ssh as the trace sees it: 255 is ssh's own failure, which it
// says why; one that could not start or was given up on fails with how it
// ended; any other status is the command's answer, for its caller to judge.
void Report(trace::Span& span, const std::string& label, const HostName& host, Ending ending,
            int status, const std::string& errors, std::chrono::milliseconds allowed,
            const std::string& detail) {
  // The endings reported through this are told apart by their words alone: the trace gets -1,
  // whatever status holds.
  auto fail = [&](const std::string& why) { span.Fail(label, host.str(), -1, why); };
  switch (ending) {
    case Ending::Exited:
      if (status == 255) {
        // A remote command that itself exits with 255 looks the same from here and is reported as
        // ssh's failure too.
        std::string said = LastLine(errors);
        span.Fail(label, host.str(), status, said.empty() ? "ssh failed (exit status 255)" : said);
      } else {
        span.End(label, host.str(), status, (status != 0 ? "(exit status)" : "") + detail);
      }
      break;
    case Ending::Stopped:
      // The reader had what it needed and ended it: not a failure.
      span.End(label, host.str(), 0, "(read what was needed)" + detail);
      break;
    case Ending::TimedOut:
      // Whole seconds, rounded down: 12900 ms reads as "12 s".
      fail("no answer in " +
           std::to_string(std::chrono::duration_cast<std::chrono::seconds>(allowed).count()) +
           " s");
      break;
    case Ending::Silent:
      fail("silent too long");
      break;
    case Ending::TooLarge:
      fail("more output than is read");
      break;
    case Ending::NotStarted:
    case Ending::Failed:
      fail("ssh could not be started");
      break;
  }
}

}  // namespace

std::vector<std::string> Client::CommandLine(const HostName& host,
                                             const std::vector<std::string>& remoteCommand) const {
  // Only the command line gets the directory's destination; traces keep the name the caller used.
  // Without a directory that name is the destination.
  const HostName destination = m_directory ? m_directory->DestinationOf(host) : host;
  return ssh::CommandLine(m_options.program, destination.str(), m_options.connectTimeout,
                          remoteCommand);
}

Outcome Client::Run(const HostName& host, const std::string& command,
                    std::chrono::milliseconds timeout) const {
  trace::Span span(trace::Backend::Ssh);
  // One limit covers connecting and running: a 4 s command with the default 8 s for connecting may
  // take 12 s in all, and what connecting leaves unused goes to the command.
  const auto allowed = m_options.connectTimeout + timeout;
  Outcome outcome = ssh::Run(CommandLine(host, {command}), allowed);
  Report(span, Label("run", command), host, outcome.ending, outcome.status, outcome.errors, allowed,
         "");
  return outcome;
}

Streamed Client::Stream(const HostName& host, const std::string& command, Limits limits,
                        const std::function<bool(std::string_view)>& sink) const {
  trace::Span span(trace::Backend::Ssh);
  // limits is this call's own copy, so a caller may use the same limits again without the
  // connection's time adding up.
  limits.timeout += m_options.connectTimeout;
  if (ControlFolder().empty()) limits.firstBytes += m_options.connectTimeout;
  Streamed streamed = ssh::Stream(CommandLine(host, {command}), limits, sink);
  Report(span, Label("stream", command), host, streamed.ending, streamed.status, streamed.errors,
         limits.timeout, " " + std::to_string(streamed.bytes) + " bytes");
  return streamed;
}

int Client::Connect(const HostName& host, const std::vector<std::string>& remoteCommand, int& fd,
                    int& errors, pid_t& child) const {
  // Set before anything can fail, so that a caller who gets an errno never finds a stale
  // descriptor or process id.
  fd = -1;
  errors = -1;
  child = -1;
  int pair[2], errorPipe[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) < 0) return errno;
  if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
    // Kept at once, because close may change errno.
    const int e = errno;
    ::close(pair[0]);
    ::close(pair[1]);
    return e;
  }
  trace::Span span(trace::Backend::Ssh);
  // pair[1] is both input and output for ssh. This process closes its copies of pair[1] and
  // errorPipe[1] straight after, started or not: while it held them, reading the other ends would
  // not reach end of file when ssh exits.
  int r = Spawn(CommandLine(host, remoteCommand), pair[1], pair[1], errorPipe[1], child);
  ::close(pair[1]);
  ::close(errorPipe[1]);
  std::string words;
  // Joined for the trace only; ssh is given the separate words.
  for (const auto& w : remoteCommand) words += (words.empty() ? "" : " ") + w;
  if (r != 0) {
    span.Fail(Label("start", words), host.str(), r,
              std::string("ssh could not be started: ") + std::strerror(r));
    ::close(pair[0]);
    ::close(errorPipe[0]);
    child = -1;
    return r;
  }
  // Success here means that ssh was started, not that it has connected; a failed connection shows
  // later, on errors and the socket.
  span.End(Label("start", words), host.str(), 0);
  ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
  // From here the caller owns both descriptors and the child: it has to close the two and wait for
  // the process.
  fd = pair[0];
  errors = errorPipe[0];
  return 0;
}

}  // namespace tolvane::linux_be::ssh
